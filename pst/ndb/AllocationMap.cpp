#include "pst/ndb/AllocationMap.h"

#include <algorithm>
#include <stdexcept>

#include "pst/ndb/BTreeWalk.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/DiskLayout.h"
#include "pst/ndb/Exceptions.h"
#include "pst/ndb/Page.h"

namespace pstsdk {

namespace {

constexpr size_t kZeroBufferSize = 8192;
// Map pages kept in memory before they are written and dropped, during writes and rebuilds.
constexpr size_t kMapPageFlushCount = 1000;

}  // namespace

allocation_map::allocation_map(const shared_db_ptr& db, const allocation_constants& constants)
    : m_zero(kZeroBufferSize, 0), m_db(db), m_constants(constants), m_root(db->allocation_root())
{
    // The last AMap page and the end of the file size every loop over the sections and map
    // pages: the page lies on the section grid inside the file, and the file ends inside its
    // section.
    if (m_root.ibAMapLast < first_amap_position || (m_root.ibAMapLast - first_amap_position) % m_constants.section_size != 0 ||
        !fits_before(m_root.ibAMapLast, m_constants.page_size, m_root.ibFileEof) ||
        m_root.ibFileEof - m_root.ibAMapLast > m_constants.section_size)
        throw database_corrupt("allocation map last page out of place");
    m_page_count = (m_root.ibAMapLast - first_amap_position) / m_constants.section_size + 1;
    m_valid = m_root.fAMapValid == 2;
    try {
        m_dlist = db->load_dlist_page();
    } catch (const database_corrupt&) {
        // The DList is only a hint of where room is; a damaged one is started afresh.
        m_dlist = db->new_dlist_page();
    }
    for (uint64_t n = 0; n < m_page_count; ++n) {
        const auto page = cached_or_loaded(db, n);
        // The DList read from the file says how many slots are free, not how they lie.
        m_dlist->set_room(uint32_t(n), page->longest_free_run(), page->page_fits());
    }
}

shared_db_ptr allocation_map::lock_db() const
{
    return shared_db_ptr(m_db);
}

std::shared_ptr<amap_page> allocation_map::cached_or_loaded(const shared_db_ptr& db, uint64_t pageNumber)
{
    if (const auto found = m_index.find(pageNumber); found != m_index.end())
        return m_cache[found->second];
    const uint64_t position = m_constants.amap_position(pageNumber);
    std::shared_ptr<amap_page> page;
    try {
        page = db->load_amap_page({position, position});
    } catch (const database_corrupt&) {
        // A damaged AMap page says nothing reliable: the maps are rebuilt before any allocation.
        m_valid = false;
        page = db->new_amap_page({position, position});
    }
    m_index[pageNumber] = m_cache.size();
    m_cache.push_back(page);
    return page;
}

size_t allocation_map::amap_page_index(uint64_t pageNumber)
{
    // Asked for at every allocation and release.
    if (const auto found = m_index.find(pageNumber); found != m_index.end())
        return found->second;
    if (pageNumber >= m_page_count)
        throw unexpected_page("nonsensical page location; past eof");
    cached_or_loaded(lock_db(), pageNumber);
    return m_index.at(pageNumber);
}

void allocation_map::adjust_free_space(uint64_t size, bool freed)
{
    const uint64_t rounded = m_constants.round_to_unit(size);
    if (freed)
        m_root.cbAMapFree += rounded;
    else
        m_root.cbAMapFree -= std::min(rounded, m_root.cbAMapFree);
}

uint64_t allocation_map::allocate(uint64_t size, bool isPage)
{
    const shared_db_ptr db = lock_db();
    if (m_constants.section_size - m_constants.page_size < size)
        throw std::invalid_argument("size crossing data section boundary");
    rebuild_if_invalid();
    const uint64_t slots = isPage ? 8 : std::max<uint64_t>(1, (size + m_constants.unit - 1) / m_constants.unit);
    // The listed pages that might hold the request, fewest free slots first, then the current
    // page: the index names the first whose room takes it. A page whose room was entered too
    // large (a DList read from the file) is corrected when it fails and the search goes on; page
    // numbers past the last section name no page and are passed over.
    while (const std::optional<uint32_t> n = m_dlist->first_with_room(uint32_t(slots), isPage)) {
        if (*n >= m_page_count) {
            m_dlist->set_room(*n, 0, false);
            continue;
        }
        if (const uint64_t position = allocate_in(*n, size, slots, isPage); position != 0)
            return position;
    }
    const uint32_t current = m_dlist->current_page();
    if (current < m_page_count && !m_dlist->lists_at_least(current, uint32_t(slots)))
        if (const uint64_t position = allocate_in(current, size, slots, isPage); position != 0)
            return position;
    uint64_t position = 0;
    while (position == 0)
        grow(size, isPage, position);
    return position;
}

uint64_t allocation_map::allocate_in(uint32_t pageNumber, uint64_t size, uint64_t slots, bool isPage)
{
    const auto& page = m_cache[amap_page_index(pageNumber)];
    const uint64_t position = page->allocate(size, isPage);
    if (position == 0) {
        // The page is never named again for a request of this size until it changes.
        const uint32_t run = isPage ? page->longest_free_run() : std::min<uint32_t>(page->longest_free_run(), uint32_t(slots - 1));
        m_dlist->set_room(pageNumber, run, !isPage && page->page_fits());
        return 0;
    }
    enter_in_dlist(pageNumber, *page);
    adjust_free_space(size, false);
    return position;
}

void allocation_map::enter_in_dlist(uint64_t pageNumber, const amap_page& page)
{
    m_dlist->set_free_slots(uint32_t(pageNumber), uint32_t(page.free_slots()), page.longest_free_run(), page.page_fits());
}

void allocation_map::mark_invalid_on_disk(const shared_db_ptr& db)
{
    if (m_invalid_on_disk)
        return;
    // Before the first change of the maps reaches the disk: a crash from here on leads to a
    // rebuild, never to trusting maps that no longer match the file.
    allocation_root_info onDisk = m_root;
    onDisk.fAMapValid = 0;
    db->update_allocation_root(onDisk);
    m_invalid_on_disk = true;
}

void allocation_map::grow(uint64_t size, bool isPage, uint64_t& position)
{
    const shared_db_ptr db = lock_db();
    const uint64_t S = m_constants.section_size;
    mark_invalid_on_disk(db);
    const uint64_t h = m_constants.amap_position(m_page_count);
    auto page = db->new_amap_page({h, h});
    const uint64_t pageNumber = m_page_count;
    m_index[pageNumber] = m_cache.size();
    m_cache.push_back(page);
    ++m_page_count;
    m_root.cbAMapFree += S - m_constants.page_size;
    add_map_pages(db, h);
    position = page->allocate(size, isPage);
    enter_in_dlist(pageNumber, *page);
    m_root.ibAMapLast = h;
    m_root.ibFileEof = std::max(m_root.ibFileEof, h + S);
    if (position != 0)
        adjust_free_space(size, false);
    // One write at the section's end extends the file: the space before it reads as zeros
    // without being written, which would double the bytes a growing file writes. Nothing reads
    // space that no page or block was written to.
    db->write_bytes_at(m_zero, h + S - m_zero.size());
    // The disk's header keeps its old end of file until the commit's switch names the new
    // sections: what it names is all committed data, and the maps are marked invalid, so a crash
    // rebuilds them over those sections and the next growth writes over the tail past them.
    allocation_root_info staged = m_root;
    staged.fAMapValid = 0;
    db->stage_allocation_root(staged);
}

void allocation_map::add_map_pages(const shared_db_ptr& db, uint64_t a)
{
    const uint64_t P = m_constants.page_size;
    const section_map_pages pages = map_pages_of_section(m_constants, a);
    if (pages.pmap) {
        m_new_pmap_pages.push_back(std::make_shared<pmap_page>(db, block_reference{a + P, a + P}));
        m_root.cbAMapFree -= std::min(P, m_root.cbAMapFree);
    }
    uint64_t f = 2 * P;
    if (pages.fmap) {
        m_new_fmap_pages.push_back(std::make_shared<fmap_page>(db, block_reference{a + f, a + f}));
        m_root.cbAMapFree -= std::min(P, m_root.cbAMapFree);
        f += P;
    }
    if (pages.fpmap) {
        m_new_fpmap_pages.push_back(std::make_shared<fpmap_page>(db, block_reference{a + f, a + f}));
        m_root.cbAMapFree -= std::min(P, m_root.cbAMapFree);
    }
}

void allocation_map::free_range(uint64_t position, uint64_t size)
{
    if (position < first_amap_position)
        throw std::invalid_argument("invalid location address");
    const uint64_t section = m_constants.section_of(position);
    if (section >= m_page_count)
        throw unexpected_page("nonsensical page location; past eof");
    const auto& page = m_cache[amap_page_index(section)];
    page->free(position, size);
    enter_in_dlist(section, *page);
    adjust_free_space(size, true);
}

void allocation_map::write_pages(bool markValid)
{
    const shared_db_ptr db = lock_db();
    m_root.fAMapValid = 0;
    db->update_allocation_root(m_root);
    m_invalid_on_disk = true;
    // A page as the file holds it is not written again: a growing file's commit wrote every page
    // it had used since the cache was last emptied, up to a thousand scattered pages, for the few
    // it changed.
    for (const auto& page : m_cache)
        if (page->changed()) {
            db->write_amap_page(page);
            page->mark_written();
        }
    if (m_cache.size() >= kMapPageFlushCount) {
        m_cache.clear();
        m_index.clear();
    }
    for (const auto& page : m_new_pmap_pages)
        db->write_pmap_page(page);
    m_new_pmap_pages.clear();
    for (const auto& page : m_new_fmap_pages)
        db->write_fmap_page(page);
    m_new_fmap_pages.clear();
    for (const auto& page : m_new_fpmap_pages)
        db->write_fpmap_page(page);
    m_new_fpmap_pages.clear();
    db->write_dlist_page(m_dlist);
    if (markValid) {
        // The pages are on the disk before the header vouches for them: a disk that reorders one
        // stretch of writes could otherwise keep the flag and lose pages. The flag itself may be
        // lost; the maps are then rebuilt.
        db->sync_writes();
        m_root.fAMapValid = 2;
        db->update_allocation_root(m_root);
        m_invalid_on_disk = false;
    }
}

std::vector<std::pair<uint64_t, uint64_t>> allocation_map::free_ranges()
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (uint64_t n = 0; n < m_page_count; ++n) {
        const auto page = amap_page_at(n);
        const uint64_t start = m_constants.amap_position(n);
        for (uint64_t slot = 0; slot < slots_per_section; ++slot) {
            if (page->is_allocated(slot))
                continue;
            const uint64_t at = start + slot * m_constants.unit;
            if (!ranges.empty() && ranges.back().first + ranges.back().second == at)
                ranges.back().second += m_constants.unit;
            else
                ranges.push_back({at, m_constants.unit});
        }
    }
    return ranges;
}

// --- Rebuild from the two B-trees ---

void allocation_map::rebuild_if_invalid()
{
    if (!m_valid)
        rebuild();
}

void allocation_map::collect_ranges(const std::shared_ptr<nbt_page>& nbt, const std::shared_ptr<bbt_page>& bbt,
                                    range_map& ranges)
{
    // One walk per tree, each page read once: pages that name one child from many entries would
    // otherwise be read again for every path to them. Such a file is damaged and the walk says so.
    const shared_db_ptr db = lock_db();
    const auto addPage = [&](const page& p) {
        if (p.get_address() != 0)
            ranges.emplace(p.get_address(), m_constants.page_size);
    };
    for_each_node_page(nbt, addPage, [](const NBTLEAFENTRY_INFO&) {});
    for_each_block_page(bbt, addPage, [&](const BBTLEAFENTRY_INFO& info) {
        if (info.ref.address != 0)
            ranges.emplace(info.ref.address, db->disk_block_size(info.stored_size));
    });
}

void allocation_map::rebuild()
{
    const shared_db_ptr db = lock_db();
    m_root.cbAMapFree = 0;
    m_root.cbPMapFree = 0;
    m_cache.clear();
    m_index.clear();
    m_new_pmap_pages.clear();
    m_new_fmap_pages.clear();
    m_new_fpmap_pages.clear();
    range_map ranges;
    const auto nbt = db->nbt_root_page();
    const auto bbt = db->bbt_root_page();
    collect_ranges(nbt, bbt, ranges);
    // Trees changed in memory are not yet the file's: until the header names them, every page
    // and block of the stored trees stays in use, so nothing allocated after the rebuild can
    // overwrite them.
    if (nbt->is_modified() || bbt->is_modified()) {
        const database_summary stored = summarize_database(db);
        collect_ranges(db->load_nbt_page(stored.nbt_root), db->load_bbt_page(stored.bbt_root), ranges);
    }
    rebuild_amap_pages(db, ranges);
    rebuild_map_pages(db);
    write_pages(true);
    m_valid = true;
}

void allocation_map::rebuild_amap_pages(const shared_db_ptr& db, const range_map& ranges)
{
    auto range = ranges.begin();
    // Ranges in front of the first section belong to no AMap page and are passed over, so they
    // never hold back the marking of the sections behind them.
    while (range != ranges.end() && range->first < first_amap_position)
        ++range;
    for (uint64_t i = 0; i < m_page_count; ++i) {
        const uint64_t position = m_constants.amap_position(i);
        auto page = db->new_amap_page({position, position});
        m_index[i] = m_cache.size();
        m_cache.push_back(page);
        m_root.ibAMapLast = position;
        for (; range != ranges.end() && m_constants.section_of(range->first) <= i; ++range) {
            if (m_constants.section_of(range->first) < i)
                continue;
            try {
                page->mark_allocated(range->first, range->second);
            } catch (const std::invalid_argument&) {
                throw database_corrupt("b-tree entry overlaps the allocation maps");
            }
        }
        enter_in_dlist(i, *page);
        m_root.cbAMapFree += uint64_t(page->free_slots()) * m_constants.unit;
        if (m_index.size() >= kMapPageFlushCount)
            write_pages(false);
    }
}

void allocation_map::rebuild_map_pages(const shared_db_ptr& db)
{
    const uint64_t eof = m_root.ibFileEof;
    for (uint64_t at = first_pmap_position; at < eof; at += m_constants.pmap_interval) {
        m_new_pmap_pages.push_back(std::make_shared<pmap_page>(db, block_reference{at, at}));
        if (m_new_pmap_pages.size() >= kMapPageFlushCount)
            write_pages(false);
    }
    for (uint64_t at = first_fmap_position; at < eof; at += m_constants.fmap_interval) {
        m_new_fmap_pages.push_back(std::make_shared<fmap_page>(db, block_reference{at, at}));
        if (m_new_fmap_pages.size() >= kMapPageFlushCount)
            write_pages(false);
    }
    for (uint64_t at = m_constants.first_fpmap; at < eof; at += m_constants.fpmap_interval)
        m_new_fpmap_pages.push_back(std::make_shared<fpmap_page>(db, block_reference{at, at}));
}

}  // namespace pstsdk
