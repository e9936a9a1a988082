// The allocation map of a database being written: where space is found, growth by whole sections
// (read back by pffinfo), the header's valid flag around map writes, the release of unreferenced
// blocks, and the rebuild of maps that cannot be trusted.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "pst/ndb/AllocationMap.h"
#include "pst/ndb/AllocationPages.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/Exceptions.h"
#include "pst/ndb/Page.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/Damage.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

constexpr uint64_t kAllocSection = 0x3E000;

pstsdk::shared_db_ptr OpenAllocFile(const std::filesystem::path& path)
{
    return pstsdk::open_db_file(SystemPath(path), false);
}

size_t ValidFlagOffset(Variant variant)
{
    return variant == Variant::Ansi ? 200 : 248;
}

// Through the database's own file, whose writes may still be buffered.
uint8_t ValidFlagOnDisk(const pstsdk::shared_db_ptr& db, Variant variant)
{
    std::vector<uint8_t> header(ValidFlagOffset(variant) + 1);
    db->read_bytes_at(header, 0);
    return header.back();
}

Bytes ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A file of two sections: one node's data runs past the first.
Bytes TwoSectionFile(Variant variant, NdbManifest* manifest = nullptr)
{
    NdbOptions options;
    options.variant = variant;
    PstBuilder::NdbFileBuilder builder(options);
    PstBuilder::Node big;
    big.nid = 0x21;
    big.data = Bytes(300000, 0x5A);
    builder.AddNode(big);
    PstBuilder::Node small;
    small.nid = 0x122;
    small.parent = 0x122;
    small.data = Bytes(100, 1);
    builder.AddNode(small);
    return builder.Build(manifest);
}

TEST(PstAllocationMap, FindsRoomInTheSectionsBeforeGrowing)
{
    TempDir dir;
    NdbManifest manifest;
    const auto path = WriteBytes(dir / "room.pst", TwoSectionFile(Variant::Unicode, &manifest));
    const auto db = OpenAllocFile(path);
    auto map = db->allocation_map();
    ASSERT_EQ(map->amap_page_count(), 2u);
    const uint64_t eof = db->allocation_root().ibFileEof;

    // Section 0: every other slot free, more free slots than section 1 holds, but no two in a row.
    auto first = map->amap_page_at(0);
    auto second = map->amap_page_at(1);
    for (uint64_t slot = 8; slot < 3968; slot += 2)
        if (!first->is_allocated(slot))
            first->mark_allocated(0x4400 + slot * 64, 64);
    for (uint64_t slot = 9; slot < 3968; slot += 2)
        if (first->is_allocated(slot))
            first->free(0x4400 + slot * 64, 64);
    // Section 1: a run of four slots at its end, fewer free slots in all.
    for (uint64_t slot = 8; slot < 3968; ++slot)
        if (!second->is_allocated(slot))
            second->mark_allocated(0x4400 + kAllocSection + slot * 64, 64);
    second->free(0x4400 + kAllocSection + 3964 * 64, 256);
    map->dlist()->set_free_slots(0, uint32_t(first->free_slots()));
    map->dlist()->set_free_slots(1, uint32_t(second->free_slots()));
    ASSERT_EQ(map->dlist()->current_page(), 0u);

    // Two slots: section 0 is the current page but cannot hold them; section 1 can.
    EXPECT_EQ(map->allocate(128, false), 0x4400 + kAllocSection + 3964 * 64);
    EXPECT_EQ(db->allocation_root().ibFileEof, eof) << "the file did not grow";
    EXPECT_EQ(map->amap_page_count(), 2u);
    // Single slots still fit without growth.
    EXPECT_NE(map->allocate(64, false), 0u);
    EXPECT_NE(map->allocate(64, false), 0u);
    EXPECT_NE(map->allocate(64, false), 0u);
    EXPECT_EQ(map->amap_page_count(), 2u);
}

// Over many sections fragmented by random reservations and releases, each request lands in the
// page a walk of the DList would pick: the first listed with enough free slots, fewest first,
// whose longest free run takes the request.
TEST(PstAllocationMap, EachRequestGoesWhereAWalkOfTheDListWouldPutIt)
{
    TempDir dir;
    const auto path = WriteBytes(dir / "walk.pst", TwoSectionFile(Variant::Unicode, nullptr));
    const auto db = OpenAllocFile(path);
    auto map = db->allocation_map();
    uint32_t state = 12345;
    auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    std::vector<std::pair<uint64_t, uint64_t>> held;
    size_t checked = 0;
    for (int step = 0; step < 6000; ++step) {
        if (!held.empty() && next(3) == 0) {
            const size_t i = next(uint32_t(held.size()));
            map->free_range(held[i].first, held[i].second);
            held.erase(held.begin() + long(i));
            continue;
        }
        const uint64_t size = 64 * (1 + next(next(4) == 0 ? 130 : 12));
        const uint64_t slots = size / 64;
        std::optional<uint64_t> expected;
        for (uint32_t n : map->dlist()->pages_with_at_least(uint32_t(slots)))
            if (map->amap_page_at(n)->longest_free_run() >= slots) {
                expected = n;
                break;
            }
        const uint64_t position = map->allocate(size, false);
        ASSERT_NE(position, 0u);
        if (expected) {
            ASSERT_EQ(map->constants().section_of(position), *expected) << "step " << step;
            ++checked;
        }
        held.push_back({position, size});
    }
    EXPECT_GT(map->amap_page_count(), 4u);
    EXPECT_GT(checked, 3000u);
}

TEST(PstAllocationMap, RequestSizeIsCheckedAgainstTheSection)
{
    TempDir dir;
    const auto db = OpenAllocFile(WriteBytes(dir / "size.pst", SmallNdbFile({})));
    auto map = db->allocation_map();
    try {
        map->allocate(kAllocSection - 512 + 1, false);
        FAIL() << "a request larger than a section was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "size crossing data section boundary");
    }
    EXPECT_NE(map->allocate(kAllocSection - 512, false), 0u);
}

TEST(PstAllocationMap, GrowthAddsWholeSectionsThatPffinfoReads)
{
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        TempDir dir;
        StoreOptions options;
        options.ndb.variant = variant;
        options.ndb.crypt = Crypt::None;
        const auto path = WriteBytes(dir / "grow.pst", BuildStore(options, GenerateFolders(1, 2, 5)));
        const uint64_t section8 = 0x4400 + 8 * kAllocSection;
        pstsdk::allocation_root_info written;
        {
            const auto db = OpenAllocFile(path);
            auto map = db->allocation_map();
            const auto before = db->allocation_root();
            ASSERT_EQ(before.fAMapValid, 2);
            ASSERT_EQ(map->amap_page_count(), 1u);
            // Each request fills what a section with a PMap page has free, so each takes a new
            // section; the eighth is section 8, whose block starts behind its AMap and PMap pages.
            std::vector<uint64_t> positions;
            for (int i = 0; i < 8; ++i)
                positions.push_back(map->allocate(kAllocSection - 2 * 512, false));
            EXPECT_EQ(map->root().ibAMapLast, before.ibAMapLast + 8 * kAllocSection) << VariantName(variant);
            EXPECT_EQ(map->root().ibFileEof, before.ibFileEof + 8 * kAllocSection);
            EXPECT_EQ(positions.back(), section8 + 1024);
            // A whole section's room does not fit section 8: one more section.
            map->allocate(kAllocSection - 512, false);
            EXPECT_EQ(map->root().ibFileEof, before.ibFileEof + 9 * kAllocSection);
            EXPECT_EQ(map->amap_page_count(), 10u);
            // The maps on disk no longer match the file until they are written.
            EXPECT_EQ(ValidFlagOnDisk(db, variant), 0);
            map->write_pages(true);
            EXPECT_EQ(ValidFlagOnDisk(db, variant), 2);
            written = map->root();
        }
        EXPECT_EQ(std::filesystem::file_size(path), written.ibFileEof);
        const auto reopened = OpenAllocFile(path);
        EXPECT_EQ(reopened->allocation_root().ibAMapLast, written.ibAMapLast);
        EXPECT_EQ(reopened->allocation_root().cbAMapFree, written.cbAMapFree);
        const Bytes bytes = ReadFileBytes(path);
        const size_t ptype = variant == Variant::Ansi ? 500 : 496;
        EXPECT_EQ(bytes[section8 + 512 + ptype], 0x83) << "a PMap page in section 8";
        auto map = reopened->allocation_map();
        EXPECT_EQ(map->amap_page_count(), 10u);
        uint64_t freeBytes = 0;
        for (const auto& range : map->free_ranges())
            freeBytes += range.second;
        EXPECT_EQ(freeBytes, written.cbAMapFree);
        if (HaveTool("/usr/bin/pffinfo")) {
            const std::string ours = RunCommand(std::string(VELMOOR_PSTCAT) + " free " + Quoted(path)).output;
            std::string theirs = RunCommand("/usr/bin/pffinfo -a " + Quoted(path)).output;
            const size_t at = theirs.find("Unallocated page blocks:");
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(ours, theirs.substr(at));
        }
    }
}

TEST(PstAllocationMap, OstGrowthIsRefusedBeforeAnythingIsWritten)
{
    TempDir dir;
    NdbOptions options;
    options.variant = Variant::Ost2013;
    const auto path = WriteBytes(dir / "ost.ost", SmallNdbFile(options));
    const Bytes original = ReadFileBytes(path);
    const auto db = OpenAllocFile(path);
    auto map = db->allocation_map();
    try {
        for (int i = 0; i < 3; ++i)
            map->allocate(0x1F0000 - 4096, false);
        FAIL() << "an OST file grew";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "OST Writing NOT supported.");
    }
    EXPECT_EQ(ReadFileBytes(path), original);
}

TEST(PstAllocationMap, UnreferencedBlocksAreReleased)
{
    TempDir dir;
    NdbManifest manifest;
    const auto path = WriteBytes(dir / "release.pst", SmallNdbFile({}, &manifest));
    const auto db = OpenAllocFile(path);
    auto impl = std::dynamic_pointer_cast<pstsdk::database_impl<unsigned long long>>(db);
    auto map = db->allocation_map();
    const uint64_t freeBefore = map->root().cbAMapFree;

    // A stored block lowered to one reference is released; one lowered and raised again is not;
    // a block without an address only leaves the tree.
    const auto& released = manifest.blocks[0];
    const auto& kept = manifest.blocks[1];
    auto lower = [&](uint64_t bid, uint16_t refs) {
        auto info = db->find_block_entry(bid);
        info.ref_count = refs;
        db->apply_block_changes({pstsdk::block_change{2, bid, info}});
    };
    lower(released.bid, 1);
    lower(kept.bid, 1);
    lower(kept.bid, 2);
    pstsdk::BBTLEAFENTRY_INFO unplaced;
    unplaced.ref.id = db->allocate_block_id(false);
    unplaced.ref_count = 1;
    db->apply_block_changes({pstsdk::block_change{1, unplaced.ref.id, unplaced}});

    // The space is handed back only after the header names the tree without the block.
    std::vector<std::pair<uint64_t, uint64_t>> freed;
    impl->release_unreferenced_blocks(freed);
    EXPECT_FALSE(db->has_block(released.bid));
    EXPECT_TRUE(db->has_block(kept.bid));
    EXPECT_FALSE(db->has_block(unplaced.ref.id));
    const auto page = map->amap_page_at(0);
    EXPECT_EQ(map->root().cbAMapFree, freeBefore);
    EXPECT_TRUE(page->is_allocated(page->slot_index(released.address)));
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0], std::make_pair(uint64_t(released.address), uint64_t(db->disk_block_size(released.storedSize))));
    map->free_range(freed[0].first, freed[0].second);
    EXPECT_EQ(map->root().cbAMapFree, freeBefore + db->disk_block_size(released.storedSize));
    EXPECT_FALSE(page->is_allocated(page->slot_index(released.address)));
    EXPECT_TRUE(page->is_allocated(page->slot_index(kept.address)));
}

// Maps the header calls invalid, or whose AMap page is damaged, are rebuilt from the B-trees to
// exactly the builder's own AMap and PMap pages.
TEST(PstAllocationMap, InvalidOrDamagedMapsAreRebuiltFromTheTrees)
{
    enum class Damage { InvalidFlag, BrokenPage };
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        for (Damage damage : {Damage::InvalidFlag, Damage::BrokenPage}) {
            TempDir dir;
            NdbManifest manifest;
            NdbOptions options;
            options.variant = variant;
            options.freeGapEvery = 3;
            options.pageEntryLimit = 4;
            PstBuilder::NdbFileBuilder builder(options);
            for (uint32_t n = 1; n <= 30; ++n) {
                PstBuilder::Node node;
                node.nid = n * 32 + 4;
                node.data = Bytes(9000 + n * 100, uint8_t(n));
                builder.AddNode(node);
            }
            const Bytes original = builder.Build(&manifest);
            Bytes damaged = original;
            const size_t offset = variant == Variant::Ansi ? 4 : 0;
            // Bits nobody set, and bits of real blocks cleared.
            for (size_t i = 16; i < 200; ++i)
                damaged[0x4400 + offset + i] ^= 0x5A;
            if (damage == Damage::InvalidFlag) {
                FixPageTrailer(damaged, variant, 0x4400);
                SetHeaderField(damaged, variant, ValidFlagOffset(variant), 1, 0);
            }
            const auto path = WriteBytes(dir / "rebuild.pst", damaged);
            const auto db = OpenAllocFile(path);
            auto map = db->allocation_map();
            EXPECT_FALSE(map->valid());
            map->rebuild_if_invalid();
            EXPECT_TRUE(map->valid());
            EXPECT_EQ(ValidFlagOnDisk(db, variant), 2);
            EXPECT_EQ(map->root().cbAMapFree, manifest.amapFree);
            const Bytes rebuilt = ReadFileBytes(path);
            for (uint64_t s = 0; s < map->amap_page_count(); ++s) {
                const uint64_t amap = 0x4400 + s * kAllocSection;
                EXPECT_TRUE(std::equal(original.begin() + long(amap), original.begin() + long(amap + 512),
                                       rebuilt.begin() + long(amap)))
                    << VariantName(variant) << " AMap page of section " << s;
            }
            EXPECT_TRUE(std::equal(original.begin() + 0x4600, original.begin() + 0x4800, rebuilt.begin() + 0x4600))
                << "PMap page";
        }
    }
}

TEST(PstAllocationMap, ALastAMapPageOutOfPlaceIsDamage)
{
    TempDir dir;
    const uint64_t eof = 0x4400 + kAllocSection;
    const uint64_t places[] = {0x4200, 0x4400 + 64, eof, 0x4400 + 1000000 * kAllocSection};
    for (uint64_t place : places) {
        Bytes bytes = SmallNdbFile({});
        SetHeaderField(bytes, Variant::Unicode, 192, 8, place);  // ibAMapLast
        const auto db = OpenAllocFile(WriteBytes(dir / "last.pst", bytes));
        EXPECT_THROW(db->allocation_map(), pstsdk::database_corrupt) << std::hex << place;
    }
    // An end of file far past the last section would size the map pages of a rebuild.
    Bytes bytes = SmallNdbFile({});
    SetHeaderField(bytes, Variant::Unicode, 184, 8, uint64_t(1) << 40);  // ibFileEof
    const auto db = OpenAllocFile(WriteBytes(dir / "eof.pst", bytes));
    EXPECT_THROW(db->allocation_map(), pstsdk::database_corrupt);
}

TEST(PstAllocationMap, ARebuildOfADamagedTreeFailsAsCorrupt)
{
    TempDir dir;
    NdbManifest manifest;
    NdbOptions options;
    options.pageEntryLimit = 3;
    PstBuilder::NdbFileBuilder builder(options);
    for (uint32_t n = 1; n <= 20; ++n) {
        PstBuilder::Node node;
        node.nid = n * 32 + 4;
        node.data = Bytes(50, uint8_t(n));
        builder.AddNode(node);
    }
    Bytes bytes = builder.Build(&manifest);
    SetHeaderField(bytes, Variant::Unicode, ValidFlagOffset(Variant::Unicode), 1, 0);
    // A page that two entries name (SharedChild) would be walked once per path to it: a tree of
    // such pages is read exponentially often. Reached twice, it is damage.
    for (uint8_t type : {uint8_t(0x81), uint8_t(0x80)}) {
        for (PageDamage damage : {PageDamage::SelfReference, PageDamage::WrongChildLevel, PageDamage::KeysDescending,
                                  PageDamage::SharedChild}) {
            Bytes broken = bytes;
            const PageRecord* page = FindPage(manifest, type, 1);
            ASSERT_NE(page, nullptr);
            DamagePage(broken, Variant::Unicode, *page, damage);
            const auto db = OpenAllocFile(WriteBytes(dir / "tree.pst", broken));
            EXPECT_THROW(db->allocation_map()->rebuild_if_invalid(), pstsdk::database_corrupt)
                << int(type) << " " << int(damage);
        }
    }
}

}  // namespace
