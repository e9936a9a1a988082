// One archive appointment written into a MAPI appointment message: the same properties, from the
// same elements, as its PST form (OLMtoPSTCalendarConverter), attendees added as recipients with
// one-off entry ids of the session's address book.
//
// Every MAPI call's result is checked: a value refused with a warning is logged and the conversion
// goes on; a failed call (recipients, body stream, SetProps) is logged and the answer is 2, so an
// appointment is never reported converted without its attendees or description. The message is
// not saved.
#pragma once

#include "assets/Asset.h"
#include "converters/olm/OLMMAPITarget.h"
#include "sources/olm/OLMAppointment.h"

namespace DraveneMIMEEngineCommon {

class OLMtoMAPICalendarConverter {
public:
    // The address book makes the attendees' entry ids; without one (no session) the one-off ids
    // are built here in the same form.
    explicit OLMtoMAPICalendarConverter(IMAPISession* session);
    ~OLMtoMAPICalendarConverter();
    OLMtoMAPICalendarConverter(const OLMtoMAPICalendarConverter&) = delete;
    OLMtoMAPICalendarConverter& operator=(const OLMtoMAPICalendarConverter&) = delete;

    // 0 with the appointment written into `message`; 2 when a MAPI call failed.
    int Convert(OLMAppointment& appointment, IMessage* message, CancelPtr cancel, LoggerPtr logger);

private:
    void WriteAttendees(OLMAppointment& appointment, IMessage* message, OLMMAPITarget& target);
    bool WriteRecurrenceRules(OLMAppointment& appointment, IMessage* message, OLMMAPITarget& target);

    IAddrBook* addressBook_ = nullptr;
    LoggerPtr logger_;
};

}  // namespace DraveneMIMEEngineCommon
