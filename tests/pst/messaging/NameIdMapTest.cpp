// The named-property map of builder stores: numeric and string names in several property sets,
// two names with one CRC, the fixed sets, index bounds, a damaged bucket count and names past the
// string stream.
#include <gtest/gtest.h>

#include <unordered_map>

#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/ndb/Crc.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

const Bytes kCommon = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const Bytes kPublicStrings = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
const Bytes kAddress = {0x04, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const Bytes kOwn = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8};

// Only the pointer is passed on, so b has to hold the 16 bytes of a GUID, as each constant above
// and each Bytes(16, 0xEE) below does.
pstsdk::guid G(const Bytes& b)
{
    return pstsdk::guid::from_bytes(b.data());
}

// Two different ASCII names with the same CRC, found by a birthday search over random names (names
// that differ in a few digits only never collide: the CRC is linear in the bytes).
std::pair<std::string, std::string> CollidingNames()
{
    // Maps a CRC to the first name that gave it. emplace leaves an existing entry alone, so the
    // older name of a pair is still there to be returned.
    std::unordered_map<uint32_t, std::string> seen;
    // The fixed start value makes each run find the same pair.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (;;) {
        std::string name(8, 'a');
        uint8_t wide[16] = {};
        for (size_t i = 0; i < name.size(); ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // The top five bits give 0 to 31, hence characters 65 ('A') to 96, all ASCII. The low
            // bits of a generator of this kind repeat after short periods, so they would make poor
            // names.
            name[i] = char('A' + (state >> 59));
            // Each character takes two bytes, the second staying 0: the CRC is over the UTF-16LE
            // form of the name, and the collision holds for that form.
            wide[2 * i] = uint8_t(name[i]);
        }
        const auto [it, fresh] = seen.emplace(PSTComputeCRC(wide, sizeof wide), name);
        // A name drawn a second time also finds its CRC taken, but it is no collision.
        if (!fresh && it->second != name)
            return {it->second, name};
    }
}

// Members are destroyed in reverse order, so the open file goes before the directory it lies in;
// keep dir first.
struct MapStore {
    TempDir dir;
    std::shared_ptr<pstsdk::pst> file;
    std::vector<NamedPropSpec> entries;  // as the builder numbers them: id 0x8000 + index

    explicit MapStore(uint32_t bucketCount)
    {
        const auto [first, second] = CollidingNames();
        StoreOptions options;
        options.nameIdBucketCount = bucketCount;
        options.namedProps = {
            {kAddress, false, 0x8083, ""},      {kPublicStrings, true, 0, "Keywords"},
            {kOwn, false, 7, ""},               {kOwn, true, 0, "Caf\xC3\xA9"},
            {kPublicStrings, true, 0, "keywords"}, {kPublicStrings, true, 0, first},
            {kPublicStrings, true, 0, second},
        };
        // The builder writes these two entries itself, ahead of options.namedProps, so they are
        // listed here to keep index and id in step: "Keywords" is entry 3 and has id 0x8003, and
        // the colliding names are 0x8007 and 0x8008.
        entries = {{kCommon, false, 0x8501, ""}, {kCommon, true, 0, "velmoor"}};
        entries.insert(entries.end(), options.namedProps.begin(), options.namedProps.end());
        const auto path = WriteBytes(dir / "names.pst", BuildStore(options, GenerateFolders(1, 1), nullptr));
        file = std::make_shared<pstsdk::pst>(SystemPath(path));
    }

    static pstsdk::named_prop Prop(const NamedPropSpec& e)
    {
        // The spec holds names in UTF-8 and the map compares wide strings, so a name such as
        // "Caf\xC3\xA9" has to be converted, not widened byte by byte.
        if (e.isString)
            return pstsdk::named_prop(G(e.guid), DraveneStringUtilities::UTF8ToWide(e.name));
        return pstsdk::named_prop(G(e.guid), e.number);
    }
};

class NameIdMapOfBucketCounts : public ::testing::TestWithParam<uint32_t> {};

TEST_P(NameIdMapOfBucketCounts, EveryEntryResolvesAndNothingElseDoes)
{
    MapStore store(GetParam());
    const auto map = store.file->get_name_id_map();
    EXPECT_EQ(map, store.file->get_name_id_map());
    // A bucket count of 0 must be reported as damage, yet all the lookups below have to succeed
    // with it just the same.
    EXPECT_EQ(map->is_damaged(), GetParam() == 0);
    ASSERT_EQ(map->get_entry_count(), store.entries.size());
    EXPECT_EQ(map->get_guid_count(), 3u);  // PSETID_Common, PSETID_Address, our own

    for (size_t k = 0; k < store.entries.size(); ++k) {
        const auto p = MapStore::Prop(store.entries[k]);
        // Catching the exception names the entry that is missing and lets the loop go on to the
        // others.
        try {
            // The colliding names must each give their own id, so a match on the CRC alone fails
            // here, as does one that ignores case ("Keywords" is 0x8003, "keywords" 0x8006).
            EXPECT_EQ(map->lookup(p), 0x8000 + k) << k;
        } catch (const pstsdk::key_not_found<pstsdk::named_prop>&) {
            ADD_FAILURE() << "entry " << k << " not found";
        }
        EXPECT_TRUE(map->exists(p));
        EXPECT_EQ(map->find_named(p), std::optional<uint16_t>(uint16_t(0x8000 + k))) << k;
        const auto back = map->named_prop_at(uint32_t(k));
        EXPECT_EQ(back, p) << k;
    }
    // The count used as an index is the first one past the end: 9 for ids 0x8000 to 0x8008.
    EXPECT_THROW(map->named_prop_at(uint32_t(store.entries.size())), std::runtime_error);

    // Absent names, other sets, other kinds, and case: none resolves.
    const std::vector<pstsdk::named_prop> absent = {
        {G(kAddress), 0x8084},
        {G(kPublicStrings), u"KEYWORDS"},
        {G(kOwn), u"7"},
        {G(kCommon), 0x8083},
        {pstsdk::ps_public_strings, 0x8083},
        {G(Bytes(16, 0xEE)), 1},
        {pstsdk::ps_mapi, 0x8016},
        {pstsdk::ps_mapi, u"Keywords"},
    };
    // Several of these differ from a real entry in one respect only: 0x8083 exists in kAddress but
    // not in kCommon, and kOwn has the number 7 but no string "7".
    for (const auto& p : absent) {
        EXPECT_THROW(map->lookup(p), pstsdk::key_not_found<pstsdk::named_prop>);
        EXPECT_FALSE(map->exists(p));
        EXPECT_EQ(map->find_named(p), std::nullopt);
    }
    // PS_MAPI ids below 0x8000 are plain property ids.
    EXPECT_EQ(map->lookup({pstsdk::ps_mapi, 0x0E07}), 0x0E07);
    EXPECT_TRUE(map->exists({pstsdk::ps_mapi, 0x0E07}));

    EXPECT_EQ(map->guid_to_index(pstsdk::ps_none), 0);
    EXPECT_EQ(map->guid_to_index(pstsdk::ps_mapi), 1);
    EXPECT_EQ(map->guid_to_index(pstsdk::ps_public_strings), 2);
    // Indexes 0 to 2 are the fixed sets and the store's own sets follow in order of first use:
    // kCommon 3, kAddress 4, kOwn 5. Index 6 is therefore the first invalid one.
    EXPECT_EQ(map->guid_to_index(G(kOwn)), 5);
    EXPECT_EQ(map->index_to_guid(5), G(kOwn));
    EXPECT_THROW(map->guid_to_index(G(Bytes(16, 0xEE))), pstsdk::key_not_found<pstsdk::guid>);
    EXPECT_EQ(map->find_guid_index(G(kOwn)), std::optional<uint16_t>(5));
    EXPECT_EQ(map->find_guid_index(G(Bytes(16, 0xEE))), std::nullopt);
    EXPECT_THROW(map->index_to_guid(6), std::runtime_error);
}

// With one bucket all the entries share it, so a lookup has to tell them apart by itself.
INSTANTIATE_TEST_SUITE_P(BucketCounts, NameIdMapOfBucketCounts, ::testing::Values(251u, 1u, 0u));

TEST(NameIdMap, NamesRunningPastTheStringStreamAreRefused)
{
    MapStore store(251);
    const auto map = store.file->get_name_id_map();
    EXPECT_EQ(map->read_name_string(0), u"velmoor");
    const uint64_t size = map->get_prop_size(pstsdk::tag_nameid_stream_string);
    // In turn: no room for a length, half a length, far outside, an offset that would wrap if 4
    // were added in 32 bits, and one inside the first string's length field. At offset 2 the four
    // bytes are the length's zero upper half and the 'v', which read as 0x00760000.
    for (uint64_t offset : {size, size - 2, size + 1000, uint64_t(0xFFFFFFFF), uint64_t(2)})
        EXPECT_THROW(map->read_name_string(uint32_t(offset)), pstsdk::database_corrupt) << offset;
}

TEST(NameIdMap, AnEntryNamingAnOffsetPastTheStringStreamIsRefusedAndTheOthersStillResolve)
{
    TempDir dir;
    StoreOptions options;
    // The last value of the first entry replaces the offset of its name. The builder's own two
    // entries come first, so "Broken" is index 2 and "Whole" index 3.
    options.namedProps = {{kPublicStrings, true, 0, "Broken", 0x7FFFFFF0}, {kPublicStrings, true, 0, "Whole"}};
    const auto path = WriteBytes(dir / "broken.pst", BuildStore(options, GenerateFolders(1, 1), nullptr));
    pstsdk::pst file(SystemPath(path));
    const auto map = file.get_name_id_map();
    EXPECT_THROW(map->named_prop_at(2), pstsdk::database_corrupt);
    // A search that meets the bad entry has to pass over it and answer false; only reading that
    // entry directly throws.
    EXPECT_FALSE(map->exists({pstsdk::ps_public_strings, u"Broken"}));
    EXPECT_EQ(map->lookup({pstsdk::ps_public_strings, u"Whole"}), 0x8003);
}

}  // namespace
