// An Exchange calendar item as iCalendar VEVENTs: the item's own event, then for a series one
// event per modified occurrence (fetched from the server), each carrying the series' UID and a
// RECURRENCE-ID. No VCALENDAR lines and no VTIMEZONEs: whoever writes the whole file adds them.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <unicode/timezone.h>

#include "converters/contacts/EWSServiceRunner.h"
#include "ews/Calendar.h"
#include "ews/Recurrence.h"

namespace DraveneCommon {
class ICancelable;
class ILogger;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {

// "SU" … "SA" for the days of a pattern; Day, Weekday and WeekendDay stand for their days.
std::string JoinRRuleDayCodes(const std::vector<ews::day_of_week>& days);
// "1" … "4", "-1" for Last.
std::string RRuleSetPosText(ews::day_of_week_index index);

// The ATTACH property of one fetched attachment, with its CR LF in front.
std::string WriteAttachmentProperty(const ews::attachment& fetched);

class EWSAppointmentToICSConverter {
public:
    explicit EWSAppointmentToICSConverter(EWSServiceRunner runner);

    // Writes the events, or nothing when a request does not end with 0: 0, 4 for a passing
    // server condition, 2 for a failure.
    int Convert(std::ostream& output, const ews::calendar_item& item,
                const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                const std::shared_ptr<DraveneCommon::ILogger>& log);

    // One VEVENT appended to `out`. `series` is the master when `item` is one of its modified
    // occurrences, whose original start is `originalStart`.
    int WriteEvent(std::string& out, const ews::calendar_item& item, const std::shared_ptr<DraveneCommon::ILogger>& log,
                   const ews::calendar_item* series = nullptr, const std::string& originalStart = {});

    // An EWS date-time as milliseconds since 1970; false for an empty or unreadable text.
    static bool GetCalendarDateTime(const std::string& text, int64_t& time);

private:
    struct Zones;
    void WriteAttendee(std::string& out, const ews::attendee& attendee, const char* role, bool resource, bool rsvp);
    void WriteDescription(std::string& out, const ews::calendar_item& item,
                          const std::shared_ptr<DraveneCommon::ILogger>& log);
    void WriteRecurrence(std::string& out, const ews::calendar_item& item, const Zones& zones, bool allDay,
                         const std::shared_ptr<DraveneCommon::ILogger>& log);
    int WriteAttachment(std::string& out, const ews::attachment& attachment,
                        const std::shared_ptr<DraveneCommon::ILogger>& log);
    int WriteModifiedInstance(std::string& out, const ews::calendar_item& series, const ews::occurrence_info& occurrence,
                              const std::shared_ptr<DraveneCommon::ILogger>& log);

    EWSServiceRunner runner_;
};

}  // namespace DraveneMIMEEngineCommon
