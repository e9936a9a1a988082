#include "ews/Recurrence.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ews/Exceptions.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"
#include "ews/xml/XmlPrinter.h"

namespace ews {

namespace {

// One pattern or range in its request form: the element name after "t:" and its children, each
// a name after "t:" and its text.
struct RecurrenceElement {
    const char* name;
    std::vector<std::pair<const char*, std::string>> fields;
};

std::string RecurrenceXml(const RecurrenceElement& element)
{
    std::string out = std::string("<t:") + element.name + ">";
    for (const auto& [name, value] : element.fields) {
        out += "<t:";
        out += name;
        out += ">";
        rapidxml::append_escaped(out, value);
        out += "</t:";
        out += name;
        out += ">";
    }
    out += std::string("</t:") + element.name + ">";
    return out;
}

rapidxml::ns_node& AppendRecurrence(rapidxml::ns_node& parent, const RecurrenceElement& element)
{
    rapidxml::ns_node* node = CreateTypesNode(&parent, std::string("t:") + element.name);
    for (const auto& [name, value] : element.fields)
        CreateTypesNodeWithValue(node, std::string("t:") + name, value);
    return *node;
}

std::string DayList(const std::vector<day_of_week>& days)
{
    std::string out;
    for (const day_of_week day : days) {
        if (!out.empty())
            out += ' ';
        out += internal::enum_to_string(day);
    }
    return out;
}

std::string Text(const rapidxml::ns_node* node)
{
    return std::string(node->value());
}

void CheckRecurrenceElement(const rapidxml::ns_node& element)
{
    internal::check(element.kind() == rapidxml::node_kind::element && element.local_name() == "Recurrence",
                    "Expected a <Recurrence> element");
}

// The first kind of `kinds` that is a direct child in the types namespace, with its index.
template <size_t N>
std::pair<const rapidxml::ns_node*, size_t> FindKind(const rapidxml::ns_node& element, const char* const (&kinds)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (const rapidxml::ns_node* child = element.find_child_element(internal::kTypesNamespace, kinds[i]))
            return {child, i};
    }
    return {nullptr, N};
}

// Calls `read` for each named child of the kind's element, by local name in any namespace.
template <typename Reader>
void ForEachField(const rapidxml::ns_node* kind, Reader read)
{
    for (const rapidxml::ns_node* child = kind->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->kind() == rapidxml::node_kind::element)
            read(child->local_name(), child);
    }
}

std::vector<day_of_week> SplitDays(const std::string& text, std::vector<day_of_week> days)
{
    // Split at every single blank; one trailing blank ends the list.
    size_t start = 0;
    while (start < text.size()) {
        const size_t blank = text.find(' ', start);
        const size_t end = blank == std::string::npos ? text.size() : blank;
        days.push_back(internal::string_to_day_of_week(std::string_view(text).substr(start, end - start)));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    return days;
}

}  // namespace

std::string daily_recurrence::to_xml() const
{
    return RecurrenceXml({"DailyRecurrence", {{"Interval", std::to_string(interval_)}}});
}

rapidxml::ns_node& daily_recurrence::append_to(rapidxml::ns_node& parent) const
{
    return AppendRecurrence(parent, {"DailyRecurrence", {{"Interval", std::to_string(interval_)}}});
}

namespace {
RecurrenceElement WeeklyElement(uint32_t interval, const std::vector<day_of_week>& days, day_of_week first)
{
    return {"WeeklyRecurrence",
            {{"Interval", std::to_string(interval)},
             {"DaysOfWeek", DayList(days)},
             {"FirstDayOfWeek", internal::enum_to_string(first)}}};
}
RecurrenceElement RelativeMonthlyElement(uint32_t interval, day_of_week day, day_of_week_index index)
{
    return {"RelativeMonthlyRecurrence",
            {{"Interval", std::to_string(interval)},
             {"DaysOfWeek", internal::enum_to_string(day)},
             {"DayOfWeekIndex", internal::enum_to_string(index)}}};
}
RecurrenceElement AbsoluteMonthlyElement(uint32_t interval, uint32_t dayOfMonth)
{
    return {"AbsoluteMonthlyRecurrence",
            {{"Interval", std::to_string(interval)}, {"DayOfMonth", std::to_string(dayOfMonth)}}};
}
RecurrenceElement RelativeYearlyElement(day_of_week day, day_of_week_index index, month inMonth)
{
    return {"RelativeYearlyRecurrence",
            {{"DaysOfWeek", internal::enum_to_string(day)},
             {"DayOfWeekIndex", internal::enum_to_string(index)},
             {"Month", internal::enum_to_string(inMonth)}}};
}
RecurrenceElement AbsoluteYearlyElement(uint32_t dayOfMonth, month inMonth)
{
    return {"AbsoluteYearlyRecurrence",
            {{"DayOfMonth", std::to_string(dayOfMonth)}, {"Month", internal::enum_to_string(inMonth)}}};
}
RecurrenceElement NoEndElement(const date_time& start)
{
    return {"NoEndRecurrence", {{"StartDate", start.to_string()}}};
}
RecurrenceElement EndDateElement(const date_time& start, const date_time& end)
{
    return {"EndDateRecurrence", {{"StartDate", start.to_string()}, {"EndDate", end.to_string()}}};
}
RecurrenceElement NumberedElement(const date_time& start, uint32_t count)
{
    return {"NumberedRecurrence", {{"StartDate", start.to_string()}, {"NumberOfOccurrences", std::to_string(count)}}};
}
}  // namespace

std::string weekly_recurrence::to_xml() const
{
    return RecurrenceXml(WeeklyElement(interval_, days_of_week_, first_day_of_week_));
}
rapidxml::ns_node& weekly_recurrence::append_to(rapidxml::ns_node& parent) const
{
    return AppendRecurrence(parent, WeeklyElement(interval_, days_of_week_, first_day_of_week_));
}
std::string relative_monthly_recurrence::to_xml() const
{
    return RecurrenceXml(RelativeMonthlyElement(interval_, days_of_week_, index_));
}
rapidxml::ns_node& relative_monthly_recurrence::append_to(rapidxml::ns_node& parent) const
{
    return AppendRecurrence(parent, RelativeMonthlyElement(interval_, days_of_week_, index_));
}
std::string absolute_monthly_recurrence::to_xml() const
{
    return RecurrenceXml(AbsoluteMonthlyElement(interval_, day_of_month_));
}
rapidxml::ns_node& absolute_monthly_recurrence::append_to(rapidxml::ns_node& parent) const
{
    return AppendRecurrence(parent, AbsoluteMonthlyElement(interval_, day_of_month_));
}
std::string relative_yearly_recurrence::to_xml() const
{
    return RecurrenceXml(RelativeYearlyElement(days_of_week_, index_, month_));
}
rapidxml::ns_node& relative_yearly_recurrence::append_to(rapidxml::ns_node& parent) const
{
    return AppendRecurrence(parent, RelativeYearlyElement(days_of_week_, index_, month_));
}
std::string absolute_yearly_recurrence::to_xml() const
{
    return RecurrenceXml(AbsoluteYearlyElement(day_of_month_, month_));
}
rapidxml::ns_node& absolute_yearly_recurrence::append_to(rapidxml::ns_node& parent) const
{
    return AppendRecurrence(parent, AbsoluteYearlyElement(day_of_month_, month_));
}
std::string no_end_recurrence_range::to_xml() const
{
    return RecurrenceXml(NoEndElement(start_date_));
}
rapidxml::ns_node& no_end_recurrence_range::append_to(rapidxml::ns_node& parent) const
{
    return AppendRecurrence(parent, NoEndElement(start_date_));
}
std::string end_date_recurrence_range::to_xml() const
{
    return RecurrenceXml(EndDateElement(start_date_, end_date_));
}
rapidxml::ns_node& end_date_recurrence_range::append_to(rapidxml::ns_node& parent) const
{
    return AppendRecurrence(parent, EndDateElement(start_date_, end_date_));
}
std::string numbered_recurrence_range::to_xml() const
{
    return RecurrenceXml(NumberedElement(start_date_, number_of_occurrences_));
}
rapidxml::ns_node& numbered_recurrence_range::append_to(rapidxml::ns_node& parent) const
{
    return AppendRecurrence(parent, NumberedElement(start_date_, number_of_occurrences_));
}

std::unique_ptr<recurrence_pattern> recurrence_pattern::from_xml_element(const rapidxml::ns_node& element)
{
    CheckRecurrenceElement(element);
    static const char* const kKinds[] = {"AbsoluteYearlyRecurrence",  "RelativeYearlyRecurrence",
                                         "AbsoluteMonthlyRecurrence", "RelativeMonthlyRecurrence",
                                         "WeeklyRecurrence",          "DailyRecurrence"};
    const auto found = FindKind(element, kKinds);
    const rapidxml::ns_node* kind = found.first;
    const size_t which = found.second;
    internal::check(kind != nullptr,
                    "Expected one of <AbsoluteYearlyRecurrence>, <RelativeYearlyRecurrence>, "
                    "<AbsoluteMonthlyRecurrence>, <RelativeMonthlyRecurrence>, <WeeklyRecurrence>, "
                    "<DailyRecurrence>");
    uint32_t interval = 0;
    uint32_t dayOfMonth = 0;
    month inMonth = month::jan;
    day_of_week day = day_of_week::sun;
    day_of_week_index index = day_of_week_index::first;
    std::vector<day_of_week> days;
    day_of_week firstDay = day_of_week::mon;
    const bool weekly = which == 4;
    // The children each kind reads; any other child is ignored.
    static const std::vector<std::string_view> kFieldsOfKind[] = {
        {"Month", "DayOfMonth"},
        {"Month", "DayOfWeekIndex", "DaysOfWeek"},
        {"Interval", "DayOfMonth"},
        {"Interval", "DaysOfWeek", "DayOfWeekIndex"},
        {"Interval", "DaysOfWeek", "FirstDayOfWeek"},
        {"Interval"},
    };
    const std::vector<std::string_view>& fields = kFieldsOfKind[which];
    ForEachField(kind, [&](std::string_view name, const rapidxml::ns_node* child) {
        if (std::find(fields.begin(), fields.end(), name) == fields.end())
            return;
        if (name == "Interval")
            interval = internal::stoul32(Text(child));
        else if (name == "DayOfMonth")
            dayOfMonth = internal::stoul32(Text(child));
        else if (name == "Month")
            inMonth = internal::string_to_month(child->value());
        else if (name == "DayOfWeekIndex")
            index = internal::string_to_day_of_week_index(child->value());
        else if (name == "DaysOfWeek" && weekly)
            days = SplitDays(Text(child), std::move(days));
        else if (name == "DaysOfWeek")
            day = internal::string_to_day_of_week(child->value());
        else if (name == "FirstDayOfWeek")
            firstDay = internal::string_to_day_of_week(child->value());
    });
    switch (which) {
    case 0: return std::make_unique<absolute_yearly_recurrence>(dayOfMonth, inMonth);
    case 1: return std::make_unique<relative_yearly_recurrence>(day, index, inMonth);
    case 2: return std::make_unique<absolute_monthly_recurrence>(interval, dayOfMonth);
    case 3: return std::make_unique<relative_monthly_recurrence>(interval, day, index);
    case 4: return std::make_unique<weekly_recurrence>(interval, std::move(days), firstDay);
    default: return std::make_unique<daily_recurrence>(interval);
    }
}

std::unique_ptr<recurrence_range> recurrence_range::from_xml_element(const rapidxml::ns_node& element)
{
    CheckRecurrenceElement(element);
    static const char* const kKinds[] = {"NoEndRecurrence", "EndDateRecurrence", "NumberedRecurrence"};
    const auto found = FindKind(element, kKinds);
    const rapidxml::ns_node* kind = found.first;
    const size_t which = found.second;
    internal::check(kind != nullptr, "Expected one of <NoEndRecurrence>, <EndDateRecurrence>, <NumberedRecurrence>");
    date_time start, end;
    uint32_t count = 0;
    ForEachField(kind, [&](std::string_view name, const rapidxml::ns_node* child) {
        if (name == "StartDate")
            start = date_time(Text(child));
        else if (name == "EndDate" && which == 1)
            end = date_time(Text(child));
        else if (name == "NumberOfOccurrences" && which == 2)
            count = internal::stoul32(Text(child));
    });
    switch (which) {
    case 0: return std::make_unique<no_end_recurrence_range>(std::move(start));
    case 1: return std::make_unique<end_date_recurrence_range>(std::move(start), std::move(end));
    default: return std::make_unique<numbered_recurrence_range>(std::move(start), count);
    }
}

}  // namespace ews
