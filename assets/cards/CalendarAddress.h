// Readings of iCalendar property values that more than one reader shares: the ORGANIZER and
// ATTENDEE addresses and the DTSTART/DTEND times.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DraveneMIMEEngineCommon {

struct CalAddressInfo {
    std::u16string name;
    std::u16string address;
    int cuType = 0;    // 0 none, 1 GROUP, 2 RESOURCE, 3 any other CUTYPE
    bool rsvp = false;
    int partStat = 0;  // 0 none or other, 1 TENTATIVE, 2 DECLINED, 3 ACCEPTED
    int role = 0;      // 0 none or other, 1 REQ-PARTICIPANT, 2 OPT-PARTICIPANT
};

using ContentLineParameters = std::vector<std::pair<std::string, std::string>>;

CalAddressInfo ParseCalAddress(const ContentLineParameters& parameters, const std::string& value);

class CalendarTimeZones;

// The TZID parameter without its quotes; empty when there is none.
std::string TZIDParameter(const ContentLineParameters& parameters);

// Seconds since 1970 of a DATE or DATE-TIME value in the zone its TZID parameter names: the
// calendar's own VTIMEZONE of that TZID when `ownZones` has one, else the IANA zone, else the
// Windows zone of that name (what Outlook writes), else the default zone. Sets `dateOnly` for a
// DATE.
// A value in a zone that the calendar defines in a form no zone could be built from, and that no
// zone of that name stands in for, reads as 0.
int64_t ParseEventDateTime(const ContentLineParameters& parameters, const std::string& value, bool& dateOnly,
                           const CalendarTimeZones* ownZones = nullptr);

// The TZID of these parameters names such an unreadable zone of the calendar.
bool InUnreadableZone(const ContentLineParameters& parameters, const CalendarTimeZones* ownZones);

}  // namespace DraveneMIMEEngineCommon
