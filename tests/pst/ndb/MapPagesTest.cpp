// The pages that describe file space: new AMap pages and their pre-set bits, reservation and
// release on one page, the DList read (also damaged) and written, and map and B-tree pages
// written by the engine and read back by its read side.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pst/ndb/AllocationMap.h"
#include "pst/ndb/AllocationPages.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/Exceptions.h"
#include "pst/ndb/Page.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/Damage.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

pstsdk::shared_db_ptr OpenMapFile(const TempDir& dir, const Bytes& bytes, const char* name = "maps.pst")
{
    return pstsdk::open_db_file(SystemPath(WriteBytes(dir / name, bytes)), false);
}

Bytes MapTestFile(Variant variant)
{
    NdbOptions options;
    options.variant = variant;
    return SmallNdbFile(options);
}

constexpr uint64_t kSection = 0x3E000;

TEST(PstMapPages, NewAMapPagesMarkTheirOwnAndTheSectionsMapPages)
{
    struct Case {
        uint64_t position;
        std::vector<size_t> fullBytes;
        int64_t freeSlots;
    };
    const Case cases[] = {
        {0x4400, {0, 1}, 3952},                             // AMap and PMap page
        {0x4400 + kSection, {0}, 3960},                     // AMap page only
        {0x4400 + 8 * kSection, {0, 1}, 3952},              // every eighth section has a PMap page
        {0x4400 + 128 * kSection, {0, 1, 2}, 3944},         // and section 128 the first FMap page
    };
    TempDir dir;
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        const auto db = OpenMapFile(dir, MapTestFile(variant));
        for (const auto& c : cases) {
            const auto page = db->new_amap_page({c.position, c.position});
            EXPECT_EQ(page->free_slots(), c.freeSlots) << std::hex << c.position;
            for (size_t i = 0; i < 8; ++i) {
                const bool full = std::find(c.fullBytes.begin(), c.fullBytes.end(), i) != c.fullBytes.end();
                EXPECT_EQ(page->bitmap()[i], full ? 0xFF : 0x00) << std::hex << c.position << " byte " << i;
            }
        }
    }
    // Section 128's FMap page lies two pages behind its AMap page, at the first FMap position.
    EXPECT_EQ(0x4400 + 128 * kSection + 2 * 512, pstsdk::first_fmap_position);
}

TEST(PstMapPages, ReserveAndReleaseOnOnePage)
{
    TempDir dir;
    const auto db = OpenMapFile(dir, MapTestFile(Variant::Unicode));
    const uint64_t a = 0x4400 + kSection;
    auto page = db->new_amap_page({a, a});
    EXPECT_EQ(page->slot_count(0), 0u);
    EXPECT_EQ(page->slot_count(64), 1u);
    EXPECT_EQ(page->slot_count(65), 2u);

    // 65 bytes take two slots from slot 8 on; the next block follows them.
    EXPECT_EQ(page->allocate(65, false), a + 8 * 64);
    EXPECT_EQ(page->free_slots(), 3958);
    EXPECT_EQ(page->allocate(64, false), a + 10 * 64);
    // A page starts on the first wholly free bitmap byte.
    EXPECT_EQ(page->allocate(512, true), a + 2 * 512);

    // Freeing a range of which only half is in use changes nothing.
    const auto before = page->bitmap();
    try {
        page->free(a + 10 * 64, 128);
        FAIL() << "a half-free range was freed";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid location.");
    }
    EXPECT_EQ(page->bitmap(), before);
    page->free(a + 8 * 64, 65);
    EXPECT_FALSE(page->is_allocated(8));
    EXPECT_TRUE(page->is_allocated(10));

    // Range checks, before any bit changes.
    const std::pair<uint64_t, const char*> refused[] = {
        {a + 64, "invalid location address"},
        {a + 3967 * 64, "size crossing data section boundary"},
        {a + 2 * kSection, "location not corresponding to current page"},
    };
    for (const auto& [position, text] : refused) {
        try {
            page->free(position, 128);
            FAIL() << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
    // The start of the next section is the end of this one.
    EXPECT_EQ(page->slot_index(a + kSection), 3968u);
}

// A page without a run long enough answers at once from then on, until a release makes one:
// the remembered failure never hides space that is there.
TEST(PstMapPages, ARunNotFoundIsFoundAgainAfterARelease)
{
    TempDir dir;
    const auto db = OpenMapFile(dir, MapTestFile(Variant::Unicode));
    const uint64_t a = 0x4400 + kSection;
    auto page = db->new_amap_page({a, a});
    // Every free slot taken one by one, then every other one given back: 1-slot holes only.
    std::vector<uint64_t> taken;
    for (uint64_t p; (p = page->allocate(64, false)) != 0;)
        taken.push_back(p);
    for (size_t i = 0; i < taken.size(); i += 2)
        page->free(taken[i], 64);
    const int64_t holes = page->free_slots();
    ASSERT_GT(holes, 100);
    EXPECT_EQ(page->allocate(128, false), 0u);
    EXPECT_EQ(page->allocate(192, false), 0u);
    EXPECT_EQ(page->free_slots(), holes);
    // Smaller requests still find the holes.
    const uint64_t one = page->allocate(64, false);
    EXPECT_NE(one, 0u);
    page->free(one, 64);
    // A release next to a hole makes a run of two.
    page->free(taken[1], 64);
    EXPECT_EQ(page->allocate(128, false), taken[0]);
    EXPECT_EQ(page->allocate(128, false), 0u);
}

TEST(PstMapPages, APageRequestNeedsAWhollyFreeByte)
{
    TempDir dir;
    const auto db = OpenMapFile(dir, MapTestFile(Variant::Unicode));
    const uint64_t a = 0x4400 + kSection;
    auto page = db->new_amap_page({a, a});
    // One slot in use in every byte: no page fits, single blocks still do.
    for (uint64_t byte = 1; byte < 496; ++byte)
        page->mark_allocated(a + byte * 8 * 64, 64);
    EXPECT_EQ(page->allocate(512, true), 0u);
    EXPECT_EQ(page->allocate(64, false), a + 9 * 64);
}

// The room a page reports is exactly what allocate takes: the longest run, across byte edges
// and at the section's end, and whether a whole page fits.
TEST(PstMapPages, LongestFreeRunAndPageFitMatchWhatAllocateTakes)
{
    TempDir dir;
    const auto db = OpenMapFile(dir, MapTestFile(Variant::Unicode));
    const uint64_t a = 0x4400 + kSection;
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, uint64_t>> free;  // (first slot, count) given back
        uint32_t run;
        bool pageFits;
    };
    const std::vector<Case> cases = {
        {"full", {}, 0, false},
        {"one slot", {{100, 1}}, 1, false},
        {"across a byte edge", {{13, 6}}, 6, false},
        {"inside one byte", {{17, 3}, {40, 2}}, 3, false},
        {"an aligned byte", {{24, 8}}, 8, true},
        {"nine across two bytes", {{30, 9}}, 9, false},
        {"at the section's end", {{3950, 18}, {8, 4}}, 18, true},
        {"the longer of two", {{8, 30}, {1000, 31}}, 31, true},
        {"a free word before a full one", {{64, 64}, {8, 5}}, 64, true},
        {"whole free words", {{64, 200}, {3000, 150}}, 200, true},
        {"into a free word from a byte's end", {{60, 100}, {500, 99}}, 100, true},
        {"a free word between two partial bytes", {{2040, 3}, {2046, 70}}, 70, true},
    };
    for (const Case& c : cases) {
        auto page = db->new_amap_page({a, a});
        for (uint64_t p; (p = page->allocate(64, false)) != 0;) {
        }
        for (const auto& [first, count] : c.free)
            page->free(a + first * 64, count * 64);
        EXPECT_EQ(page->longest_free_run(), c.run) << c.name;
        EXPECT_EQ(page->page_fits(), c.pageFits) << c.name;
        // One slot more than the run does not fit; the run itself does.
        EXPECT_EQ(page->allocate((c.run + 1) * 64, false), 0u) << c.name;
        if (c.run > 0)
            EXPECT_NE(page->allocate(c.run * 64, false), 0u) << c.name;
        auto again = db->new_amap_page({a, a});
        for (uint64_t p; (p = again->allocate(64, false)) != 0;) {
        }
        for (const auto& [first, count] : c.free)
            again->free(a + first * 64, count * 64);
        EXPECT_EQ(again->allocate(512, true) != 0, c.pageFits) << c.name;
    }
}

// A block takes the first run of free slots long enough, slot by slot, whatever stretches of
// wholly free or wholly used bytes the search passes over on its way.
TEST(PstMapPages, ABlockTakesTheFirstRunLongEnoughAsASlotBySlotSearchFindsIt)
{
    TempDir dir;
    const auto db = OpenMapFile(dir, MapTestFile(Variant::Unicode));
    const uint64_t a = 0x4400 + kSection;
    constexpr uint64_t kSlots = 3968;
    std::mt19937 random(20261229);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto page = db->new_amap_page({a, a});
        for (uint64_t p; (p = page->allocate(64, false)) != 0;) {
        }
        // Holes of every length from one slot to a few hundred, at any offset in their byte.
        for (int hole = 0; hole < 30; ++hole) {
            const uint64_t first = 8 + random() % (kSlots - 8);
            const uint64_t count = std::min<uint64_t>(kSlots - first, 1 + random() % (round % 2 ? 300 : 20));
            for (uint64_t s = first; s < first + count; ++s)
                if (page->is_allocated(s))
                    page->free(a + s * 64, 64);
        }
        for (uint64_t needed : {1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 128, 129, 200}) {
            std::vector<bool> before(kSlots);
            for (uint64_t s = 0; s < kSlots; ++s)
                before[s] = page->is_allocated(s);
            uint64_t expected = 0;
            for (uint64_t s = 8, run = 0; s < kSlots; ++s) {
                run = before[s] ? 0 : run + 1;
                if (run == needed) {
                    expected = s + 1 - needed;
                    break;
                }
            }
            const uint64_t got = page->allocate(needed * 64, false);
            ASSERT_EQ(got, expected == 0 ? 0 : a + expected * 64) << needed;
            for (uint64_t s = 0; s < kSlots; ++s) {
                const bool taken = expected != 0 && s >= expected && s < expected + needed;
                ASSERT_EQ(page->is_allocated(s), before[s] || taken) << needed << " slot " << s;
            }
        }
    }
}

// The DList of a file: its entries, its current page and what damage of it becomes.
Bytes WithDList(Variant variant, uint8_t count, uint32_t current, const std::vector<uint32_t>& entries)
{
    Bytes bytes = MapTestFile(variant);
    uint8_t* p = bytes.data() + 0x4200;
    std::fill(p + 8, p + 496, 0);
    p[1] = count;
    for (int i = 0; i < 4; ++i)
        p[4 + i] = uint8_t(current >> (8 * i));
    for (size_t e = 0; e < entries.size() && 8 + 4 * e + 4 <= 496; ++e)
        for (int i = 0; i < 4; ++i)
            p[8 + 4 * e + i] = uint8_t(entries[e] >> (8 * i));
    FixPageTrailer(bytes, variant, 0x4200);
    return bytes;
}

TEST(PstMapPages, DListReadWithAndWithoutEntriesAndClampedWhenDamaged)
{
    TempDir dir;
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        // The builder's own DList: one section with its free slots.
        {
            const auto db = OpenMapFile(dir, MapTestFile(variant));
            const auto dlist = db->load_dlist_page();
            EXPECT_EQ(dlist->entry_count(), 1u);
            EXPECT_EQ(dlist->current_page(), 0u);
        }
        // No entries: the current page stays as read.
        {
            const auto db = OpenMapFile(dir, WithDList(variant, 0, 0, {}));
            EXPECT_EQ(db->load_dlist_page()->current_page(), 0u);
        }
        // A count of 255 reads only the entries inside the data area; entries and a current page
        // naming pages the file does not have are dropped.
        {
            std::vector<uint32_t> entries(130, (12u << 20) | 5u);
            entries[0] = (100u << 20) | 0u;
            const auto db = OpenMapFile(dir, WithDList(variant, 255, 7, entries));
            const auto dlist = db->load_dlist_page();
            EXPECT_EQ(dlist->entry_count(), 1u) << VariantName(variant);
            EXPECT_EQ(dlist->current_page(), 0u);
        }
        {
            const auto db = OpenMapFile(dir, WithDList(variant, 0, 9, {}));
            EXPECT_EQ(db->load_dlist_page()->current_page(), 0u);
        }
    }
}

TEST(PstMapPages, DListEntriesCarryPageAndFreeSlots)
{
    TempDir dir;
    const auto db = OpenMapFile(dir, MapTestFile(Variant::Unicode));
    auto dlist = db->new_dlist_page();
    EXPECT_EQ(dlist->current_page(), 0u);
    dlist->set_free_slots(5, 12);
    dlist->set_free_slots(3, 40);
    dlist->set_free_slots(4, 40);
    // The most free slots; among equal counts the one entered last.
    EXPECT_EQ(dlist->current_page(), 4u);
    dlist->set_free_slots(4, 1);
    EXPECT_EQ(dlist->current_page(), 3u);
    EXPECT_EQ(dlist->pages_with_at_least(12), (std::vector<uint32_t>{5, 3}));

    // The room entered with a count: the first listed page in the same order whose run takes
    // the request, or whose free page does.
    dlist->set_free_slots(6, 50, 2, false);
    dlist->set_free_slots(7, 60, 12, true);
    EXPECT_EQ(dlist->first_with_room(12, false), std::optional<uint32_t>(5)) << "counts alone: the fewest first";
    dlist->set_room(5, 11, false);
    EXPECT_EQ(dlist->first_with_room(12, false), std::optional<uint32_t>(3));
    dlist->set_room(3, 4, false);
    EXPECT_EQ(dlist->first_with_room(12, false), std::optional<uint32_t>(7));
    EXPECT_EQ(dlist->first_with_room(13, false), std::nullopt);
    EXPECT_EQ(dlist->first_with_room(3, false), std::optional<uint32_t>(5));
    EXPECT_EQ(dlist->first_with_room(8, true), std::optional<uint32_t>(7));
    // A run is never taken as larger than the count the page is listed with.
    dlist->set_free_slots(8, 20, 400, true);
    EXPECT_EQ(dlist->first_with_room(21, false), std::nullopt);
    EXPECT_TRUE(dlist->lists_at_least(8, 20));
    EXPECT_FALSE(dlist->lists_at_least(8, 21));
    EXPECT_FALSE(dlist->lists_at_least(9, 0));
    // Entered again, a page takes its place behind the pages of its count.
    dlist->set_free_slots(3, 60, 30, true);
    EXPECT_EQ(dlist->first_with_room(12, false), std::optional<uint32_t>(8));
    dlist->set_room(8, 0, false);
    EXPECT_EQ(dlist->first_with_room(12, false), std::optional<uint32_t>(7));
}

TEST(PstMapPages, WrittenMapPagesReadBack)
{
    TempDir dir;
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        const auto db = OpenMapFile(dir, MapTestFile(variant));
        auto amap = db->load_amap_page({0x4400, 0x4400});
        const uint64_t block = amap->allocate(200, false);
        ASSERT_NE(block, 0u);
        db->write_amap_page(amap);
        const auto again = db->load_amap_page({0x4400, 0x4400});
        EXPECT_EQ(again->bitmap(), amap->bitmap()) << VariantName(variant);
        EXPECT_EQ(again->free_slots(), amap->free_slots());

        // A DList of more pages than its layout holds keeps those with the most free slots.
        auto dlist = db->new_dlist_page();
        for (uint32_t n = 0; n < 130; ++n)
            dlist->set_free_slots(n, 100 + n);
        db->write_dlist_page(dlist);
        Bytes page(512);
        db->read_bytes_at(page, 0x4200);
        EXPECT_EQ(page[1], pstsdk::dlist_max_written_entries);
        const uint32_t first = uint32_t(page[8]) | uint32_t(page[9]) << 8 | uint32_t(page[10]) << 16 |
                               uint32_t(page[11]) << 24;
        EXPECT_EQ(first, (229u << 20) | 129u);
        // Nothing written past the entries the layout holds.
        for (size_t i = 8 + 4 * pstsdk::dlist_max_written_entries; i < 496; ++i)
            ASSERT_EQ(page[i], 0) << i;
        // The DList reads back (its entries name page 0 only, the others are past the file's end).
        EXPECT_NO_THROW(db->load_dlist_page());
    }
}

TEST(PstMapPages, PageWritesAreCheckedForPlaceAndSize)
{
    TempDir dir;
    const auto bytes = MapTestFile(Variant::Unicode);
    const auto db = OpenMapFile(dir, bytes);
    auto impl = std::dynamic_pointer_cast<pstsdk::database_impl<unsigned long long>>(db);
    const uint64_t eof = db->allocation_root().ibFileEof;
    const std::vector<uint8_t> page(512, 0);
    const std::pair<uint64_t, const char*> refused[] = {
        {eof - 511, "nonsensical page location; past eof"},
        {0x4410, "nonsensical page location; not sector aligned"},
    };
    for (const auto& [address, text] : refused) {
        try {
            impl->write_page_bytes({address, address}, page);
            FAIL() << text;
        } catch (const pstsdk::unexpected_page& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
    EXPECT_THROW(impl->write_page_bytes({0x4400, 0x4400}, std::vector<uint8_t>(511)), pstsdk::unexpected_page);
    EXPECT_EQ(impl->write_page_bytes({eof - 512, eof - 512}, page), 512u);
}

}  // namespace
