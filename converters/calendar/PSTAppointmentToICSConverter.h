// One appointment (or task) of a PST or OST file as iCalendar: the event as a VEVENT and, for a
// series, one further VEVENT with the same UID and a RECURRENCE-ID for each changed occurrence,
// with that occurrence's own times, subject and location. Times are in the appointment's own
// zone; no VCALENDAR lines and no VTIMEZONEs of the system's zones (whoever writes the whole file
// adds them); a zone of the appointment's own rules comes first, as its VTIMEZONE.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include <unicode/timezone.h>

#include "converters/recurrence/RecurrenceLines.h"

namespace pstsdk {
class attachment;
class const_property_object;
class message;
class pst;
}  // namespace pstsdk

namespace DraveneMIMEEngineCommon {

class PSTAppointmentToICSConverter {
public:
    // `unicode`: the file is a Unicode PST or an OST 2013 file. `codePage`: the encoding of the
    // file's 8-bit strings where a message names none.
    PSTAppointmentToICSConverter(bool unicode, int32_t codePage);
    virtual ~PSTAppointmentToICSConverter() = default;

    // Finds the file's ids of the named properties the events read (a name the file lacks reads
    // as absent) and the store's identity the UIDs are made from. Call once before Convert.
    void ResolveNamedProperties(pstsdk::pst& file);

    // Writes the events and returns 0. The text is built whole first: an error of the file
    // (thrown by the PST layer) leaves `out` untouched.
    virtual int Convert(std::ostream& out, pstsdk::message& message);

    // The address of a sender or recipient as a CAL-ADDRESS value: an Exchange entry's SMTP
    // address where it has one, else the stored e-mail address.
    static std::string GetSMTPAddress(const pstsdk::const_property_object& bag, uint32_t addressTag,
                                      uint32_t addressTypeTag);

protected:
    struct Event;
    // Appends one VEVENT. With `occurrence` the changed occurrence's event (its RECURRENCE-ID,
    // times, subject and location; no recurrence lines); without it the event itself, returning
    // its changed occurrences.
    virtual std::shared_ptr<RepeatInformationList> WriteEvent(std::string& text, pstsdk::message& message,
                                                              Event& event,
                                                              const RepeatInformation_* occurrence);
    virtual void WriteAttendees(std::string& text, pstsdk::message& message, bool rsvp);
    virtual void WriteDescription(std::string& text, pstsdk::message& message);
    virtual void WriteAttachments(std::string& text, pstsdk::message& message);

private:
    void WriteAttachment(std::string& text, pstsdk::attachment& attachment);
    // The zone of the appointment's zone properties; a store names the same few zones on every
    // item, and making a zone is a good part of an item's time.
    std::shared_ptr<const icu::TimeZone> ZoneOf(const pstsdk::const_property_object& bag);

    enum Named : size_t {
        kStart, kEnd, kLocation, kBusyStatus, kSequence, kRecur, kSubType, kZoneStruct, kZoneDescription,
        kZoneStartDisplay, kPrivate, kReminderSet, kReminderDelta, kKeywords, kNamedCount
    };

    bool unicode_;
    int32_t codePage_;
    uint32_t named_[kNamedCount] = {};
    std::string storeIdentity_;
    std::map<std::string, std::shared_ptr<const icu::TimeZone>> zones_;
};

// What the PST calendar and task items call: the events of `message` into `out`; 0, or 2 with
// nothing written and the error logged when the file cannot be read.
int ConvertPSTAppointmentToICS(std::ostream& out, pstsdk::message& message, pstsdk::pst& file, bool unicode,
                               int32_t codePage);

}  // namespace DraveneMIMEEngineCommon
