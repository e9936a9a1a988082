// Expands recurrence lines with libical, as a calendar program reading them would: the RRULE
// from DTSTART in the event's zone, less the EXDATE values, with moved occurrences in place of
// the ones they replace. Occurrences come back as wall-clock text "yyyyMMddTHHmmss" of the zone.
#pragma once

#include <libical/ical.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace VelmoorTest {

inline std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t next = text.find("\r\n", at);
        if (next == std::string::npos)
            next = text.size();
        if (next > at)
            lines.push_back(text.substr(at, next - at));
        at = next + 2;
    }
    return lines;
}

inline std::string WallClock(icaltimetype time, icaltimezone* zone)
{
    // A value without a zone is already the zone's wall clock.
    if (!time.is_date && time.zone != nullptr)
        time = icaltime_convert_to_zone(time, zone);
    char text[32];
    if (time.is_date)
        std::snprintf(text, sizeof text, "%04d%02d%02d", time.year, time.month, time.day);
    else
        std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", time.year, time.month, time.day,
                      time.hour, time.minute, time.second);
    return text;
}

// `dtstart` is wall clock ("yyyyMMddTHHmmss", or "yyyyMMdd" for an all-day series) in `zoneId`;
// `moved` maps replaced wall-clock starts to new ones. At most `cap` occurrences are taken.
inline std::vector<std::string> ExpandWithLibical(const std::string& zoneId, const std::string& dtstart,
                                                  const std::string& lines,
                                                  const std::vector<std::pair<std::string, std::string>>& moved = {},
                                                  int cap = 2000)
{
    icaltimezone* zone = zoneId == "UTC" ? icaltimezone_get_utc_timezone()
                                         : icaltimezone_get_builtin_timezone(zoneId.c_str());
    icaltimetype start = icaltime_from_string(dtstart.c_str());
    if (!start.is_date)
        start = icaltime_set_timezone(&start, zone);
    std::string rule;
    std::set<std::string> excluded;
    for (const std::string& line : LinesOf(lines)) {
        if (line.rfind("RRULE:", 0) == 0)
            rule = line.substr(6);
        if (line.rfind("EXDATE", 0) == 0) {
            // ";TZID=<zone>:v", ";VALUE=DATE:v" or ":vZ": the value is after the last colon.
            const std::string value = line.substr(line.rfind(':') + 1);
            icaltimetype t = icaltime_from_string(value.c_str());
            excluded.insert(WallClock(t, zone));
        }
    }
    std::vector<std::string> occurrences;
    if (rule.empty())
        return occurrences;
    icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule.c_str());
    icalrecur_iterator* iterator = icalrecur_iterator_new(recurrence, start);
    if (iterator == nullptr)
        return {"<libical refused " + rule + ">"};
    for (int n = 0; n < cap; ++n) {
        icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next))
            break;
        const std::string text = WallClock(next, zone);
        if (excluded.count(text) != 0)
            continue;
        auto replaced = std::find_if(moved.begin(), moved.end(), [&](const auto& m) { return m.first == text; });
        occurrences.push_back(replaced == moved.end() ? text : replaced->second);
    }
    icalrecur_iterator_free(iterator);
    std::sort(occurrences.begin(), occurrences.end());
    return occurrences;
}

}  // namespace VelmoorTest
