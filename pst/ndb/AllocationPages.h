// The pages that describe file space: AMap (one bit per allocation unit of a section), PMap, FMap
// and FPMap (fixed content, never read back) and the DList (AMap pages by free-slot count).
// A map page's id always equals its file position.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "pst/ndb/FreeRunIndex.h"
#include "pst/ndb/Page.h"

namespace pstsdk {

inline constexpr uint64_t first_amap_position = 0x4400;
inline constexpr uint64_t first_pmap_position = 0x4600;
inline constexpr uint64_t first_fmap_position = 0x1F04800;
inline constexpr uint64_t dlist_position = 0x4200;
// Bitmap bytes of an AMap page that take part in allocation, and the slots they hold.
inline constexpr uint64_t amap_bitmap_bytes = 496;
inline constexpr uint64_t slots_per_section = amap_bitmap_bytes * 8;

// The allocation constants of one database variant.
struct allocation_constants {
    uint64_t page_size = 512;
    uint64_t unit = 64;                 // bytes per AMap bit
    uint64_t section_size = 0x3E000;    // bytes per AMap page
    uint64_t pmap_interval = 0x1F0000;
    uint64_t fmap_interval = 0x7820000;
    uint64_t first_fpmap = 0x1F04800;
    uint64_t fpmap_interval = 0x1E0800000;
    size_t data_area = 496;             // bytes in front of the page trailer
    size_t map_content_offset = 0;      // the ANSI map pages start with four padding bytes
    size_t amap_read_bytes = 496;       // bitmap bytes an AMap page holds in memory

    // Section number of a position; a section start counts as the end of the previous section.
    uint64_t section_of(uint64_t position) const
    {
        const uint64_t rel = position - first_amap_position;
        return rel % section_size != 0 ? rel / section_size : position / section_size - 1;
    }
    uint64_t amap_position(uint64_t section) const { return first_amap_position + section * section_size; }
    // Whole allocation units covering a size.
    uint64_t round_to_unit(uint64_t size) const { return (size + unit - 1) / unit * unit; }
};

allocation_constants ansi_allocation_constants();
allocation_constants unicode_allocation_constants();
allocation_constants ost2013_allocation_constants();

// Which map pages follow the AMap page of a section at position a: the PMap, FMap and FPMap flags.
struct section_map_pages {
    bool pmap = false;
    bool fmap = false;
    bool fpmap = false;
};
section_map_pages map_pages_of_section(const allocation_constants& c, uint64_t a);

class amap_page : public page {
public:
    // A page read from the file: its bitmap bytes as stored.
    amap_page(const shared_db_ptr& db, const block_reference& ref, const allocation_constants& c,
              std::vector<uint8_t> bitmap);
    // A new page of a section: only its own page and the section's map pages are in use.
    amap_page(const shared_db_ptr& db, const block_reference& ref, const allocation_constants& c);

    uint64_t slot_count(uint64_t size) const;
    uint64_t slot_index(uint64_t position) const;
    // Position of the reserved space, or 0 when it does not fit in this page.
    uint64_t allocate(uint64_t size, bool isPage);
    void free(uint64_t position, uint64_t size);
    void mark_allocated(uint64_t position, uint64_t size);
    bool is_allocated(uint64_t slot) const;

    int64_t free_slots() const { return m_free_slots; }
    // The longest run of free slots a block could take, and whether a whole page on a page
    // boundary is free: allocate succeeds exactly when the request fits these.
    uint32_t longest_free_run() const;
    bool page_fits() const;
    const std::vector<uint8_t>& bitmap() const { return m_bitmap; }
    const allocation_constants& constants() const { return m_constants; }
    // Whether the bitmap differs from the file's: a new page, or one changed since it was read
    // or last written. The maps a commit writes are the changed ones only.
    bool changed() const { return m_changed; }
    void mark_written() { m_changed = false; }

private:
    // First slot and count of a range inside this section, after the range checks.
    std::pair<uint64_t, uint64_t> checked_range(uint64_t position, uint64_t size) const;
    void set_slot(uint64_t slot);
    void set_slots(uint64_t first, uint64_t count);
    void clear_slot(uint64_t slot);

    allocation_constants m_constants;
    std::vector<uint8_t> m_bitmap;
    int64_t m_free_slots = 0;
    // No slot below this one is free: block searches start here.
    uint64_t m_scan_from = 8;
    // A run of this many free slots was looked for and not found since the last free: a search
    // for as many or more is answered at once. A growing file otherwise scans every candidate
    // page bit by bit for each block it writes.
    uint64_t m_no_run_of = UINT64_MAX;
    bool m_changed = false;
};

// PMap, FMap and FPMap pages: their content is the fixed buffer of their kind.
class pmap_page : public page {
public:
    pmap_page(const shared_db_ptr& db, const block_reference& ref) : page(db, ref.id, ref.address) {}
    static const std::vector<uint8_t>& content();
};

class fmap_page : public page {
public:
    fmap_page(const shared_db_ptr& db, const block_reference& ref) : page(db, ref.id, ref.address) {}
    static const std::vector<uint8_t>& content();
};

class fpmap_page : public page {
public:
    fpmap_page(const shared_db_ptr& db, const block_reference& ref) : page(db, ref.id, ref.address) {}
    static const std::vector<uint8_t>& content();
};

class dlist_page : public page {
public:
    dlist_page(const shared_db_ptr& db, uint8_t flags, uint32_t currentPage);

    // Enters a page with its free-slot count; the current page becomes the one with the most
    // free slots (among equal counts, the one entered last). Without the page's longest free run
    // and whether a whole page fits, the page is taken to have room up to its count.
    void set_free_slots(uint32_t pageNumber, uint32_t freeSlots);
    void set_free_slots(uint32_t pageNumber, uint32_t freeSlots, uint32_t longestRun, bool pageFits);
    // Corrects a listed page's longest free run and whether a whole page fits, keeping its place.
    void set_room(uint32_t pageNumber, uint32_t longestRun, bool pageFits);
    void set_current_page(uint32_t pageNumber) { m_current_page = pageNumber; }
    uint32_t current_page() const { return m_current_page; }
    uint8_t flags() const { return m_flags; }
    size_t entry_count() const { return m_entries.size(); }

    // (free slots, page number), most free slots first; among equal counts the one entered last.
    std::vector<std::pair<uint32_t, uint32_t>> entries_descending() const;
    // Page numbers whose free-slot count is at least the given one, fewest free slots first.
    std::vector<uint32_t> pages_with_at_least(uint32_t freeSlots) const;
    // The first of pages_with_at_least(slots) whose room (as entered) takes a run of that many
    // slots, or a whole page when isPage.
    std::optional<uint32_t> first_with_room(uint32_t slots, bool isPage) const;
    // Whether the page is listed with at least this many free slots.
    bool lists_at_least(uint32_t pageNumber, uint32_t freeSlots) const;

private:
    using entry_map = std::multimap<uint32_t, uint32_t>;
    uint8_t m_flags = 0;
    uint32_t m_current_page = 0;
    entry_map m_entries;
    std::map<uint32_t, entry_map::iterator> m_index;
    // The entries again, ranked as m_entries orders them: by count, then by when entered.
    free_run_index m_room;
    uint64_t m_entered = 0;
};

// Entries a written DList page holds: those of the published page layout, 476 bytes of entries
// in front of its padding.
inline constexpr size_t dlist_max_written_entries = 119;

// The DList page's fields from its data area, with the entry count clamped to the area and the
// entries and current page naming only AMap pages below amapPageCount.
std::shared_ptr<dlist_page> parse_dlist_page(const shared_db_ptr& db, const uint8_t* area, size_t areaSize,
                                             uint64_t amapPageCount);

}  // namespace pstsdk
