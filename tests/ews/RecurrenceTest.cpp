// Recurrence patterns and ranges: reading, both writers, and the round trip of every pattern with
// every range.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ews/Exceptions.h"
#include "ews/Recurrence.h"
#include "ews/xml/XmlPrinter.h"
#include "tests/ews/ItemFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kTypesDeclaration = "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"";

std::string RecurrenceXml(const std::string& children)
{
    return "<t:Recurrence " + kTypesDeclaration + ">" + children + "</t:Recurrence>";
}

// A pattern or range read back, described by its fields.
std::string Describe(const ews::recurrence_pattern& p)
{
    auto n = [](auto v) { return std::to_string(static_cast<long long>(v)); };
    if (auto* d = dynamic_cast<const ews::daily_recurrence*>(&p))
        return "daily " + n(d->get_interval());
    if (auto* w = dynamic_cast<const ews::weekly_recurrence*>(&p)) {
        std::string days;
        for (ews::day_of_week day : w->get_days_of_week())
            days += n(day) + ",";
        return "weekly " + n(w->get_interval()) + " [" + days + "] " + n(w->get_first_day_of_week());
    }
    if (auto* r = dynamic_cast<const ews::relative_monthly_recurrence*>(&p))
        return "relative monthly " + n(r->get_interval()) + " " + n(r->get_days_of_week()) + " " + n(r->get_day_of_week_index());
    if (auto* a = dynamic_cast<const ews::absolute_monthly_recurrence*>(&p))
        return "absolute monthly " + n(a->get_interval()) + " " + n(a->get_day_of_month());
    if (auto* r = dynamic_cast<const ews::relative_yearly_recurrence*>(&p))
        return "relative yearly " + n(r->get_days_of_week()) + " " + n(r->get_day_of_week_index()) + " " + n(r->get_month());
    if (auto* a = dynamic_cast<const ews::absolute_yearly_recurrence*>(&p))
        return "absolute yearly " + n(a->get_day_of_month()) + " " + n(a->get_month());
    return "?";
}

std::string Describe(const ews::recurrence_range& r)
{
    if (auto* e = dynamic_cast<const ews::no_end_recurrence_range*>(&r))
        return "no end " + e->get_start_date().to_string();
    if (auto* e = dynamic_cast<const ews::end_date_recurrence_range*>(&r))
        return "end date " + e->get_start_date().to_string() + " " + e->get_end_date().to_string();
    if (auto* e = dynamic_cast<const ews::numbered_recurrence_range*>(&r))
        return "numbered " + e->get_start_date().to_string() + " " + std::to_string(e->get_number_of_occurrences());
    return "?";
}

// The reader's result described, or what it threw.
template <typename Base>
std::string Read(const std::string& xml)
{
    try {
        const EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse(xml);
        return Describe(*Base::from_xml_element(parsed.Root()));
    } catch (const ews::exception& error) {
        return error.what();
    } catch (const std::invalid_argument&) {
        return "invalid_argument";
    } catch (const std::out_of_range&) {
        return "out_of_range";
    }
}

std::string ReadPattern(const std::string& xml)
{
    return Read<ews::recurrence_pattern>(xml);
}

std::string ReadRange(const std::string& xml)
{
    return Read<ews::recurrence_range>(xml);
}

}  // namespace

TEST(Recurrence, EveryPatternWithEveryRangeRoundTrips)
{
    std::vector<std::unique_ptr<ews::recurrence_pattern>> patterns;
    patterns.push_back(std::make_unique<ews::daily_recurrence>(1));
    patterns.push_back(std::make_unique<ews::weekly_recurrence>(
        2, std::vector<ews::day_of_week> {ews::day_of_week::mon, ews::day_of_week::wed, ews::day_of_week::fri},
        ews::day_of_week::sun));
    patterns.push_back(std::make_unique<ews::relative_monthly_recurrence>(3, ews::day_of_week::weekday, ews::day_of_week_index::last));
    patterns.push_back(std::make_unique<ews::absolute_monthly_recurrence>(4, 31));
    patterns.push_back(std::make_unique<ews::relative_yearly_recurrence>(ews::day_of_week::day, ews::day_of_week_index::second, ews::month::nov));
    patterns.push_back(std::make_unique<ews::absolute_yearly_recurrence>(29, ews::month::feb));
    std::vector<std::unique_ptr<ews::recurrence_range>> ranges;
    ranges.push_back(std::make_unique<ews::no_end_recurrence_range>("2024-03-04"));
    ranges.push_back(std::make_unique<ews::end_date_recurrence_range>("2024-03-04Z", "2024-12-31+01:00"));
    ranges.push_back(std::make_unique<ews::numbered_recurrence_range>("2024-03-04-05:00", 10));

    VelmoorTest::TempDir dir;
    std::vector<std::string> command = {"/usr/bin/xmllint", "--noout", "--schema",
                                        std::string(VELMOOR_TEST_SUPPORT_DIR) + "/../ews/schemas/items.xsd"};
    for (const auto& pattern : patterns) {
        for (const auto& range : ranges) {
            const std::string first = RecurrenceXml(pattern->to_xml() + range->to_xml());
            SCOPED_TRACE(first);
            const EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse(first);
            const auto readPattern = ews::recurrence_pattern::from_xml_element(parsed.Root());
            const auto readRange = ews::recurrence_range::from_xml_element(parsed.Root());
            EXPECT_EQ(Describe(*readPattern), Describe(*pattern));
            EXPECT_EQ(Describe(*readRange), Describe(*range));
            const std::string second = RecurrenceXml(readPattern->to_xml() + readRange->to_xml());
            EXPECT_EQ(second, first);
            const EwsItemFixtures::Parsed again = EwsItemFixtures::Parse(second);
            EXPECT_EQ(Describe(*ews::recurrence_pattern::from_xml_element(again.Root())), Describe(*pattern));
            EXPECT_EQ(Describe(*ews::recurrence_range::from_xml_element(again.Root())), Describe(*range));
            command.push_back(dir.WriteFile("r" + std::to_string(command.size()) + ".xml", second).string());
        }
    }
    // Well-formed, and in the published shape.
    EXPECT_TRUE(VelmoorTest::RunCommand(command));
    // The weekly day list is the three names with single blanks.
    EXPECT_NE(patterns[1]->to_xml().find("<t:DaysOfWeek>Monday Wednesday Friday</t:DaysOfWeek>"), std::string::npos);
}

TEST(Recurrence, ReadingTable)
{
    const auto daily = [](const std::string& interval) {
        return RecurrenceXml("<t:DailyRecurrence><t:Interval>" + interval + "</t:Interval></t:DailyRecurrence>");
    };
    const auto weekly = [](const std::string& inner) { return RecurrenceXml("<t:WeeklyRecurrence>" + inner + "</t:WeeklyRecurrence>"); };
    const std::string relativeMonthly =
        "<t:RelativeMonthlyRecurrence><t:Interval>1</t:Interval><t:DaysOfWeek>Weekday</t:DaysOfWeek><t:DayOfWeekIndex>First"
        "</t:DayOfWeekIndex></t:RelativeMonthlyRecurrence>";
    const std::string relativeYearly =
        "<t:RelativeYearlyRecurrence><t:DaysOfWeek>Monday</t:DaysOfWeek><t:DayOfWeekIndex>Third</t:DayOfWeekIndex>"
        "<t:Month>May</t:Month></t:RelativeYearlyRecurrence>";
    const struct {
        std::string xml;
        std::string expected;
    } rows[] = {
        {RecurrenceXml("<t:WeeklyRecurrence><t:Interval>1</t:Interval></t:WeeklyRecurrence><t:DailyRecurrence><t:Interval>5</t:Interval></t:DailyRecurrence>"),
         "weekly 1 [] 1"},
        {RecurrenceXml(relativeYearly + "<t:AbsoluteMonthlyRecurrence><t:Interval>1</t:Interval><t:DayOfMonth>2</t:DayOfMonth></t:AbsoluteMonthlyRecurrence>"),
         "relative yearly 1 2 4"},
        {RecurrenceXml("<DailyRecurrence><Interval>1</Interval></DailyRecurrence>"),
         "Expected one of <AbsoluteYearlyRecurrence>, <RelativeYearlyRecurrence>, <AbsoluteMonthlyRecurrence>, "
         "<RelativeMonthlyRecurrence>, <WeeklyRecurrence>, <DailyRecurrence>"},
        {weekly("<t:Interval>1</t:Interval><t:DaysOfWeek>Monday Wednesday Friday</t:DaysOfWeek>"), "weekly 1 [1,3,5,] 1"},
        {weekly("<t:DaysOfWeek>Monday  Friday</t:DaysOfWeek>"), "Bad str for enum day_of_week: "},
        {weekly("<t:DaysOfWeek> Monday</t:DaysOfWeek>"), "Bad str for enum day_of_week: "},
        {weekly("<t:DaysOfWeek>Monday </t:DaysOfWeek><t:DaysOfWeek>Sunday</t:DaysOfWeek><t:FirstDayOfWeek>Sunday</t:FirstDayOfWeek>"),
         "weekly 0 [1,0,] 0"},
        {RecurrenceXml("<t:RelativeMonthlyRecurrence><t:DaysOfWeek>Monday Friday</t:DaysOfWeek></t:RelativeMonthlyRecurrence>"),
         "Bad str for enum day_of_week: Monday Friday"},
        {RecurrenceXml(relativeMonthly), "relative monthly 1 8 0"},
        {daily("2"), "daily 2"},
        {daily(" 7 days"), "daily 7"},
        {daily("-1"), "daily 4294967295"},
        {daily("4294967295"), "daily 4294967295"},
        {daily("4294967296"), "out_of_range"},
        {daily("x2"), "invalid_argument"},
        {daily(""), "invalid_argument"},
        {daily("0"), "daily 0"},
        {RecurrenceXml("<t:DailyRecurrence><Interval>9</Interval></t:DailyRecurrence>"), "daily 9"},
        {RecurrenceXml("<t:AbsoluteMonthlyRecurrence><t:Interval>0</t:Interval><t:DayOfMonth>40</t:DayOfMonth></t:AbsoluteMonthlyRecurrence>"),
         "absolute monthly 0 40"},
        // Children a kind does not read are ignored, whatever they hold.
        {RecurrenceXml("<t:DailyRecurrence><t:Interval>3</t:Interval><t:Month>Smarch</t:Month><t:DayOfMonth>x</t:DayOfMonth></t:DailyRecurrence>"),
         "daily 3"},
        {RecurrenceXml("<t:AbsoluteYearlyRecurrence><t:Month>Smarch</t:Month></t:AbsoluteYearlyRecurrence>"),
         "Bad str for enum month: Smarch"},
        {"<t:recurrence " + kTypesDeclaration + "><t:DailyRecurrence><t:Interval>1</t:Interval></t:DailyRecurrence></t:recurrence>",
         "Expected a <Recurrence> element"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ReadPattern(row.xml), row.expected) << row.xml;

    const struct {
        std::string xml;
        std::string expected;
    } ranges[] = {
        {RecurrenceXml("<t:NumberedRecurrence><t:StartDate>2024-01-01</t:StartDate></t:NumberedRecurrence>"), "numbered 2024-01-01 0"},
        {RecurrenceXml("<t:EndDateRecurrence><t:StartDate>2024-01-01</t:StartDate></t:EndDateRecurrence>"), "end date 2024-01-01 "},
        {RecurrenceXml("<t:EndDateRecurrence/><t:NoEndRecurrence><t:StartDate>s</t:StartDate></t:NoEndRecurrence>"), "no end s"},
        {RecurrenceXml("<t:NumberedRecurrence><t:NumberOfOccurrences>x</t:NumberOfOccurrences></t:NumberedRecurrence>"), "invalid_argument"},
        {RecurrenceXml("<t:DailyRecurrence><t:Interval>1</t:Interval></t:DailyRecurrence>"),
         "Expected one of <NoEndRecurrence>, <EndDateRecurrence>, <NumberedRecurrence>"},
        {"<t:recurrence " + kTypesDeclaration + "><t:NoEndRecurrence/></t:recurrence>", "Expected a <Recurrence> element"},
    };
    for (const auto& row : ranges)
        EXPECT_EQ(ReadRange(row.xml), row.expected) << row.xml;
    // A pattern without a range still reads its pattern.
    EXPECT_EQ(ReadPattern(RecurrenceXml("<t:DailyRecurrence><t:Interval>1</t:Interval></t:DailyRecurrence>")), "daily 1");
}

TEST(Recurrence, Writers)
{
    EXPECT_EQ(ews::daily_recurrence(1).to_xml(), "<t:DailyRecurrence><t:Interval>1</t:Interval></t:DailyRecurrence>");
    // An empty weekly day list writes an empty text.
    EXPECT_EQ(ews::weekly_recurrence(1, {}).to_xml(),
              "<t:WeeklyRecurrence><t:Interval>1</t:Interval><t:DaysOfWeek></t:DaysOfWeek><t:FirstDayOfWeek>Monday"
              "</t:FirstDayOfWeek></t:WeeklyRecurrence>");
    // Dates go out escaped.
    EXPECT_EQ(ews::end_date_recurrence_range("a<b", "c&\"d'").to_xml(),
              "<t:EndDateRecurrence><t:StartDate>a&lt;b</t:StartDate><t:EndDate>c&amp;&quot;d&apos;</t:EndDate></t:EndDateRecurrence>");
    try {
        ews::absolute_yearly_recurrence(1, static_cast<ews::month>(12)).to_xml();
        ADD_FAILURE();
    } catch (const ews::exception& error) {
        EXPECT_STREQ(error.what(), "Bad enum value for month: 12");
    }
}

TEST(Recurrence, AppendToADocument)
{
    EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse(RecurrenceXml(""));
    rapidxml::ns_node& recurrence = const_cast<rapidxml::ns_node&>(parsed.Root());
    const ews::weekly_recurrence weekly(1, {ews::day_of_week::tue, ews::day_of_week::thu});
    const ews::numbered_recurrence_range range("2024-01-01", 5);
    rapidxml::ns_node& appended = weekly.append_to(recurrence);
    range.append_to(recurrence);
    EXPECT_EQ(appended.local_name(), "WeeklyRecurrence");
    std::string printed;
    rapidxml::write_xml(printed, &appended, rapidxml::no_indent);
    EXPECT_EQ(printed, weekly.to_xml());
    // Read back from the document: the same values.
    EXPECT_EQ(Describe(*ews::recurrence_pattern::from_xml_element(recurrence)), Describe(weekly));
    EXPECT_EQ(Describe(*ews::recurrence_range::from_xml_element(recurrence)), Describe(range));

    // An element made in the document's memory but never attached.
    rapidxml::ns_node* loose = parsed.document->allocate_node(rapidxml::node_kind::element);
    try {
        ews::daily_recurrence(1).append_to(*loose);
        ADD_FAILURE();
    } catch (const ews::assertion_error& error) {
        EXPECT_STREQ(error.what(), "Parent node needs to be part of a document");
    }
    EXPECT_EQ(loose->first_node(), nullptr);
}
