#include "pst/ndb/AllocationPages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "pst/ndb/DiskLayout.h"

namespace pstsdk {

allocation_constants ansi_allocation_constants()
{
    allocation_constants c;
    c.data_area = 500;
    c.map_content_offset = 4;
    return c;
}

allocation_constants unicode_allocation_constants()
{
    return allocation_constants{};
}

allocation_constants ost2013_allocation_constants()
{
    allocation_constants c;
    c.page_size = 4096;
    c.unit = 512;
    c.section_size = 0x1F0000;
    c.pmap_interval = 0xF80000;
    c.fmap_interval = 0x3C100000;
    c.first_fpmap = 0x7C004800;
    c.fpmap_interval = 0x7820000000;
    c.data_area = 4072;
    c.amap_read_bytes = 4072;
    return c;
}

section_map_pages map_pages_of_section(const allocation_constants& c, uint64_t a)
{
    section_map_pages pages;
    pages.pmap = (a - first_amap_position) % c.pmap_interval == 0;
    uint64_t f = 2 * c.page_size;
    if (a + f < first_fmap_position)
        return pages;
    if ((a + f - first_fmap_position) % c.fmap_interval == 0) {
        pages.fmap = true;
        f += c.page_size;
    }
    if (a + f < c.first_fpmap)
        return pages;
    pages.fpmap = (a + f - c.first_fpmap) % c.fpmap_interval == 0;
    return pages;
}

amap_page::amap_page(const shared_db_ptr& db, const block_reference& ref, const allocation_constants& c,
                     std::vector<uint8_t> bitmap)
    : page(db, ref.id, ref.address), m_constants(c), m_bitmap(std::move(bitmap))
{
    m_bitmap.resize(std::max<size_t>(m_bitmap.size(), amap_bitmap_bytes), 0);
    for (uint64_t slot = 0; slot < slots_per_section; ++slot)
        if (!is_allocated(slot))
            ++m_free_slots;
}

amap_page::amap_page(const shared_db_ptr& db, const block_reference& ref, const allocation_constants& c)
    : page(db, ref.id, ref.address), m_constants(c), m_bitmap(c.amap_read_bytes, 0), m_changed(true)
{
    m_free_slots = int64_t(slots_per_section);
    auto reserve = [&](size_t byte) {
        m_bitmap[byte] = 0xFF;
        m_free_slots -= 8;
    };
    reserve(0);
    const section_map_pages pages = map_pages_of_section(c, ref.address);
    size_t next = 1;
    if (pages.pmap)
        reserve(next++);
    else
        next = 2;  // the FMap page lies two pages behind the AMap page whether or not a PMap page is there
    if (pages.fmap)
        reserve(next++);
    if (pages.fpmap)
        reserve(pages.fmap ? 3 : 2);
}

bool amap_page::is_allocated(uint64_t slot) const
{
    return (m_bitmap[slot / 8] & (0x80 >> (slot % 8))) != 0;
}

void amap_page::set_slot(uint64_t slot)
{
    m_bitmap[slot / 8] |= uint8_t(0x80 >> (slot % 8));
    m_changed = true;
}

void amap_page::set_slots(uint64_t first, uint64_t count)
{
    m_changed = true;
    uint64_t slot = first;
    const uint64_t end = first + count;
    for (; slot < end && slot % 8 != 0; ++slot)
        set_slot(slot);
    if (const uint64_t whole = (end - slot) / 8; whole != 0) {
        std::memset(m_bitmap.data() + slot / 8, 0xFF, whole);
        slot += 8 * whole;
    }
    for (; slot < end; ++slot)
        set_slot(slot);
}

void amap_page::clear_slot(uint64_t slot)
{
    m_bitmap[slot / 8] &= uint8_t(~(0x80 >> (slot % 8)));
    m_changed = true;
}

uint64_t amap_page::slot_count(uint64_t size) const
{
    return size / m_constants.unit + (size % m_constants.unit != 0 ? 1 : 0);
}

uint64_t amap_page::slot_index(uint64_t position) const
{
    const uint64_t section = m_constants.section_of(position);
    const uint64_t start = m_constants.amap_position(section);
    if (position < first_amap_position || start != m_address)
        throw std::invalid_argument("location not corresponding to current page");
    return (position - start) / m_constants.unit;
}

std::pair<uint64_t, uint64_t> amap_page::checked_range(uint64_t position, uint64_t size) const
{
    const uint64_t first = slot_index(position);
    const uint64_t count = slot_count(size);
    if (first < 8)
        throw std::invalid_argument("invalid location address");
    if (first + count > slots_per_section)
        throw std::invalid_argument("size crossing data section boundary");
    return {first, count};
}

namespace {

// The longest run of clear bits inside each byte value.
const std::array<uint8_t, 256>& clear_runs_in_byte()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> runs{};
        for (unsigned value = 0; value < 256; ++value) {
            uint8_t run = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                run = (value >> bit & 1) != 0 ? 0 : uint8_t(run + 1);
                runs[value] = std::max(runs[value], run);
            }
        }
        return runs;
    }();
    return table;
}

}  // namespace

uint32_t amap_page::longest_free_run() const
{
    // Slot order runs from a byte's high bit to its low bit, so a run goes on from the low end
    // of one byte into the high end of the next.
    const auto& inside = clear_runs_in_byte();
    uint32_t longest = 0;
    uint32_t run = 0;
    // Every slot in front of the first-fit scan's start is in use: no run begins there.
    for (size_t i = std::max<size_t>(1, size_t(m_scan_from / 8)); i < amap_bitmap_bytes; ++i) {
        // Eight bytes all in use or all free at once: most of a growing file's pages are full.
        if (i % 8 == 0 && i + 8 <= amap_bitmap_bytes) {
            uint64_t word = 0;
            std::memcpy(&word, m_bitmap.data() + i, 8);
            if (word == UINT64_MAX || word == 0) {
                if (word == 0) {
                    run += 64;
                } else {
                    longest = std::max(longest, run);
                    run = 0;
                }
                i += 7;
                continue;
            }
        }
        const uint8_t byte = m_bitmap[i];
        if (byte == 0) {
            run += 8;
            continue;
        }
        longest = std::max({longest, run + uint32_t(std::countl_zero(byte)), uint32_t(inside[byte])});
        run = uint32_t(std::countr_zero(byte));
    }
    return std::max(longest, run);
}

bool amap_page::page_fits() const
{
    return std::memchr(m_bitmap.data() + 1, 0, amap_bitmap_bytes - 1) != nullptr;
}

uint64_t amap_page::allocate(uint64_t size, bool isPage)
{
    const uint64_t needed = slot_count(size);
    if (m_free_slots < int64_t(needed))
        return 0;
    if (isPage) {
        for (size_t i = 1; i < amap_bitmap_bytes; ++i) {
            if (m_bitmap[i] == 0) {
                m_bitmap[i] = 0xFF;
                m_changed = true;
                m_free_slots -= 8;
                return m_address + i * 8 * m_constants.unit;
            }
        }
        return 0;
    }
    if (needed == 0 || needed >= m_no_run_of)
        return 0;
    // First fit from slot 8; whole bytes in use or free are passed over at once (a block of a
    // growing file takes a hundred slots and more), and so is the part in front of the first
    // slot that can be free.
    uint64_t run = 0;
    bool allSetSoFar = true;
    for (uint64_t slot = std::max<uint64_t>(8, m_scan_from); slot < slots_per_section;) {
        if (slot % 8 == 0) {
            const uint8_t byte = m_bitmap[slot / 8];
            if (byte == 0xFF) {
                run = 0;
                slot += 8;
                continue;
            }
            if (byte == 0 && run + 8 < needed) {
                if (allSetSoFar) {
                    m_scan_from = slot;
                    allSetSoFar = false;
                }
                run += 8;
                slot += 8;
                continue;
            }
        }
        if (is_allocated(slot)) {
            run = 0;
        } else {
            if (allSetSoFar) {
                m_scan_from = slot;
                allSetSoFar = false;
            }
            if (++run == needed) {
                const uint64_t first = slot + 1 - needed;
                set_slots(first, needed);
                m_free_slots -= int64_t(needed);
                return m_address + first * m_constants.unit;
            }
        }
        ++slot;
    }
    m_no_run_of = needed;
    return 0;
}

void amap_page::free(uint64_t position, uint64_t size)
{
    const auto [first, count] = checked_range(position, size);
    for (uint64_t s = first; s < first + count; ++s)
        if (!is_allocated(s))
            throw std::invalid_argument("invalid location.");
    for (uint64_t s = first; s < first + count; ++s)
        clear_slot(s);
    m_free_slots += int64_t(count);
    m_scan_from = std::min(m_scan_from, first);
    m_no_run_of = UINT64_MAX;
}

void amap_page::mark_allocated(uint64_t position, uint64_t size)
{
    const auto [first, count] = checked_range(position, size);
    // Overlapping ranges are marked once, so the count keeps matching the clear bits.
    for (uint64_t s = first; s < first + count; ++s) {
        if (!is_allocated(s)) {
            set_slot(s);
            --m_free_slots;
        }
    }
}

const std::vector<uint8_t>& pmap_page::content()
{
    static const std::vector<uint8_t> bytes(amap_bitmap_bytes, 0xFF);
    return bytes;
}

const std::vector<uint8_t>& fmap_page::content()
{
    static const std::vector<uint8_t> bytes(amap_bitmap_bytes, 0x00);
    return bytes;
}

const std::vector<uint8_t>& fpmap_page::content()
{
    static const std::vector<uint8_t> bytes(amap_bitmap_bytes, 0xFF);
    return bytes;
}

dlist_page::dlist_page(const shared_db_ptr& db, uint8_t flags, uint32_t currentPage)
    : page(db, dlist_position, dlist_position), m_flags(flags), m_current_page(currentPage)
{
}

void dlist_page::set_free_slots(uint32_t pageNumber, uint32_t freeSlots)
{
    set_free_slots(pageNumber, freeSlots, freeSlots, true);
}

namespace {

// The rank of an entry: its count, then the order of entering (the multimap's order).
uint64_t entry_order(uint32_t freeSlots, uint64_t entered)
{
    return uint64_t(freeSlots) << 44 | (entered & ((uint64_t(1) << 44) - 1));
}

}  // namespace

void dlist_page::set_free_slots(uint32_t pageNumber, uint32_t freeSlots, uint32_t longestRun, bool pageFits)
{
    // A run never exceeds the count it is listed with, so a page is only found among those
    // listed with at least as many free slots as asked for.
    m_room.set(pageNumber, entry_order(freeSlots, m_entered++), std::min(longestRun, freeSlots), pageFits);
    // A multimap inserts behind the elements of an equal key, a moved node as a new value. The
    // page's node moves to its new count rather than being freed and made again.
    if (const auto found = m_index.find(pageNumber); found != m_index.end()) {
        auto node = m_entries.extract(found->second);
        node.key() = freeSlots;
        found->second = m_entries.insert(std::move(node));
    } else {
        m_index.emplace(pageNumber, m_entries.insert({freeSlots, pageNumber}));
    }
    m_current_page = std::prev(m_entries.end())->second;
}

std::vector<std::pair<uint32_t, uint32_t>> dlist_page::entries_descending() const
{
    return {m_entries.rbegin(), m_entries.rend()};
}

std::vector<uint32_t> dlist_page::pages_with_at_least(uint32_t freeSlots) const
{
    std::vector<uint32_t> pages;
    for (auto it = m_entries.lower_bound(freeSlots); it != m_entries.end(); ++it)
        pages.push_back(it->second);
    return pages;
}

void dlist_page::set_room(uint32_t pageNumber, uint32_t longestRun, bool pageFits)
{
    const auto found = m_index.find(pageNumber);
    if (found == m_index.end())
        return;
    m_room.set_room(pageNumber, std::min(longestRun, found->second->first), pageFits);
}

std::optional<uint32_t> dlist_page::first_with_room(uint32_t slots, bool isPage) const
{
    if (isPage)
        return m_room.first_with_page(entry_order(slots, 0));
    return m_room.first_with_run(slots);
}

bool dlist_page::lists_at_least(uint32_t pageNumber, uint32_t freeSlots) const
{
    const auto found = m_index.find(pageNumber);
    return found != m_index.end() && found->second->first >= freeSlots;
}

std::shared_ptr<dlist_page> parse_dlist_page(const shared_db_ptr& db, const uint8_t* area, size_t areaSize,
                                             uint64_t amapPageCount)
{
    const uint32_t current = uint32_t(read_le(area + 4, 4));
    auto dlist = std::make_shared<dlist_page>(db, area[0], current < amapPageCount ? current : 0);
    // Only the entries inside the data area are read, however many the count claims, and only
    // pages the file has: space is never reserved under a page number that names no section.
    const size_t count = std::min<size_t>(area[1], (areaSize - 8) / 4);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t entry = uint32_t(read_le(area + 8 + 4 * i, 4));
        const uint32_t pageNumber = entry & 0xFFFFF;
        if (pageNumber < amapPageCount)
            dlist->set_free_slots(pageNumber, entry >> 20);
    }
    return dlist;
}

}  // namespace pstsdk
