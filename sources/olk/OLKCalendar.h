// Calendar events with their attendees and recurrence, tasks and notes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/time/ZoneArgument.h"
#include "sources/olk/OLKRecord.h"

namespace olkintp {

// The recurrence value of an event as the calendar converters read it.
struct OLKRecurrenceRule {
    OLKRecurrenceRule(OLKWrappedDataPtr data, int option, std::string timeZone)
        : data(std::move(data)), option(option), timeZone(std::move(timeZone))
    {
    }
    // The recurrence as the OPF recurrence XML, lines indented by `indent` tabs; empty for a
    // frequency the XML cannot hold. Wall-clock values are read in the rule's zone, else in
    // `fallbackZone` (null: UTC), never the machine's. Defined by the Outlook for Mac converters.
    template <int V>
    std::u16string ToOPFXML(int indent, const icu::TimeZone* fallbackZone = nullptr) const;

    OLKWrappedDataPtr data;
    // 0: the value is a nested property table.
    int option;
    std::string timeZone;
};

// "CFtz": the time-zone id in an event's second table.
inline constexpr uint32_t kOLKTimeZoneNameId = 0x4346747A;

template <int V>
class OLKCalenderEvent : public OLKFileAsset<V> {
public:
    class OLKAttendee {
    public:
        explicit OLKAttendee(const OLKWrappedDataPtr& data) : table_(data, false) {}
        const OLKPropertyData& GetTable() const { return table_; }

    private:
        OLKPropertyData table_;
    };

    OLKCalenderEvent(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, const std::u16string& path);

    bool GetSubject(std::u16string& out) const;
    bool GetDescription(std::u16string& out) const;
    bool GetLocation(std::u16string& out) const;
    bool GetUID(std::string& out) const;
    bool GetStartTime(int64_t& time) const;
    bool GetEndTime(int64_t& time) const;
    bool GetDisplayStartTime(int64_t& time) const;
    bool GetCreationTime(int64_t& time) const;
    bool GetLastModifiedTime(int64_t& time) const;
    bool GetReminderMinutes(uint32_t& minutes) const;
    bool GetBusyStatus(uint32_t& status) const;
    bool IsRecurring() const;
    bool IsAllDayEvent() const;
    bool IsResponseRequested() const;
    std::vector<std::shared_ptr<OLKAttendee>> GetAttendees() const;
    std::shared_ptr<OLKRecurrenceRule> GetRecurrence() const;
    bool GetTimeZoneName(std::string& out) const;

private:
    bool ReadFlag(uint32_t idV1, uint32_t idV0, bool& present) const;
    bool ReadMinutes(uint32_t idV1, uint32_t idV0, int64_t& time) const;

    std::shared_ptr<OLKPropertyData> secondTable_;
};

template <int V>
std::string OLKAttendeeGetAddress(const typename OLKCalenderEvent<V>::OLKAttendee& attendee);
template <int V>
std::u16string OLKAttendeeGetName(const typename OLKCalenderEvent<V>::OLKAttendee& attendee);
template <int V>
uint32_t OLKAttendeeGetType(const typename OLKCalenderEvent<V>::OLKAttendee& attendee);

template <int V>
class OLKTask : public OLKFileAsset<V> {
public:
    OLKTask(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, const std::u16string& path);
    bool GetSubject(std::u16string& out) const;
    bool GetStartTime(int64_t& time) const;
};

template <int V>
class OLKNote : public OLKFileAsset<V> {
public:
    OLKNote(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, const std::u16string& path);
    bool GetSubject(std::u16string& out) const;
    bool GetStartTime(int64_t& time) const;
};

}  // namespace olkintp
