// Calendar items: the calendar enumerations with their EWS texts, date-times and their iCalendar
// form, attendees and occurrences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ews/Folders.h"
#include "ews/Items.h"
#include "ews/xml/NsDocument.h"

namespace ews {

// The numeric values are read by the converters.
enum class day_of_week : int32_t { sun = 0, mon, tue, wed, thu, fri, sat, day, weekday, weekend_day };
enum class day_of_week_index : int32_t { first = 0, second, third, fourth, last };
enum class month : int32_t { jan = 0, feb, mar, apr, may, june, july, aug, sept, oct, nov, dec };
enum class free_busy_status : int32_t { free = 0, tentative, busy, out_of_office, no_data, working_elsewhere };
enum class response_type : int32_t { unknown = 0, organizer, tentative, accept, decline, no_response_received };
enum class importance : int32_t { low = 0, normal, high };
enum class calendar_item_type : int32_t { single = 0, occurrence, exception, recurring_master };

namespace internal {
std::string enum_to_string(day_of_week value);
std::string enum_to_string(day_of_week_index value);
std::string enum_to_string(free_busy_status value);
std::string enum_to_string(month value);
day_of_week string_to_day_of_week(std::string_view text);
day_of_week_index string_to_day_of_week_index(std::string_view text);
month string_to_month(std::string_view text);
}  // namespace internal

// An xs:dateTime text exactly as received; empty means not set.
class date_time {
public:
    date_time() = default;
    date_time(std::string text) : text_(std::move(text)) {}
    date_time(const char* text) : text_(text) {}
    const std::string& to_string() const noexcept { return text_; }
    bool is_set() const noexcept { return !text_.empty(); }
    bool operator==(const date_time& other) const = default;

    // Seconds since 1970 of an EWS date-time ("2021-03-15T10:25:00Z", with an offset, or without
    // a zone: local time with 'T', UTC with another separator). Throws ews::exception with fixed
    // texts.
    static int64_t to_epoch(const std::string& text);

private:
    std::string text_;
};

// The iCalendar DATE-TIME (or DATE) form: "YYYYMMDDThhmmss" local, with "Z" for UTC; a numeric
// offset is applied and written as UTC.
std::string to_ical_date_time_string(const date_time& value);

class attendee {
public:
    attendee(mailbox address, response_type response, date_time last_response_time, date_time proposed_start = {},
             date_time proposed_end = {})
        : mailbox_(std::move(address)), response_type_(response), last_response_time_(std::move(last_response_time)),
          proposed_start_(std::move(proposed_start)), proposed_end_(std::move(proposed_end))
    {
    }
    const mailbox& get_mailbox() const noexcept { return mailbox_; }
    response_type get_response_type() const noexcept { return response_type_; }
    const date_time& get_last_response_time() const noexcept { return last_response_time_; }
    const date_time& get_proposed_start() const noexcept { return proposed_start_; }
    const date_time& get_proposed_end() const noexcept { return proposed_end_; }

    static attendee from_xml_element(const rapidxml::ns_node& element);

private:
    mailbox mailbox_;
    response_type response_type_;
    date_time last_response_time_;
    date_time proposed_start_;
    date_time proposed_end_;
};

class occurrence_info {
public:
    occurrence_info(item_id id, date_time start, date_time end, date_time original_start)
        : item_id_(std::move(id)), start_(std::move(start)), end_(std::move(end)),
          original_start_(std::move(original_start))
    {
    }
    const item_id& get_item_id() const noexcept { return item_id_; }
    const date_time& get_start() const noexcept { return start_; }
    const date_time& get_end() const noexcept { return end_; }
    const date_time& get_original_start() const noexcept { return original_start_; }

    // The element's own name is not checked.
    static occurrence_info from_xml_element(const rapidxml::ns_node& element);

private:
    item_id item_id_;
    date_time start_;
    date_time end_;
    date_time original_start_;
};

class calendar_item : public item {
public:
    using item::item;

    calendar_item_type get_calendar_item_type() const;
    free_busy_status get_legacy_free_busy_status() const;
    ews::importance get_importance() const;
    std::string get_start_time_zone_id() const;
    std::string get_end_time_zone_id() const;
    // "RequiredAttendees", "OptionalAttendees" or "Resources".
    std::vector<attendee> get_attendees(const char* element_name) const;
    std::vector<occurrence_info> get_deleted_occurrences() const;
    std::vector<occurrence_info> get_modified_occurrences() const;
};

}  // namespace ews
