// Outlook for Mac messages of the reference folders (both layouts) exported into PST messages with
// the registered converters: each converts, and keeps its read mark and its categories ("Keywords",
// added to a new file's map), which the MIME form does not carry.
#include <gtest/gtest.h>

#include "converters/ConvertersRegistration.h"
#include "converters/olk/OLKConvertersRegistration.h"
#include "pst/messaging/Guid.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKRecordFactory.h"
#include "tests/converters/olk/OLKPSTTestFile.h"
#include "tests/sources/olk/OLKTestSupport.h"

using namespace DraveneMIMEEngineCommon;

TEST(OLKMessageToPST, ReadMarkAndCategoriesFollowTheMessage)
{
    RegisterConverters();
    RegisterOLKConverters();
    OLKTest::LogCapture log;
    for (const int v : {0, 1}) {
        SCOPED_TRACE(v);
        VelmoorTest::TempDir dir;
        const std::string root = (dir.Path() / "Data").string();
        const olkbuild::Manifest m = olkbuild::WriteReferenceFolder(v, root);
        auto store = std::make_shared<olkintp::OLKStore>(OLKTest::SystemPath(root), 7);
        store->PrepareCategoryList();
        OLKTest::PSTTarget target(u"Inbox", u"IPF.Note");
        size_t read = 0, categorized = 0;
        for (const auto& [path, expected] : m.messages) {
            auto record = olkintp::CreateOLKRecord(OLKTest::SystemPath(root + "/" + path));
            std::shared_ptr<IEmailAsset> asset;
            if (auto m1 = std::dynamic_pointer_cast<olkintp::OLKMessage<1>>(record))
                asset = std::make_shared<OLKEmailAsset<1>>(m1, store);
            else if (auto m0 = std::dynamic_pointer_cast<olkintp::OLKMessage<0>>(record))
                asset = std::make_shared<OLKEmailAsset<0>>(m0, store);
            ASSERT_TRUE(asset) << path;
            auto message = target.Write(u"IPM.Note", [&](pstsdk::message& made, std::shared_ptr<pstsdk::pst> file) {
                return asset->ConvertToPSTMessage(made, file, nullptr, nullptr);
            });
            ASSERT_TRUE(message) << path;
            const auto& bag = message->get_property_bag();
            const uint32_t flags = bag.prop_exists(0x0E070003) ? uint32_t(bag.read_4byte_value(0x0E070003)) : 0;
            EXPECT_EQ(bool(flags & 1), expected.read) << path;
            read += expected.read ? 1 : 0;
            std::vector<DVWString> names;
            for (uint32_t category : expected.categories)
                names.push_back(m.categories.at(category));
            const pstsdk::named_prop keywords(pstsdk::ps_public_strings, DVWString(u"Keywords"));
            auto map = target.file->get_name_id_map();
            const uint32_t tag = map->exists(keywords) ? uint32_t(map->lookup(keywords)) << 16 | 0x101F : 0;
            if (names.empty()) {
                EXPECT_TRUE(tag == 0 || !bag.prop_exists(tag)) << path;
            } else {
                ++categorized;
                ASSERT_NE(tag, 0u) << path;
                EXPECT_EQ(bag.read_mv_string_prop(tag), names) << path;
            }
        }
        // The reference folders hold both kinds of message.
        EXPECT_GE(read, 1u);
        EXPECT_GE(categorized, 1u);
    }
}

// The seam alone, after a MIME conversion has written the message: the read mark joins the flags
// already there, and "Keywords" is added to a new file's map for the first categories.
TEST(OLKMessageToPST, SeamSetsReadMarkAndAddsKeywordsToANewMap)
{
    RegisterOLKConverters();
    OLKTest::PSTTarget target(u"Inbox", u"IPF.Note");
    auto read = target.Write(u"IPM.Note", [](pstsdk::message& made, std::shared_ptr<pstsdk::pst> file) {
        const int32_t flags = 0x20;
        made.write_prop(0x0E070003, &flags);
        return GetOLKConverterSeams().messageProperties(made, file, true, {u"Red", u"Gr\u00FCn"});
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->get_property_bag().read_4byte_value(0x0E070003), 0x21);
    const pstsdk::named_prop keywords(pstsdk::ps_public_strings, DVWString(u"Keywords"));
    auto map = target.file->get_name_id_map();
    ASSERT_TRUE(map->exists(keywords));
    const uint32_t tag = uint32_t(map->lookup(keywords)) << 16 | 0x101F;
    EXPECT_EQ(read->get_property_bag().read_mv_string_prop(tag), (std::vector<DVWString>{u"Red", u"Gr\u00FCn"}));
    auto unread = target.Write(u"IPM.Note", [](pstsdk::message& made, std::shared_ptr<pstsdk::pst> file) {
        return GetOLKConverterSeams().messageProperties(made, file, false, {});
    });
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->get_property_bag().read_4byte_value(0x0E070003) & 1, 0);
}
