// The iCalendar reader: the same machine as the vCard reader with the calendar's components.
// Other components (VTODO, STANDARD, DAYLIGHT ...) open nothing; their properties arrive with
// the innermost recognised component still current.
#pragma once

#include <string>

#include "assets/cards/ContentParser.h"

namespace DraveneMIMEEngineCommon {

struct CalendarComponents {
    static constexpr int VCalendar = 0;
    static constexpr int VTimeZone = 1;
    static constexpr int VEvent = 2;
    static constexpr int VAlarm = 3;

    static int Kind(const std::string& name)
    {
        if (ContentLineEqualsIgnoringCase(name, "VCALENDAR"))
            return VCalendar;
        if (ContentLineEqualsIgnoringCase(name, "VTIMEZONE"))
            return VTimeZone;
        if (ContentLineEqualsIgnoringCase(name, "VEVENT"))
            return VEvent;
        if (ContentLineEqualsIgnoringCase(name, "VALARM"))
            return VAlarm;
        return -1;
    }
};

using ICSParser = ContentParser<CalendarComponents>;

}  // namespace DraveneMIMEEngineCommon
