// One Outlook appointment read through Extended MAPI as iCalendar: the event as a VEVENT and,
// for a series, one further VEVENT with a RECURRENCE-ID for each changed occurrence. No VCALENDAR
// lines and no VTIMEZONEs of the system's zones: whoever writes the whole file adds them
// (AddMissingVTimeZones); a zone of the appointment's own rules comes first, as its VTIMEZONE.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "platform/WideString.h"
#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

// The address written for an organizer or attendee that has none (a reserved domain).
inline constexpr const char* kUnknownCalendarAddress = "unknown@invalid";

class MAPIToICSConverter {
public:
    // `flag` is handed to the MIME writer of the second output as its mbox switch.
    explicit MAPIToICSConverter(uint8_t flag = 0);
    virtual ~MAPIToICSConverter() = default;

    // Writes the events and returns 0: "BEGIN:VEVENT" (or the own zone's "BEGIN:VTIMEZONE") first, "\r\nEND:VEVENT" last, without a
    // final line end. Returns 2 with nothing written when the appointment's properties or its
    // named-property ids cannot be read, or when its body or an attachment is present but cannot
    // be read whole. With `mimeOut` the message is also written there as MIME (with
    // `subjectPrefix`); `extraText` (may be null) is added to the description. The two handles
    // are only handed to the MIME writer.
    virtual int32_t Convert(std::ostream& out, std::ostream* mimeOut, IMessage* message,
                            const DVWString* subjectPrefix = nullptr, const DVWString* extraText = nullptr,
                            int32_t unused = 0, std::shared_ptr<void> handle1 = nullptr,
                            std::shared_ptr<void> handle2 = nullptr);

private:
    struct Event;
    void WriteAttendees(std::string& out, IMessage* message, bool rsvp);
    bool WriteDescription(std::string& out, IMessage* message, const DVWString* extraText);
    bool WriteAttachments(std::string& out, IMessage* message);
    bool WriteAttachment(std::string& out, IAttach* attachment);

    uint8_t flag_;
};

}  // namespace DraveneMIMEEngineCommon
