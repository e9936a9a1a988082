// One "appointment" element of an archive's calendar list, with the event's time zone resolved
// from its display name (UTC when the name is missing or unknown). The event shares the list's
// document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unicode/timezone.h>

#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "core/time/ZoneOffsets.h"
#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneMIMEEngineCommon {

struct OLMAppointmentAttendee {
    std::string address;
    std::string name;
    bool responseRequested = false;
    int32_t type = 0;
    // 1 when the archive's attendee type is non-zero, else 0 (the type attribute is the only source).
    int32_t role = 0;
};

class OLMAppointment : public IXMLPropertyContainer {
public:
    OLMAppointment(pugi::xml_node element, std::shared_ptr<pugi::xml_document> document);

    int GetTagElement(uint32_t tag) override;
    // GetTagElement's answer, the same for every event: a writer turns its tags into numbers once
    // and reads by number (RawTextOf, GetBoolOf and the others).
    static int ElementOfTag(uint32_t tag);
    // The elements GetCategories, the attendees, DescriptionPlainText and RecurrenceIdText read,
    // by bit (1 << number).
    static uint64_t ListAndTextElements();

    std::vector<std::string> GetCategories();
    void GetDescriptionPlain(std::string& text);
    void GetText(uint32_t tag, std::string& text, bool escapeForICalendar);
    void GetRecurrenceId(std::string& text);
    // The same two texts in place (never null), for a writer that copies them into its own text.
    const char* DescriptionPlainText();
    const char* RecurrenceIdText();
    void GetUUID(std::string& text);
    // The minutes of the day of the start and the end in the event's zone: what the recurrence
    // reader of the calendar converters takes beside the element. False without both times.
    bool GetRecurrenceMinutes(int& startMinutes, int& endMinutes);
    // The series as an Outlook recurrence structure, its dates counted in `zone` (the event's own
    // zone when null). Null when the event lacks its start or end time or holds no recurrence.
    std::shared_ptr<AppointmentRecurrencePatternStruct> GetRecurrencePattern(const icu::TimeZone* zone = nullptr);
    // The same series in the event's own zone, read into structures the caller owns (see
    // ReadOPFRecurrence), for a writer that has read the start and end and keeps `clock` for the
    // event's zone (null for an event without a zone of its own, whose dates are UTC). False when
    // the event holds no recurrence.
    bool ReadRecurrencePattern(int64_t start, int64_t end, Utilities::ZoneClock* clock,
                               AppointmentRecurrencePatternStruct& pattern, RecurrencePatternStruct& recurrencePattern);
    std::vector<OLMAppointmentAttendee>::const_iterator AttendeesBegin();
    std::vector<OLMAppointmentAttendee>::const_iterator AttendeesEnd();

    // Never null.
    const icu::TimeZone* GetTimeZone() const { return timeZone_.get(); }
    // False when the event names no zone that could be resolved, and GetTimeZone is UTC.
    bool HasOwnTimeZone() const { return ownTimeZone_; }
    // The zone GetTimeZone is a copy of, one for all the events that name it; null without a
    // zone of the event's own.
    const std::shared_ptr<const icu::TimeZone>& GetSharedTimeZone() const { return sharedZone_; }

private:
    void BuildAttendees();

    std::shared_ptr<pugi::xml_document> document_;
    // Read at the first ask; a plain member, since most items hold few or none.
    std::vector<OLMAppointmentAttendee> attendees_;
    bool attendeesRead_ = false;
    std::unique_ptr<icu::TimeZone> timeZone_;
    std::shared_ptr<const icu::TimeZone> sharedZone_;
    bool ownTimeZone_ = false;
};

}  // namespace DraveneMIMEEngineCommon
