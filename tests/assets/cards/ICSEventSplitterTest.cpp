#include "assets/cards/ICSEventSplitter.h"
#include "assets/cards/ICSToCalendarEventViewConverter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/assets/cards/CardTestSupport.h"

using namespace DraveneMIMEEngineCommon;

namespace {

const char* const kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
const char* const kTokyo = "BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\nEND:VTIMEZONE\r\n";

TEST(ICSEventSplitter, ThreeEventsGiveThreeTextsAndNoneIsDropped)
{
    const std::string header = "VERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    const std::string a = "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:A\r\nDTSTART;TZID=W. Europe Standard Time:20240115T100000\r\n"
                          "BEGIN:VALARM\r\nUID:alarm\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    const std::string b = "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:B\r\n folded on\r\nDTSTART:20240116T100000Z\r\nEND:VEVENT\r\n";
    const std::string c = "BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:C\r\nDTSTART;TZID=\"Asia/Tokyo\":20240117T100000\r\n"
                          "END:VEVENT\r\n";
    const std::string todo = "BEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\n";
    const std::string file = "BEGIN:VCALENDAR\r\n" + header + kBerlin + kTokyo + a + todo + b + c + "END:VCALENDAR\r\n";

    const std::vector<std::string> texts = SplitICSEvents(file);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "BEGIN:VCALENDAR\r\n" + header + kBerlin + a + "END:VCALENDAR\r\n");
    EXPECT_EQ(texts[1], "BEGIN:VCALENDAR\r\n" + header + b + "END:VCALENDAR\r\n");
    EXPECT_EQ(texts[2], "BEGIN:VCALENDAR\r\n" + header + kTokyo + c + "END:VCALENDAR\r\n");

    // Each text reads back as its own event.
    // The fold's one space goes with the line break.
    const char16_t* summaries[] = {u"A", u"Bfolded on", u"C"};
    for (size_t i = 0; i < texts.size(); ++i) {
        ICSToCalendarEventViewConverter view;
        EXPECT_EQ(view.Parse(VelmoorTest::InMemory(texts[i])), 0);
        EXPECT_EQ(view.Summary, summaries[i]);
    }
}

TEST(ICSEventSplitter, RecurrenceExceptionsStayWithTheirSeries)
{
    const std::string series = "BEGIN:VEVENT\nUID:s\nRRULE:FREQ=DAILY\nEND:VEVENT\n";
    const std::string other = "BEGIN:VEVENT\nSUMMARY:no uid\nEND:VEVENT\n";
    const std::string exception = "BEGIN:VEVENT\nUID:s\nRECURRENCE-ID:20240102T000000Z\nEND:VEVENT\n";
    const std::vector<std::string> texts =
        SplitICSEvents("BEGIN:VCALENDAR\nVERSION:2.0\n" + series + other + exception + "END:VCALENDAR\n");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:s\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"
                        "BEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID:20240102T000000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(texts[1], "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:no uid\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}

// Every text repeats the calendar's properties and the zones it names; a file built to multiply
// them is refused instead of being expanded, while many events sharing a zone split as usual.
TEST(ICSEventSplitter, SharedPartsAreNotRepeatedBeyondABound)
{
    auto calendar = [](const std::string& shared, int events, const std::string& zone) {
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + shared + zone;
        for (int i = 0; i < events; ++i)
            text += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "\r\nDTSTART;TZID=Z:20240101T000000\r\nEND:VEVENT\r\n";
        return text + "END:VCALENDAR\r\n";
    };
    const std::string bigProperty = "X-BIG:" + std::string(1 << 20, 'a') + "\r\n";
    const std::string bigZone = "BEGIN:VTIMEZONE\r\nTZID:Z\r\nX-PAD:" + std::string(1 << 20, 'b') + "\r\nEND:VTIMEZONE\r\n";
    const std::string smallZone = "BEGIN:VTIMEZONE\r\nTZID:Z\r\nEND:VTIMEZONE\r\n";
    for (const std::string& hostile : {calendar(bigProperty, 200, ""), calendar("", 200, bigZone)}) {
        try {
            SplitICSEvents(hostile);
            ADD_FAILURE() << "a calendar of " << hostile.size() << " bytes was expanded";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "SplitICSEvents : The calendar's events would not fit in memory.");
        }
    }
    // Five thousand events with one shared zone: one text each, each carrying the zone.
    const std::vector<std::string> texts = SplitICSEvents(calendar("", 5000, smallZone));
    ASSERT_EQ(texts.size(), 5000u);
    EXPECT_EQ(texts[4999], "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + smallZone +
                               "BEGIN:VEVENT\r\nUID:4999\r\nDTSTART;TZID=Z:20240101T000000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}

TEST(ICSEventSplitter, OddInputs)
{
    EXPECT_TRUE(SplitICSEvents("").empty());
    EXPECT_TRUE(SplitICSEvents("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nEND:VTODO\r\nEND:VCALENDAR\r\n").empty());
    // A bare event, and one cut off by the end of the file.
    EXPECT_EQ(SplitICSEvents("BEGIN:VEVENT\rUID:x\rEND:VEVENT"),
              (std::vector<std::string> {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"}));
    EXPECT_EQ(SplitICSEvents("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:y\n"),
              (std::vector<std::string> {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:y\r\nEND:VCALENDAR\r\n"}));
    // Deep nesting is counted, not recursed into.
    std::string deep = "BEGIN:VCALENDAR\nBEGIN:VEVENT\n";
    for (int i = 0; i < 100000; ++i)
        deep += "BEGIN:X\n";
    EXPECT_EQ(SplitICSEvents(deep).size(), 1u);
}

}  // namespace

namespace {

// The index gives the texts one at a time, the same as the whole split: line ends of every kind,
// empty lines, folds (also across an empty line) and an event cut off by the end of the file.
TEST(ICSEventIndex, GivesTheSplitTextsOneAtATime)
{
    const std::string file =
        "BEGIN:VCALENDAR\rVERSION:2.0\n\nPRODID:x\r\n  folded\r\nBEGIN:VTIMEZONE\nTZID:Z\nEND:VTIMEZONE\n"
        "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;TZID=Z:1\r\n\r\nSUMMARY:A\r\n\r\n  over an empty line\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\nUID:b\nEND:VEVENT\nBEGIN:VEVENT\nUID:a\nRECURRENCE-ID:2\nEND:VEVENT\nEND:VCALENDAR\n"
        "BEGIN:VEVENT\nSUMMARY:cut off";
    const std::vector<std::string> texts = SplitICSEvents(file);
    const ICSEventIndex index(file);
    ASSERT_EQ(index.GetCount(), 3u);
    ASSERT_EQ(texts.size(), 3u);
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(index.GetText(i), texts[i]) << i;
    EXPECT_EQ(texts[0],
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n  folded\r\nBEGIN:VTIMEZONE\r\nTZID:Z\r\nEND:VTIMEZONE\r\n"
              "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;TZID=Z:1\r\nSUMMARY:A\r\n  over an empty line\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:a\r\nRECURRENCE-ID:2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(texts[2], "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n  folded\r\nBEGIN:VEVENT\r\nSUMMARY:cut off\r\n"
                        "END:VCALENDAR\r\n");
    EXPECT_THROW(index.GetText(3), std::out_of_range);
}

}  // namespace

// The zone's TZID is text, so its comma is escaped; the parameter naming it is not.
TEST(ICSEventSplitter, AZoneWhoseNameHoldsACommaGoesWithItsEvent)
{
    const std::string zone = "BEGIN:VTIMEZONE\r\nTZID:Kuala Lumpur\\, Singapore\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                             "TZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const std::string event = "BEGIN:VEVENT\r\nUID:k\r\nDTSTART;TZID=\"Kuala Lumpur, Singapore\":20081031T093000\r\nEND:VEVENT\r\n";
    const std::vector<std::string> texts = SplitICSEvents("BEGIN:VCALENDAR\r\n" + zone + event + "END:VCALENDAR\r\n");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "BEGIN:VCALENDAR\r\n" + zone + event + "END:VCALENDAR\r\n");
}
