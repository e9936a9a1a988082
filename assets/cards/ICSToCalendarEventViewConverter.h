// Fills an event view from the VEVENT components of iCalendar text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/cards/CalendarTimeZones.h"
#include "assets/cards/ICSParser.h"

namespace DraveneMIMEEngineCommon {

class ICSToCalendarEventViewConverter : public ICSParser {
public:
    ICSToCalendarEventViewConverter() { ICSToCalendarEventViewConverter::Reset(); }

    int Parse(LockedData<DVDataStreamIn> stream) override;
    void OnProperty(VCFProperty property, std::string value) override;
    void OnBeginComponent(int kind) override;
    void OnEndComponent(int kind) override;
    void OnOtherComponent(bool begin, const std::string& name) override;
    void Reset() override;

    std::u16string OrganizerName;
    std::u16string OrganizerAddress;
    std::u16string Summary;
    std::u16string Description;
    std::u16string Location;
    std::u16string RecurrenceRule;
    int64_t StartTime = 0;
    int64_t EndTime = 0;
    // The moment is a whole day (VALUE=DATE): it has no time of day to show.
    bool StartIsDate = false;
    bool EndIsDate = false;
    std::vector<std::pair<std::u16string, std::u16string>> Attendees;
    std::string Uid;
    bool IsRecurring = false;
    std::u16string SearchText;

private:
    using EventProperties = std::vector<std::pair<VCFProperty, std::string>>;

    // An event's properties are held until its end: only then is it known whether it is the
    // series or an exception (RECURRENCE-ID), which must not replace the series in the view.
    void FinishEvent();
    void Apply(const EventProperties& event);
    void ApplyProperty(const VCFProperty& property, const std::string& value);

    CalendarTimeZones zones_;
    EventProperties event_;
    bool eventOpen_ = false;
    bool eventIsException_ = false;
    bool eventStartSeen_ = false;
    bool eventEndSeen_ = false;
    // The DTSTART and DTEND lines shown, read again once the text's zones are all known.
    std::optional<std::pair<VCFProperty, std::string>> startLine_, endLine_;
    bool seriesShown_ = false;
    // Exceptions are shown only when the calendar has no series event at all.
    std::vector<EventProperties> exceptions_;
};

}  // namespace DraveneMIMEEngineCommon
