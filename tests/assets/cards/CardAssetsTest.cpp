#include "assets/cards/ICSCalendarEventAsset.h"
#include "assets/cards/ICSEventSplitter.h"
#include "assets/cards/VCFContactAsset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/HostPath.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

using VelmoorTest::SystemPath;

std::shared_ptr<std::vector<uint8_t>> Bytes(const std::string& text)
{
    return std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
}

TEST(VCFContactAsset, FilesAreReadReadOnlyAndNormalised)
{
    VelmoorTest::TempDir dir;
    const std::string lf = "BEGIN:VCARD\nFN:Ann\nEND:VCARD";
    const std::string utf16le = std::string("\xFF\xFE", 2) + std::string("F\0N\0:\0\xE9\0\n\0", 10);
    const std::string utf16be = std::string("\xFE\xFF", 2) + std::string("\0F\0N\0:\0\xE9\0\n", 10);
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        uint64_t size;
    } cases[] = {
        {"lf.vcf", lf, "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n", lf.size()},
        {"bom.vcf", "\xEF\xBB\xBF" + lf, "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n", lf.size()},
        {"two.vcf", "\r\n", "", 2},
        {"le.vcf", utf16le, "FN:\xC3\xA9\r\n", 6},
        {"be.vcf", utf16be, "FN:\xC3\xA9\r\n", 6},
    };
    for (const Case& c : cases) {
        const auto path = dir.WriteFile(c.name, c.bytes);
        // A read-only file is read like any other.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
        VCFContactAsset asset(SystemPath(path));
        EXPECT_EQ(asset.GetReadResult(), 0) << c.name;
        EXPECT_EQ(asset.Text.str(), c.text) << c.name;
        EXPECT_EQ(asset.GetSize(), c.size) << c.name;
        EXPECT_EQ(asset.GetSourcePath(), DVPlatform::FromHostPath(c.name));
        EXPECT_EQ(asset.GetDisplayName(), u"");
        EXPECT_EQ(asset.GetAssetType(), 3);
    }
}

TEST(VCFContactAsset, UnreadableFilesAreReportedAsFailed)
{
    VelmoorTest::TempDir dir;
    for (const auto& path : {dir / "missing.vcf", dir.Path()}) {
        VCFContactAsset contact(SystemPath(path));
        EXPECT_EQ(contact.GetReadResult(), 2);
        EXPECT_EQ(contact.GetSize(), 0u);
        ICSCalendarEventAsset event(SystemPath(path));
        EXPECT_EQ(event.GetReadResult(), 2);
    }
}

TEST(VCFContactAsset, FromMemory)
{
    const std::string card = "BEGIN:VCARD\nFN:Ann Lee\nORG:Acme\nEND:VCARD\n";
    VCFContactAsset asset(Bytes(card));
    EXPECT_EQ(asset.GetDisplayName(), u"Contact: Ann Lee\r\nAcme");
    EXPECT_EQ(asset.GetSourcePath(), u"Contact - Ann Lee");
    EXPECT_EQ(asset.GetSize(), card.size());
    std::ostringstream out;
    EXPECT_EQ(asset.ConvertToVCF(out, 0, nullptr, nullptr), 0);
    EXPECT_EQ(out.str(), card);
    EXPECT_EQ(asset.ConvertToVCF(out, 0, nullptr, nullptr), 0);
    EXPECT_EQ(out.str(), card + card);
    std::ostringstream xml;
    EXPECT_EQ(asset.ConvertToXML(xml, nullptr, nullptr), 2);
    EXPECT_TRUE(xml.str().empty());
    try {
        asset.ConvertToMAPIMessage(nullptr, nullptr, nullptr, nullptr);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "VCFContactAsset::ConvertToMAPIMessage : Not implemented.");
    }
    // A text that does not parse still names the item.
    VCFContactAsset broken(Bytes("BEGIN:VCARD\nX;:y\nFN:Late\n"));
    EXPECT_EQ(broken.GetDisplayName(), u"Contact: ");
}

const char* const kTwoEvents =
    "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VTIMEZONE\nTZID:Europe/Berlin\nEND:VTIMEZONE\n"
    "BEGIN:VEVENT\nSUMMARY:A\nEND:VEVENT\nBEGIN:VEVENT\nSUMMARY:B\nEND:VEVENT\nEND:VCALENDAR\n";

// The item keeps every component of its calendar, zones and further events included, and only
// the calendar lines around them and its own properties are left for the writing folder.
TEST(ICSCalendarEventAsset, FilesKeepTheirComponentsWithoutTheCalendar)
{
    VelmoorTest::TempDir dir;
    const std::string bare = "BEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT\n";
    const std::string none = "BEGIN:VCALENDAR\nVERSION:2.0\nEND:VCALENDAR\n";
    const std::string both =
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:B\r\nEND:VEVENT\r\n";
    // Folded calendar properties go with their property; nested alarms stay in their event; what
    // follows the calendar's end is not part of it.
    const std::string folded =
        "BEGIN:VCALENDAR\r\nPRODID:-//x\r\n  continued\r\nBEGIN:VEVENT\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
        "END:VALARM\r\nSUMMARY:C\r\nEND:VEVENT\r\nMETHOD:PUBLISH\r\nEND:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"two.ics", kTwoEvents, both},
        {"bare.ics", bare, bare},
        {"none.ics", none, ""},
        {"bom.ics", "\xEF\xBB\xBF" + std::string(kTwoEvents), both},
        {"folded.ics", folded,
         "BEGIN:VEVENT\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nEND:VALARM\r\nSUMMARY:C\r\nEND:VEVENT\r\n"},
    };
    for (const Case& c : cases) {
        ICSCalendarEventAsset asset(SystemPath(dir.WriteFile(c.name, c.bytes)));
        EXPECT_EQ(asset.GetReadResult(), 0);
        EXPECT_EQ(asset.Text.str(), c.text) << c.name;
        EXPECT_EQ(asset.GetSize(), c.bytes.size()) << c.name;
        EXPECT_EQ(asset.GetAssetType(), 4);
        std::ostringstream out;
        EXPECT_EQ(asset.ConvertToICS(out, 0, false, nullptr, nullptr), 0);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(ICSCalendarEventAsset, FromMemory)
{
    ICSCalendarEventAsset lunch(
        Bytes("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Lunch\nORGANIZER:mailto:bob\nEND:VEVENT\nEND:VCALENDAR\n"));
    EXPECT_EQ(lunch.GetDisplayName(), u"Calendar Event: Lunch\r\nOrganized By:bob");
    EXPECT_EQ(lunch.GetSourcePath(), u"Calendar Event - Lunch");
    EXPECT_EQ(lunch.Text.str(), "BEGIN:VEVENT\r\nSUMMARY:Lunch\r\nORGANIZER:mailto:bob\r\nEND:VEVENT\r\n");

    ICSCalendarEventAsset meeting(Bytes("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Plan\nORGANIZER;CN=Bob:mailto:bob\n"
                                        "DTSTART:20240701T120000Z\nEND:VEVENT\nEND:VCALENDAR\n"));
    const std::u16string name = meeting.GetDisplayName();
    EXPECT_EQ(name.rfind(u"Calendar Event: Plan\r\nOrganized By:Bob\r\nStart:", 0), 0u) << std::string(name.begin(), name.end());
    EXPECT_GT(name.size(), std::u16string(u"Calendar Event: Plan\r\nOrganized By:Bob\r\nStart:").size());
    try {
        meeting.ConvertToMAPIMessage(nullptr, nullptr, nullptr, nullptr);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ICSCalendarEventAsset::ConvertToMAPIMessage : Not implemented.");
    }
}

TEST(ICSCalendarEventAsset, AThreeEventFileGivesThreeItems)
{
    const std::string file =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nSUMMARY:One\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:Two\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:3\r\nSUMMARY:Three\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    std::vector<std::u16string> names;
    for (const std::string& text : SplitICSEvents(file))
        names.push_back(ICSCalendarEventAsset(Bytes(text)).GetDisplayName());
    EXPECT_EQ(names, (std::vector<std::u16string> {u"Calendar Event: One", u"Calendar Event: Two", u"Calendar Event: Three"}));
}

}  // namespace
