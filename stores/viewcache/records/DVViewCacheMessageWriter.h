// The XML texts of the item records, one text per item in the store's meta zips: "EmailInfo",
// "ContactInfo" and "CalendarInfo". The text always begins with its element's start tag, since
// the import tells the kinds apart by that prefix.
#pragma once

#include <cstdint>
#include <string>

#include "stores/viewcache/records/ViewCacheRecords.h"

namespace DraveneMIMEEngineCommon {

class DVViewCacheMessageWriter {
public:
    static std::string Serialize(const ViewCacheEmailRecord& record, int64_t rowId);
    static std::string Serialize(const ViewCacheContactRecord& record, int64_t rowId);
    static std::string Serialize(const ViewCacheCalendarRecord& record, int64_t rowId);

    // Never fail: a text that is not XML, or lacks the element, gives row id 0 and the defaults
    // (an e-mail without "Time" is dated now). The caller picks the kind by the text's prefix.
    static ViewCacheEmailRecord DeSerializeEmail(const std::string& text, int64_t& rowId);
    static ViewCacheContactRecord DeSerializeContact(const std::string& text, int64_t& rowId);
    static ViewCacheCalendarRecord DeSerializeCalendar(const std::string& text, int64_t& rowId);

    // The overloads by record type, for callers that already hold the record kind.
    static void DeSerialize(const std::string& text, int64_t& rowId, ViewCacheEmailRecord& record)
    {
        record = DeSerializeEmail(text, rowId);
    }
    static void DeSerialize(const std::string& text, int64_t& rowId, ViewCacheContactRecord& record)
    {
        record = DeSerializeContact(text, rowId);
    }
    static void DeSerialize(const std::string& text, int64_t& rowId, ViewCacheCalendarRecord& record)
    {
        record = DeSerializeCalendar(text, rowId);
    }
};

// The XML name of a recipient type ("From", "Sender", "To", "CC", "BCC", "Reply-To"); "" for a
// number outside them.
const char* RecipientTypeName(int32_t type);

}  // namespace DraveneMIMEEngineCommon
