// One iCalendar event written into a PST appointment message: subject, place, body, times in the
// event's own zone with Outlook's zone properties, categories, reminder, organizer and attendees
// as recipients, and for a series the recurrence blob with its deleted and changed occurrences.
//
// The VEVENT without RECURRENCE-ID is the appointment; VEVENTs of the same UID with a
// RECURRENCE-ID become its changed occurrences (subject, place and times of their own); further
// events of its UID and revision that only answer for attendees (iTIP replies) add those
// attendees. What cannot be mapped is skipped with a log line, never merged into the appointment.
//
// The text is parsed and the whole appointment worked out before anything is written: a text
// that does not parse, or holds no event, leaves the message as it was. The folder creates the
// message with its class and saves it afterwards.
#pragma once

#include <cstdint>
#include <istream>

#include <unicode/timezone.h>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "assets/Asset.h"
#include "assets/cards/CalendarAddress.h"
#include "assets/cards/CalendarTimeZones.h"
#include "assets/cards/ICSParser.h"
#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "platform/WideString.h"

namespace DraveneMIMEEngineCommon {

class ICSToPSTAppointmentConverter : public ICSParser {
public:
    explicit ICSToPSTAppointmentConverter(PSTContextPtr file);

    void OnProperty(VCFProperty property, std::string value) override;
    void OnBeginComponent(int kind) override;
    void OnEndComponent(int kind) override;
    void OnOtherComponent(bool begin, const std::string& name) override;
    // Forgets everything gathered from an earlier parse.
    void Reset() override;
    // 0 with the appointment written into `target`; the parser's non-zero code, or 2 for a text
    // without an event, with nothing written. Errors of the PST layer while writing are thrown.
    // What the appointment leaves out of the event is named in `logger`, the log of the run.
    virtual int Convert(std::istream& text, pstsdk::message& target, const LoggerPtr& logger = nullptr);

    // A date or date-time value with the parameters it came with; read once the calendar's own
    // zones are all known.
    struct TimeText {
        ContentLineParameters parameters;
        std::string value;
        bool present = false;
    };
    struct Event {
        std::string uid;
        int64_t sequence = 0;  // the revision (SEQUENCE)
        TimeText start, end, recurrenceId;
        std::string duration;
        std::optional<DVWString> summary, location, description;
        std::optional<bool> isPrivate;
        std::optional<int32_t> busyStatus, importance, reminderMinutes;
        TimeText created, modified;
        std::optional<std::vector<DVWString>> categories;
        std::vector<std::string> rules;  // every RRULE line, in order
        bool cancelled = false;          // STATUS:CANCELLED
        bool extraDateLines = false;     // RDATE or EXRULE lines, which no Outlook series holds
        std::vector<TimeText> exceptionDates;
        std::vector<std::pair<CalAddressInfo, bool>> attendees;  // organizer flag
    };

    // What the text makes of the appointment, worked out whole before anything is written.
    struct Plan {
        const Event* master = nullptr;
        std::unique_ptr<icu::TimeZone> zone;  // never null: UTC when the event names none
        int64_t start = 0;
        int64_t end = 0;
        bool allDay = false;
        // The series' organizer and attendees, with those that further events of its UID and
        // revision answer for (iTIP replies kept beside it).
        std::vector<std::pair<CalAddressInfo, bool>> attendees;
        std::shared_ptr<AppointmentRecurrencePatternStruct> pattern;  // null for a single event
        // What of the event the appointment leaves out, or why it is not written, one text each.
        std::vector<std::string> refusals;
    };
    // Parses the text and plans the appointment: 0, the parser's non-zero code, or 2 for a text
    // without an event. The plan refers to this converter's events until the next parse.
    int Prepare(std::istream& text, Plan& plan);

private:
    void MakePlan(const Event& master, const std::vector<const Event*>& changed, Plan& plan) const;
    void Write(pstsdk::message& target, const Plan& plan);

    PSTContextPtr file_;
    std::vector<Event> events_;
    bool inEvent_ = false;
    bool inAlarm_ = false;
    CalendarTimeZones zones_;
};

// One cell of a recipient row: the column added when the table lacks it, then the value stored by
// the tag's type (PT_LONG, PT_BOOLEAN, PT_SYSTIME as Unix seconds, PT_UNICODE, PT_BINARY); other
// types add the column and store nothing.
using RecipientCellValue = std::variant<int64_t, DVWString, std::vector<uint8_t>>;
void SetPSTPropertyByType(pstsdk::message& message, uint64_t row, uint32_t tag, const RecipientCellValue& value);

// Minutes before the start of a TRIGGER value ("-PT1H" is 60); 15 for a value that is no
// duration (an absolute time, or text); 0 for a trigger after the start.
int32_t ReminderMinutesOfTrigger(const std::string& value);

}  // namespace DraveneMIMEEngineCommon
