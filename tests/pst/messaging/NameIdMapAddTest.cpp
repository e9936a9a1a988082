// Adding named properties to the map of a file made from the program's empty PST: ids in order,
// new property sets, string names, the limits and a damaged map, read back by our map and named
// by pffexport.
#include <gtest/gtest.h>

#include "pst/messaging/NameIdMap.h"
#include "tests/pst/messaging/MessageWriteFixtures.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;

namespace name_id_map_add_test {
namespace {

const pstsdk::guid kAddSetA{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
const pstsdk::guid kAddSetB{0x44444444, 0x5555, 0x6666, {8, 7, 6, 5, 4, 3, 2, 1}};
const pstsdk::guid kAddCommonSet{0x00062008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The map of the file with its streams and buckets taken away: the entry count starts at 0.
std::shared_ptr<pstsdk::name_id_map> EmptiedNameIdMap(TemplateFile& t)
{
    const auto map = t.file->get_name_id_map();
    for (const uint32_t tag : map->list_prop_tags()) {
        if (tag != pstsdk::tag_nameid_bucket_count)
            map->remove_prop(tag);
    }
    return map;
}

TEST(NameIdMapAdd, TenAdditionsTakeTheIdsInOrderAndReadBack)
{
    TemplateFile t;
    {
        const auto map = EmptiedNameIdMap(t);
        EXPECT_EQ(map->get_entry_count(), 0u);
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(map->lookup_or_add_id_named_prop(kAddSetA, 0x8100 + k, true), 0x8000 + k);
        for (uint32_t k = 5; k < 10; ++k) {
            const pstsdk::named_prop p(pstsdk::ps_public_strings, DraveneStringUtilities::UTF8ToWide("Name" + std::to_string(k)));
            map->add(p);
            EXPECT_EQ(map->lookup(p), 0x8000 + k);
        }
        // A second add of either kind is a duplicate; the lookup-or-add finds the first.
        EXPECT_THROW(map->add(pstsdk::named_prop(kAddSetA, 0x8100)), pstsdk::duplicate_key<unsigned short>);
        EXPECT_EQ(map->lookup_or_add_id_named_prop(kAddSetA, 0x8100, true), 0x8000);
        EXPECT_THROW(map->lookup_or_add_id_named_prop(kAddSetA, 0x9999, false), pstsdk::key_not_found<pstsdk::named_prop>);
        // The first string entry begins the string stream; the second follows it.
        EXPECT_EQ(map->read_name_string(0), W("Name5"));
        EXPECT_EQ(map->read_name_string(4 + 10), W("Name6"));
    }
    t.CommitAndReopen();
    t.ExpectCheckClean();
    const auto map = t.file->get_name_id_map();
    ASSERT_EQ(map->get_entry_count(), 10u);
    EXPECT_EQ(map->named_prop_at(3), pstsdk::named_prop(kAddSetA, 0x8103));
    EXPECT_EQ(map->named_prop_at(9), pstsdk::named_prop(pstsdk::ps_public_strings, W("Name9")));
    EXPECT_EQ(map->lookup(pstsdk::named_prop(pstsdk::ps_public_strings, W("Name7"))), 0x8007);

    // pffexport names a message's named properties through the map.
    {
        const auto top = t.Root()->open_sub_folder(W("Top of Personal Folders"));
        const auto f = top->create_sub_folder(W("Named"), W("IPF.Note"));
        const auto m = f->create_message(W("IPM.Note"));
        WriteText(*m, (uint32_t(0x8006) << 16) | 0x001F, W("six"));
        const int32_t two = 2;
        m->write_prop((uint32_t(0x8002) << 16) | 0x0003, &two);
        m->save();
        f->save();
    }
    t.CommitAndReopen();
    if (!HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "pffexport is not installed";
    RunCommand("/usr/bin/pffexport -q -d -t " + Quoted(t.dir / "px") + " " + Quoted(t.path));
    const std::string values = ReadFile(t.dir / "px.export" / "Top of Personal Folders" / "Named" / "Message00001" / "ItemValues.txt");
    EXPECT_NE(values.find("Name6"), std::string::npos) << values;
    EXPECT_NE(values.find("0x00008102"), std::string::npos) << values;
}

TEST(NameIdMapAdd, NewPropertySetsAndStringsTakeTheNextIndices)
{
    TemplateFile t;
    const auto map = t.file->get_name_id_map();
    ASSERT_EQ(map->get_guid_count(), 1u);  // PSETID_Common, index 3
    const uint32_t first = map->get_entry_count();
    map->add(pstsdk::named_prop(kAddSetA, 1));
    EXPECT_EQ(map->guid_to_index(kAddSetA), 4u);
    map->add(pstsdk::named_prop(kAddSetB, 1));
    EXPECT_EQ(map->guid_to_index(kAddSetB), 5u);
    EXPECT_EQ(map->get_guid_count(), 3u);
    map->add(pstsdk::named_prop(kAddCommonSet, 0x8599));
    EXPECT_EQ(map->get_guid_count(), 3u);
    // Names differing only in case are two properties.
    map->add(pstsdk::named_prop(kAddSetB, W("Keywords")));
    map->add(pstsdk::named_prop(kAddSetB, W("keywords")));
    EXPECT_EQ(map->lookup(pstsdk::named_prop(kAddSetB, 1)), 0x8000 + first + 1);
    EXPECT_EQ(map->lookup(pstsdk::named_prop(kAddSetB, W("Keywords"))), 0x8000 + first + 3);
    EXPECT_EQ(map->lookup(pstsdk::named_prop(kAddSetB, W("keywords"))), 0x8000 + first + 4);
    // PS_MAPI ids below 0x8000 exist already.
    EXPECT_THROW(map->add(pstsdk::named_prop(pstsdk::ps_mapi, 0x0E07)), pstsdk::duplicate_key<unsigned short>);
    t.CommitAndReopen();
    t.ExpectCheckClean();
    const auto reread = t.file->get_name_id_map();
    EXPECT_EQ(reread->lookup(pstsdk::named_prop(kAddSetB, W("keywords"))), 0x8000 + first + 4);
    EXPECT_EQ(reread->named_prop_at(first + 2), pstsdk::named_prop(kAddCommonSet, 0x8599));
}

TEST(NameIdMapAdd, LimitsEmptyNamesAndDamagedMapsAreRefusedWithoutWriting)
{
    TemplateFile t;
    const auto map = t.file->get_name_id_map();
    const auto before = map->read_variable_value(pstsdk::tag_nameid_stream_entry);
    map->set_entry_count_for_testing(0x7FFF);
    EXPECT_THROW(map->add(pstsdk::named_prop(kAddSetA, 1)), pstsdk::named_prop_refused);
    EXPECT_THROW(map->lookup_or_add_id_named_prop(kAddSetA, 1, true), pstsdk::named_prop_refused);
    map->set_entry_count_for_testing(std::nullopt);
    EXPECT_THROW(map->add(pstsdk::named_prop(kAddSetA, W(""))), pstsdk::named_prop_refused);
    EXPECT_EQ(map->read_variable_value(pstsdk::tag_nameid_stream_entry), before);
    EXPECT_EQ(map->get_guid_count(), 1u);
    // A GUID index past 15 bits: a GUID stream of 0x7FFD GUIDs leaves none.
    map->write_variable_prop(pstsdk::tag_nameid_stream_guid, std::vector<uint8_t>(16 * 0x7FFD, 0xAB));
    EXPECT_THROW(map->add(pstsdk::named_prop(kAddSetA, 1)), pstsdk::named_prop_refused);
    EXPECT_EQ(map->read_variable_value(pstsdk::tag_nameid_stream_entry), before);

    // A map whose bucket count is 0 is read by scanning and never added to.
    PstBuilder::StoreOptions options;
    options.nameIdBucketCount = 0;
    const auto path = PstBuilder::WriteBytes(t.dir / "damaged.pst", PstBuilder::BuildStore(options, {}));
    pstsdk::pst damaged(pstsdk::open_db_file(SystemPath(path), false));
    const auto damagedMap = damaged.get_name_id_map();
    ASSERT_TRUE(damagedMap->is_damaged());
    EXPECT_THROW(damagedMap->add(pstsdk::named_prop(kAddSetA, 1)), pstsdk::named_prop_refused);
}

// The map keeps the answers of its lookups: every change to its bag, by add or by a direct write,
// makes it look again.
TEST(NameIdMapAdd, KeptAnswersFollowEveryChangeOfTheMap)
{
    TemplateFile t;
    const auto map = t.file->get_name_id_map();
    const pstsdk::named_prop a(kAddSetA, 0x8123);
    const pstsdk::named_prop name(pstsdk::ps_public_strings, W("Kept"));
    EXPECT_FALSE(map->exists(a));
    EXPECT_FALSE(map->find_named(name).has_value());
    map->add(a);
    map->add(name);
    const auto id = map->find_named(a);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(map->lookup(a), *id);
    EXPECT_EQ(map->lookup(name), *id + 1);

    // Taking the streams and buckets away directly: both names are gone at once.
    EmptiedNameIdMap(t);
    EXPECT_FALSE(map->exists(a));
    EXPECT_FALSE(map->find_named(name).has_value());
    EXPECT_EQ(map->lookup_or_add_string_named_prop(pstsdk::ps_public_strings, W("Kept"), true), 0x8000);
    t.CommitAndReopen();
    EXPECT_EQ(t.file->get_name_id_map()->lookup(name), 0x8000);
}

}  // namespace
}  // namespace name_id_map_add_test
