#include "ews/Calendar.h"

#include <array>

#include "ews/Exceptions.h"
#include "ews/TextTables.h"
#include "ews/xml/ElementSearch.h"

namespace ews {

namespace {

constexpr std::array<std::string_view, 10> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday", "Thursday",
                                                        "Friday",   "Saturday", "Day",   "Weekday",   "WeekendDay"};
constexpr std::array<std::string_view, 5> kDayIndexNames = {"First", "Second", "Third", "Fourth", "Last"};
constexpr std::array<std::string_view, 12> kMonthNames = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};
constexpr std::array<std::string_view, 6> kFreeBusyNames = {"Free", "Tentative", "Busy", "OOF", "NoData",
                                                            "WorkingElsewhere"};
constexpr std::array<std::string_view, 6> kResponseTypeNames = {"Unknown", "Organizer", "Tentative",
                                                                "Accept",  "Decline",   "NoResponseReceived"};
constexpr std::array<std::string_view, 3> kImportanceNames = {"Low", "Normal", "High"};
constexpr std::array<std::string_view, 4> kItemTypeNames = {"Single", "Occurrence", "Exception", "RecurringMaster"};

template <typename Enum, size_t N>
std::string EnumText(const std::array<std::string_view, N>& table, Enum value, const char* enumName)
{
    const int32_t number = static_cast<int32_t>(value);
    if (number < 0 || number >= static_cast<int32_t>(N))
        throw exception(std::string("Bad enum value for ") + enumName + ": " + std::to_string(number));
    return std::string(table[static_cast<size_t>(number)]);
}

template <typename Enum, size_t N>
Enum EnumFromText(const std::array<std::string_view, N>& table, std::string_view text, const std::string& failure)
{
    const int32_t index = internal::index_in_table(table, text);
    if (index < 0)
        throw exception(failure + std::string(text));
    return static_cast<Enum>(index);
}

std::string TimeZoneId(const internal::xml_fragment& fragment, const char* idName, const char* elementName)
{
    std::string id = internal::get_child_value(fragment, idName);
    if (!id.empty())
        return id;
    const rapidxml::ns_node* element = internal::get_element_by_qname(fragment, elementName);
    if (element == nullptr)
        return {};
    const rapidxml::ns_attribute* attribute = element->find_attribute("Id");
    return attribute == nullptr ? std::string() : std::string(attribute->value());
}

}  // namespace

namespace internal {

std::string enum_to_string(day_of_week value)
{
    return EnumText(kDayNames, value, "day_of_week");
}

std::string enum_to_string(day_of_week_index value)
{
    return EnumText(kDayIndexNames, value, "day_of_week_index");
}

std::string enum_to_string(free_busy_status value)
{
    return EnumText(kFreeBusyNames, value, "free_busy_status");
}

std::string enum_to_string(month value)
{
    return EnumText(kMonthNames, value, "month");
}

day_of_week string_to_day_of_week(std::string_view text)
{
    return EnumFromText<day_of_week>(kDayNames, text, "Bad str for enum day_of_week: ");
}

day_of_week_index string_to_day_of_week_index(std::string_view text)
{
    return EnumFromText<day_of_week_index>(kDayIndexNames, text, "Bad str for enum day_of_week_index: ");
}

month string_to_month(std::string_view text)
{
    return EnumFromText<month>(kMonthNames, text, "Bad str for enum month: ");
}

}  // namespace internal

attendee attendee::from_xml_element(const rapidxml::ns_node& element)
{
    mailbox address;
    response_type response = response_type::unknown;
    date_time lastResponse, proposedStart, proposedEnd;
    for (const rapidxml::ns_node* child = element.first_node(); child != nullptr; child = child->next_sibling()) {
        const std::string_view name = child->local_name();
        if (name == "Mailbox")
            address = mailbox::from_xml_element(child);
        else if (name == "ResponseType")
            response = EnumFromText<response_type>(kResponseTypeNames, child->value(), "Bad str for enum response_type: ");
        else if (name == "LastResponseTime")
            lastResponse = date_time(std::string(child->value()));
        else if (name == "ProposedStart")
            proposedStart = date_time(std::string(child->value()));
        else if (name == "ProposedEnd")
            proposedEnd = date_time(std::string(child->value()));
        else
            throw exception("Unexpected child element in <Attendee>: " + std::string(name));
    }
    return attendee(std::move(address), response, std::move(lastResponse), std::move(proposedStart),
                    std::move(proposedEnd));
}

occurrence_info occurrence_info::from_xml_element(const rapidxml::ns_node& element)
{
    item_id id;
    date_time start, end, originalStart;
    for (const rapidxml::ns_node* child = element.first_node(); child != nullptr; child = child->next_sibling()) {
        const std::string_view name = child->local_name();
        if (name == "OriginalStart")
            originalStart = date_time(std::string(child->value()));
        else if (name == "End")
            end = date_time(std::string(child->value()));
        else if (name == "Start")
            start = date_time(std::string(child->value()));
        else if (name == "ItemId")
            id = item_id::from_xml_element(child);
        else
            throw exception("Unexpected child element in <Occurrence>: " + std::string(name));
    }
    return occurrence_info(std::move(id), std::move(start), std::move(end), std::move(originalStart));
}

calendar_item_type calendar_item::get_calendar_item_type() const
{
    const std::string text = internal::get_child_value(xml(), "CalendarItemType");
    if (text.empty())
        return calendar_item_type::single;
    return EnumFromText<calendar_item_type>(kItemTypeNames, text, "Unexpected <CalendarItemType>: ");
}

free_busy_status calendar_item::get_legacy_free_busy_status() const
{
    const std::string text = internal::get_child_value(xml(), "LegacyFreeBusyStatus");
    if (text.empty())
        return free_busy_status::busy;
    return EnumFromText<free_busy_status>(kFreeBusyNames, text, "Unexpected <LegacyFreeBusyStatus>: ");
}

ews::importance calendar_item::get_importance() const
{
    const std::string text = internal::get_child_value(xml(), "Importance");
    if (text.empty())
        return importance::normal;
    return EnumFromText<importance>(kImportanceNames, text, "Bad str for enum importance: ");
}

std::string calendar_item::get_start_time_zone_id() const
{
    return TimeZoneId(xml(), "StartTimeZoneId", "StartTimeZone");
}

std::string calendar_item::get_end_time_zone_id() const
{
    return TimeZoneId(xml(), "EndTimeZoneId", "EndTimeZone");
}

std::vector<attendee> calendar_item::get_attendees(const char* element_name) const
{
    return internal::read_records<attendee>(xml(), element_name);
}

std::vector<occurrence_info> calendar_item::get_deleted_occurrences() const
{
    return internal::read_records<occurrence_info>(xml(), "DeletedOccurrences");
}

std::vector<occurrence_info> calendar_item::get_modified_occurrences() const
{
    return internal::read_records<occurrence_info>(xml(), "ModifiedOccurrences");
}

}  // namespace ews
