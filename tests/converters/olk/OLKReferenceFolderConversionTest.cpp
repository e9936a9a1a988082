#include <gtest/gtest.h>

#include <libical/ical.h>

#include <map>
#include <sstream>

#include "converters/olk/OLKConvertersRegistration.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKRecordFactory.h"
#include "tests/sources/olk/OLKTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

struct Converted {
    std::map<std::string, std::string> cards;
    std::map<std::string, std::string> events;
};

template <int V>
Converted ConvertReferenceFolder()
{
    VelmoorTest::TempDir dir;
    const std::string root = (dir.Path() / "Data").string();
    const olkbuild::Manifest m = olkbuild::WriteReferenceFolder(V, root);
    auto store = std::make_shared<olkintp::OLKStore>(OLKTest::SystemPath(root), 7);
    store->PrepareCategoryList();
    Converted out;
    for (const auto& [path, expected] : m.contacts) {
        auto contact = std::dynamic_pointer_cast<olkintp::OLKContact<V>>(
            olkintp::CreateOLKRecord(OLKTest::SystemPath(root + "/" + path)));
        EXPECT_TRUE(contact) << path;
        if (!contact)
            continue;
        OLKContactAsset<V> asset(contact, store);
        std::ostringstream text;
        EXPECT_EQ(asset.ConvertToVCF(text, 0, nullptr, nullptr), 0) << path;
        out.cards[path] = text.str();
    }
    for (const auto& [path, expected] : m.events) {
        auto event = std::dynamic_pointer_cast<olkintp::OLKCalenderEvent<V>>(
            olkintp::CreateOLKRecord(OLKTest::SystemPath(root + "/" + path)));
        EXPECT_TRUE(event) << path;
        if (!event)
            continue;
        OLKCalendarAsset<V> asset(event, store);
        std::ostringstream text;
        EXPECT_EQ(asset.ConvertToICS(text, 0, false, nullptr, nullptr), 0) << path;
        out.events[path] = text.str();
    }
    return out;
}

std::string WithoutLayoutSuffix(std::string path)
{
    for (const char* from : {".olk14", ".olk15"})
        if (const size_t at = path.find(from); at != std::string::npos)
            path.replace(at, 6, ".olk");
    return path;
}

}  // namespace

// Every contact, group and event of the reference folders converts, reads in libical, and both
// layouts give the same text.
TEST(OLKReferenceFolderConversion, BothLayoutsConvertEveryItemAlike)
{
    RegisterOLKConverters();
    OLKTest::LogCapture log;
    const Converted v0 = ConvertReferenceFolder<0>();
    const Converted v1 = ConvertReferenceFolder<1>();
    ResetOLKConverterSeams();
    ASSERT_FALSE(v1.cards.empty());
    ASSERT_FALSE(v1.events.empty());
    ASSERT_EQ(v0.cards.size(), v1.cards.size());
    ASSERT_EQ(v0.events.size(), v1.events.size());
    for (auto a = v0.cards.begin(), b = v1.cards.begin(); a != v0.cards.end(); ++a, ++b) {
        EXPECT_EQ(WithoutLayoutSuffix(a->first), WithoutLayoutSuffix(b->first));
        EXPECT_EQ(a->second, b->second) << a->first;
        EXPECT_EQ(b->second.rfind("BEGIN:VCARD\r\n", 0), 0u);
    }
    for (auto a = v0.events.begin(), b = v1.events.begin(); a != v0.events.end(); ++a, ++b) {
        EXPECT_EQ(a->second, b->second) << a->first;
        const std::string whole = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + b->second + "END:VCALENDAR\r\n";
        icalcomponent* calendar = icalparser_parse_string(whole.c_str());
        ASSERT_NE(calendar, nullptr) << b->second;
        EXPECT_EQ(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT), 1) << b->second;
        EXPECT_EQ(icalcomponent_count_errors(calendar), 0) << b->second;
        icalcomponent_free(calendar);
    }
}
