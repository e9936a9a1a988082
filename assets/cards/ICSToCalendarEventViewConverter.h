// Fills an event view from the VEVENT components of iCalendar text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/cards/ICSParser.h"

namespace DraveneMIMEEngineCommon {

class ICSToCalendarEventViewConverter : public ICSParser {
public:
    ICSToCalendarEventViewConverter() { ICSToCalendarEventViewConverter::Reset(); }

    void OnProperty(VCFProperty property, std::string value) override;
    void OnBeginComponent(int) override {}
    void OnEndComponent(int) override {}
    void Reset() override;

    std::u16string OrganizerName;
    std::u16string OrganizerAddress;
    std::u16string Summary;
    std::u16string Description;
    std::u16string Location;
    std::u16string RecurrenceRule;
    int64_t StartTime = 0;
    int64_t EndTime = 0;
    std::vector<std::pair<std::u16string, std::u16string>> Attendees;
    std::string Uid;
    bool IsRecurring = false;
    std::u16string SearchText;
};

}  // namespace DraveneMIMEEngineCommon
