/*
 * Converts the contacts and events of a generated reference folder to vCard and iCalendar text and
 * holds the two record layouts against each other. ConvertReferenceFolder collects one text per
 * item under its path; the maps are sorted, so items of both layouts can be paired by position.
 * The photo test overwrites image files in such a folder and looks for a JPEG in the card.
 * Converters must be registered before an asset is used, so each test does that first and resets
 * them once its texts are made.
 */
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "converters/olk/OLKConvertersRegistration.h"
#include "core/text/Base64.h"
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

// Relies on the caller to have registered the converters. A record that cannot be read is reported
// and skipped, which leaves its path out of the maps, while the remaining items still convert.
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

// Makes paths of both layouts comparable by cutting the two digits: "x.olk14Contact" and
// "x.olk15Contact" both become "x.olkContact". The 6 is the length of either suffix; a path with
// neither comes back unchanged.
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
    // Two empty maps would compare as equal and the loops below would check nothing, so there must
    // be items first.
    ASSERT_FALSE(v1.cards.empty());
    ASSERT_FALSE(v1.events.empty());
    // The loops test just the first iterator for its end while moving both, so equal sizes are a
    // precondition and not merely a result.
    ASSERT_EQ(v0.cards.size(), v1.cards.size());
    ASSERT_EQ(v0.events.size(), v1.events.size());
    for (auto a = v0.cards.begin(), b = v1.cards.begin(); a != v0.cards.end(); ++a, ++b) {
        EXPECT_EQ(WithoutLayoutSuffix(a->first), WithoutLayoutSuffix(b->first));
        EXPECT_EQ(a->second, b->second) << a->first;
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test.
        EXPECT_EQ(b->second.rfind("BEGIN:VCARD\r\n", 0), 0u);
    }
    for (auto a = v0.events.begin(), b = v1.events.begin(); a != v0.events.end(); ++a, ++b) {
        EXPECT_EQ(a->second, b->second) << a->first;
        // The converter gives the event without its surrounding calendar, and the test adds the
        // wrapper that makes it a complete object to parse.
        const std::string whole = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + b->second + "END:VCALENDAR\r\n";
        icalcomponent* calendar = icalparser_parse_string(whole.c_str());
        ASSERT_NE(calendar, nullptr) << b->second;
        EXPECT_EQ(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT), 1) << b->second;
        // libical can return a component and record bad lines inside it as errors, so a non-null
        // result is not proof enough.
        EXPECT_EQ(icalcomponent_count_errors(calendar), 0) << b->second;
        icalcomponent_free(calendar);
    }
}

// A contact's photo in any image format becomes a JPEG PHOTO, in both layouts; the reference
// folder's own photo bytes are no image and give no PHOTO line.
TEST(OLKReferenceFolderConversion, PhotosBecomeJpeg)
{
    // A 2 x 2 PNG.
    static const char kPng[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02"
        "\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x13\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xc0\x00\xc2\x40\xe2"
        "\xff\xff\xff\x00\x22\xec\x05\xfb\x66\x0a\x11\x7e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    // The length is given explicitly because the image contains zero bytes; the minus one drops
    // the literal's terminator.
    const std::string png(kPng, sizeof kPng - 1);
    RegisterOLKConverters();
    OLKTest::LogCapture log;
    for (const int v : {0, 1}) {
        for (const bool realImage : {false, true}) {
            VelmoorTest::TempDir dir;
            const std::string root = (dir.Path() / "Data").string();
            const olkbuild::Manifest m = olkbuild::WriteReferenceFolder(v, root);
            // The files are overwritten under their own names, so the references in the contact
            // records still lead to them.
            if (realImage)
                for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                    if (entry.path().extension().string().find("Image") != std::string::npos)
                        olkbuild::WriteFile(entry.path().string(), olkbuild::RecordFile(v, 0x494D4745, olkbuild::Narrow(png)));
            auto store = std::make_shared<olkintp::OLKStore>(OLKTest::SystemPath(root), 7);
            std::string card;
            for (const auto& [path, expected] : m.contacts) {
                if (expected.photo.empty())
                    continue;
                auto record = olkintp::CreateOLKRecord(OLKTest::SystemPath(root + "/" + path));
                std::ostringstream text;
                if (v == 1) {
                    OLKContactAsset<1> asset(std::dynamic_pointer_cast<olkintp::OLKContact<1>>(record), store);
                    EXPECT_EQ(asset.ConvertToVCF(text, 0, nullptr, nullptr), 0);
                } else {
                    OLKContactAsset<0> asset(std::dynamic_pointer_cast<olkintp::OLKContact<0>>(record), store);
                    EXPECT_EQ(asset.ConvertToVCF(text, 0, nullptr, nullptr), 0);
                }
                // With several photo contacts the last card is the one checked below.
                card = text.str();
            }
            const size_t at = card.find("\r\nPHOTO;ENCODING=B;TYPE=JPEG:");
            EXPECT_EQ(at != std::string::npos, realImage) << card;
            if (at == std::string::npos)
                continue;
            // The base64 continuation lines hold a JPEG.
            std::string base64;
            // Starts behind the colon that ends the property's parameters; at + 2 steps over the
            // line break in front of PHOTO.
            for (size_t i = card.find(':', at + 2) + 1; i < card.size(); ++i) {
                // A line break followed by a space is a fold and not the end. With the CR at 100,
                // i becomes 102 and the loop's step makes it 103, the first character after the
                // space.
                if (card.compare(i, 3, "\r\n ") == 0) {
                    i += 2;
                    continue;
                }
                // A CR without that space ends the property.
                if (card[i] == '\r')
                    break;
                base64 += card[i];
            }
            // A JPEG begins with the bytes FF D8 FF, whose 24 bits are the base64 characters /9j/.
            EXPECT_EQ(base64.rfind("/9j/", 0), 0u) << base64;
        }
    }
    ResetOLKConverterSeams();
}
