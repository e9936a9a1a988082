#include "assets/cards/ICSToCalendarEventViewConverter.h"

#include "assets/cards/CalendarAddress.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UTF8ToWide;

void ICSToCalendarEventViewConverter::Reset()
{
    ICSParser::Reset();
    OrganizerName.clear();
    OrganizerAddress.clear();
    Summary.clear();
    Description.clear();
    Location.clear();
    RecurrenceRule.clear();
    StartTime = 0;
    EndTime = 0;
    Attendees.clear();
    Uid.clear();
    IsRecurring = false;
    SearchText.clear();
}

void ICSToCalendarEventViewConverter::OnProperty(VCFProperty property, std::string value)
{
    // Only the event's own properties count: not those of its alarms, zones or calendar.
    if (CurrentComponent() != CalendarComponents::VEvent)
        return;
    const std::string& name = property.name;
    bool dateOnly = false;
    if (ContentLineEqualsIgnoringCase(name, "ORGANIZER")) {
        CalAddressInfo info = ParseCalAddress(property.parameters, value);
        OrganizerName = std::move(info.name);
        OrganizerAddress = std::move(info.address);
    } else if (ContentLineEqualsIgnoringCase(name, "ATTENDEE")) {
        CalAddressInfo info = ParseCalAddress(property.parameters, value);
        Attendees.emplace_back(std::move(info.name), std::move(info.address));
    } else if (ContentLineEqualsIgnoringCase(name, "UID")) {
        Uid = std::move(value);
    } else if (ContentLineEqualsIgnoringCase(name, "LOCATION")) {
        Location = UTF8ToWide(UnescapeContentLineText(value));
        SearchText += Location + u"\n";
    } else if (ContentLineEqualsIgnoringCase(name, "SUMMARY")) {
        Summary = UTF8ToWide(UnescapeContentLineText(value));
    } else if (ContentLineEqualsIgnoringCase(name, "DESCRIPTION")) {
        Description = UTF8ToWide(UnescapeContentLineText(value));
        SearchText += Description + u"\n";
    } else if (ContentLineEqualsIgnoringCase(name, "RRULE")) {
        RecurrenceRule = UTF8ToWide(UnescapeContentLineText(value));
        IsRecurring = true;
    } else if (ContentLineEqualsIgnoringCase(name, "DTSTART")) {
        StartTime = ParseEventDateTime(property.parameters, value, dateOnly);
    } else if (ContentLineEqualsIgnoringCase(name, "DTEND")) {
        EndTime = ParseEventDateTime(property.parameters, value, dateOnly);
    }
}

}  // namespace DraveneMIMEEngineCommon
