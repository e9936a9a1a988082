/*
 * Collects the properties of calendar events as the reader reports them and fills one event view
 * from them. OnProperty holds an open event's lines in event_, FinishEvent applies them at the
 * event's end or sets them aside as an exception, and ApplyProperty writes the public fields.
 * Lines inside a zone go straight to zones_, which turns the start and end into times. Parse
 * finishes what the text left open and then settles the times.
 */
#include "assets/cards/ICSToCalendarEventViewConverter.h"

#include "assets/cards/CalendarAddress.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UTF8ToWide;

namespace {

// Hostile files could hold endless exceptions; the view needs at most the first.
constexpr size_t kMaxHeldExceptions = 1;

}  // namespace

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
    StartIsDate = false;
    EndIsDate = false;
    Attendees.clear();
    Uid.clear();
    IsRecurring = false;
    SearchText.clear();
    zones_.Clear();
    event_.clear();
    // eventStartSeen_ and eventEndSeen_ need no reset here: OnBeginComponent clears them for each
    // event, and OnProperty reads them only while an event is open.
    eventOpen_ = false;
    eventIsException_ = false;
    seriesShown_ = false;
    exceptions_.clear();
    startLine_.reset();
    endLine_.reset();
}

int ICSToCalendarEventViewConverter::Parse(LockedData<DVDataStreamIn> stream)
{
    const int result = ICSParser::Parse(std::move(stream));
    // An event the text never ended still counts, as it did when read.
    if (eventOpen_)
        FinishEvent();
    // Must follow the FinishEvent above, since the cut-off event may itself be the series or the
    // only exception.
    if (!seriesShown_ && !exceptions_.empty())
        Apply(exceptions_.front());
    exceptions_.clear();
    // A zone may be defined after the events that name it: the times shown are read again once
    // every zone of the text is known.
    for (auto* time : {&startLine_, &endLine_})
        if (*time) {
            // A copy, not a reference: ApplyProperty emplaces into the same optional, which
            // destroys the held pair before building the new one from its arguments. Reading these
            // two lines twice doubles nothing, as neither adds to Attendees or SearchText.
            const std::pair<VCFProperty, std::string> line = **time;
            ApplyProperty(line.first, line.second);
        }
    startLine_.reset();
    endLine_.reset();
    return result;
}

void ICSToCalendarEventViewConverter::OnBeginComponent(int kind)
{
    if (kind == CalendarComponents::VTimeZone) {
        zones_.Begin();
    } else if (kind == CalendarComponents::VEvent) {
        // An event that begins before the last one ended closes that one first, so its held lines
        // still count.
        if (eventOpen_)
            FinishEvent();
        eventOpen_ = true;
        eventIsException_ = false;
        eventStartSeen_ = eventEndSeen_ = false;
        event_.clear();
    }
}

void ICSToCalendarEventViewConverter::OnEndComponent(int kind)
{
    if (kind == CalendarComponents::VTimeZone)
        zones_.End();
    else if (kind == CalendarComponents::VEvent && eventOpen_)
        FinishEvent();
}

void ICSToCalendarEventViewConverter::OnOtherComponent(bool begin, const std::string& name)
{
    // STANDARD and DAYLIGHT have no kind of their own, so inside a zone their bounds are passed on
    // by name.
    if (CurrentComponent() == CalendarComponents::VTimeZone)
        zones_.AddComponentBoundary(begin, name);
}

void ICSToCalendarEventViewConverter::FinishEvent()
{
    eventOpen_ = false;
    if (!eventIsException_) {
        Apply(event_);
        seriesShown_ = true;
    } else if (exceptions_.size() < kMaxHeldExceptions) {
        // The move leaves event_ in an unspecified state; the clear below makes it empty again on
        // both paths.
        exceptions_.push_back(std::move(event_));
    }
    event_.clear();
}

void ICSToCalendarEventViewConverter::Apply(const EventProperties& event)
{
    // Lines are applied in text order: of two SUMMARY lines the later one stays, while each
    // ATTENDEE line adds an entry.
    for (const auto& [property, value] : event)
        ApplyProperty(property, value);
}

void ICSToCalendarEventViewConverter::OnProperty(VCFProperty property, std::string value)
{
    if (CurrentComponent() == CalendarComponents::VTimeZone) {
        zones_.AddLine(property.name, property.parameters, value);
        return;
    }
    // Only the event's own properties count: not those of its alarms, zones or calendar.
    if (CurrentComponent() != CalendarComponents::VEvent || !eventOpen_)
        return;
    // The line may stand anywhere in the event, so the flag is acted on only in FinishEvent.
    if (ContentLineEqualsIgnoringCase(property.name, "RECURRENCE-ID"))
        eventIsException_ = true;
    // Of repeated DTSTART or DTEND lines the first counts, as the conversions take it.
    for (auto [line, seen] : {std::pair{"DTSTART", &eventStartSeen_}, std::pair{"DTEND", &eventEndSeen_}})
        if (ContentLineEqualsIgnoringCase(property.name, line)) {
            // A second DTSTART is dropped before it is held, so Apply never sees it and cannot
            // overwrite the first.
            if (*seen)
                return;
            *seen = true;
        }
    event_.emplace_back(std::move(property), std::move(value));
}

void ICSToCalendarEventViewConverter::ApplyProperty(const VCFProperty& property, const std::string& value)
{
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
        Uid = value;
    } else if (ContentLineEqualsIgnoringCase(name, "LOCATION")) {
        Location = UTF8ToWide(UnescapeContentLineText(value));
        // Location and description are appended, each closed by a line break, so the end of one
        // does not run into the start of the next.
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
        // Uses the zones read so far; the line is kept below so that Parse can repeat this with
        // all of them.
        StartTime = ParseEventDateTime(property.parameters, value, dateOnly, &zones_);
        StartIsDate = dateOnly;
        startLine_.emplace(property, value);
    } else if (ContentLineEqualsIgnoringCase(name, "DTEND")) {
        EndTime = ParseEventDateTime(property.parameters, value, dateOnly, &zones_);
        EndIsDate = dateOnly;
        endLine_.emplace(property, value);
    }
}

}  // namespace DraveneMIMEEngineCommon
