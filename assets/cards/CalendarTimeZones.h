// The time zones a calendar defines itself in VTIMEZONE components, by TZID. A TZID is resolved
// through these first, then as an IANA id, then as a Windows zone name.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/time/ZoneArgument.h"

namespace DraveneMIMEEngineCommon {

class CalendarTimeZones {
public:
    CalendarTimeZones();
    ~CalendarTimeZones();
    CalendarTimeZones(const CalendarTimeZones&) = delete;
    CalendarTimeZones& operator=(const CalendarTimeZones&) = delete;

    // Collecting one VTIMEZONE while it is read: its lines, then its end.
    void Begin();
    void AddLine(const std::string& name, const std::vector<std::pair<std::string, std::string>>& parameters,
                 const std::string& value);
    void AddComponentBoundary(bool begin, const std::string& name);
    // Builds the zone from the collected lines; a definition that cannot be read is left out
    // and its TZID remembered as refused.
    void End();

    // The calendar's own zone of that TZID, or null.
    const icu::TimeZone* Find(const std::string& tzid) const;
    // The calendar defines that TZID, but in a form no zone could be built from.
    bool Refused(const std::string& tzid) const;
    void Clear();

private:
    std::string text_;
    std::string tzid_;
    bool collecting_ = false;
    // What the definition holds: STANDARD and DAYLIGHT parts, each with DTSTART (1),
    // TZOFFSETFROM (2) and TZOFFSETTO (4).
    int observances_ = 0;
    bool observanceOpen_ = false;
    bool complete_ = true;
    int seen_ = 0;
    // Per observance: its start and where its TZOFFSETFROM line lies in the collected text.
    struct ObservanceLines {
        std::string start;
        size_t fromAt = std::string::npos;
        size_t fromLength = 0;
        std::string to;
    };
    std::vector<ObservanceLines> observanceLines_;
    std::map<std::string, std::unique_ptr<icu::TimeZone>> zones_;
    std::set<std::string> refused_;
};

}  // namespace DraveneMIMEEngineCommon
