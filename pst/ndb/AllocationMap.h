// The free-space bookkeeping of a database being written: finds room for new blocks and pages in
// the AMap pages, grows the file by whole sections, takes back released blocks, writes the map
// pages, and rebuilds them from the two B-trees when they cannot be trusted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pst/ndb/AllocationPages.h"
#include "pst/ndb/DbContext.h"

namespace pstsdk {

class allocation_map {
public:
    // Reads the ROOT fields, the DList and every AMap page of the file.
    allocation_map(const shared_db_ptr& db, const allocation_constants& constants);

    // File position of newly reserved space of the size as stored on disk; grows the file when
    // no section has room. isPage asks for one page on a page boundary.
    uint64_t allocate(uint64_t size, bool isPage);
    // Gives back a range that allocate handed out (or that the B-tree lists).
    void free_range(uint64_t position, uint64_t size);
    void adjust_free_space(uint64_t size, bool freed);
    size_t amap_page_index(uint64_t pageNumber);

    // Writes the AMap pages, the new PMap, FMap and FPMap pages and the DList, the header saying
    // the maps are invalid meanwhile; markValid says so again at the end.
    void write_pages(bool markValid);

    // Says on disk that the maps are being changed (fAMapValid 0), once, before the first change
    // of a commit reaches the file; write_pages with markValid says they are valid again.
    void begin_changes() { mark_invalid_on_disk(lock_db()); }

    // False when the header said the maps are invalid or an AMap page could not be read.
    bool valid() const { return m_valid; }
    void rebuild_if_invalid();
    void rebuild();

    const allocation_root_info& root() const { return m_root; }
    uint64_t amap_page_count() const { return m_page_count; }
    const allocation_constants& constants() const { return m_constants; }
    std::shared_ptr<amap_page> amap_page_at(uint64_t pageNumber) { return m_cache[amap_page_index(pageNumber)]; }
    const std::shared_ptr<dlist_page>& dlist() const { return m_dlist; }
    // The clear AMap bits of every section as merged (position, length) ranges.
    std::vector<std::pair<uint64_t, uint64_t>> free_ranges();

private:
    shared_db_ptr lock_db() const;
    // Reserves the space in one section's page, or says 0 and notes the page's room when it
    // has none for the request.
    uint64_t allocate_in(uint32_t pageNumber, uint64_t size, uint64_t slots, bool isPage);
    void enter_in_dlist(uint64_t pageNumber, const amap_page& page);
    void grow(uint64_t size, bool isPage, uint64_t& position);
    void add_map_pages(const shared_db_ptr& db, uint64_t amapPosition);
    void mark_invalid_on_disk(const shared_db_ptr& db);
    std::shared_ptr<amap_page> cached_or_loaded(const shared_db_ptr& db, uint64_t pageNumber);

    using range_map = std::map<uint64_t, uint64_t>;
    // The space of every page of both trees and of every block the block tree names.
    void collect_ranges(const std::shared_ptr<nbt_page>& nbt, const std::shared_ptr<bbt_page>& bbt,
                        range_map& ranges);
    void rebuild_amap_pages(const shared_db_ptr& db, const range_map& ranges);
    void rebuild_map_pages(const shared_db_ptr& db);

    std::vector<uint8_t> m_zero;
    weak_db_ptr m_db;
    allocation_constants m_constants;
    std::vector<std::shared_ptr<amap_page>> m_cache;
    std::unordered_map<uint64_t, size_t> m_index;
    uint64_t m_page_count = 0;
    allocation_root_info m_root;
    std::shared_ptr<dlist_page> m_dlist;
    std::vector<std::shared_ptr<pmap_page>> m_new_pmap_pages;
    std::vector<std::shared_ptr<fmap_page>> m_new_fmap_pages;
    std::vector<std::shared_ptr<fpmap_page>> m_new_fpmap_pages;
    bool m_valid = true;
    // The header on disk already says the maps are being changed.
    bool m_invalid_on_disk = false;
};

}  // namespace pstsdk
