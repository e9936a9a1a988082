// Splits an iCalendar text into one calendar text per event, so that a file of many events
// gives one item per event and none is lost.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// One text per VEVENT, in file order, each a whole calendar: "BEGIN:VCALENDAR", the calendar's
// own properties (VERSION, PRODID, METHOD ...), the VTIMEZONE blocks the event's TZID
// parameters name, the VEVENT itself followed by every later VEVENT with the same UID (its
// recurrence exceptions), and "END:VCALENDAR". Lines keep their folding and end in CR LF.
// Other components (VTODO, VJOURNAL ...) are not events and are left out; a text without any
// VEVENT gives no texts. Because every text repeats the shared parts, the texts together may be
// at most sixteen times the input plus 64 MiB; a calendar that would need more throws
// std::runtime_error "SplitICSEvents : The calendar's events would not fit in memory." rather
// than allocating without bound.
std::vector<std::string> SplitICSEvents(const std::string& text);

// The same texts, one at a time: the calendar is read once and only the places of its parts are
// kept, so a file of many events is listed without holding every event's text at once. The
// bound of SplitICSEvents holds for the texts together (the constructor throws the same error).
class ICSEventIndex {
public:
    explicit ICSEventIndex(std::string text);
    ICSEventIndex(const ICSEventIndex&) = delete;
    ICSEventIndex& operator=(const ICSEventIndex&) = delete;
    ~ICSEventIndex();

    size_t GetCount() const;
    // The text of the event (with its exceptions) at `index`, as SplitICSEvents gives it.
    std::string GetText(size_t index) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace DraveneMIMEEngineCommon
