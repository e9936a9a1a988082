// One archive appointment written into a PST appointment message: subject, organizer, place,
// times and duration, all-day, privacy and busy status, categories, attendees as recipients, the
// description, the reminder, and for a series the recurrence blob counted in the event's own zone.
// A series is marked recurring only when its blob is written; otherwise it becomes a single
// appointment and the log says so. The folder that created the message saves it.
#pragma once

#include "assets/Asset.h"
#include "converters/olm/OLMPSTTarget.h"
#include "sources/olm/OLMAppointment.h"

namespace DraveneMIMEEngineCommon {

class OLMtoPSTCalendarConverter {
public:
    explicit OLMtoPSTCalendarConverter(PSTContextPtr file);
    virtual ~OLMtoPSTCalendarConverter() = default;

    // 0 with the appointment written into `message`. Errors of the PST layer are thrown.
    virtual int Convert(OLMAppointment& appointment, pstsdk::message& message, CancelPtr cancel, LoggerPtr logger);

protected:
    void WriteAttendees(OLMAppointment& appointment, pstsdk::message& message);
    // True when the blob was written.
    bool WriteRecurrenceRules(OLMAppointment& appointment, OLMPSTTarget& target);

    PSTContextPtr file_;
    LoggerPtr logger_;
};

}  // namespace DraveneMIMEEngineCommon
