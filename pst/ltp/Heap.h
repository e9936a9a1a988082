// The heap-on-node: small items inside one node's data, named by heap ids. Read side: the page
// maps of every page are checked when the heap is opened and kept as plain numbers (never as
// block pointers, so the heap adds no owner to the node's blocks).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pst/ndb/Node.h"

namespace pstsdk {

class hnid_stream_device;

using heap_id = uint32_t;

enum heap_client_signature : uint8_t {
    heap_sig = 0xEC,
    heap_sig_pc = 0xBC,
    heap_sig_tc = 0x7C,
    heap_sig_bth = 0xB5,
};

inline constexpr size_t max_heap_allocation = 3580;

class heap_impl : public std::enable_shared_from_this<heap_impl> {
public:
    // Opens the heap of the node and checks its header, its client signature when one is given,
    // and the page map of every page (offsets inside the page and ascending).
    heap_impl(const node& n, std::optional<uint8_t> clientSignature);
    // The creating form: a node without data gets a new, empty heap with this client signature
    // (on a copy of the node); any other node is opened and checked as above.
    struct create_if_empty_t {};
    static constexpr create_if_empty_t create_if_empty{};
    heap_impl(const node& n, uint8_t clientSignature, create_if_empty_t);

    uint8_t get_client_signature();
    heap_id get_root_id();
    uint64_t get_page_index(heap_id id) const;

    uint64_t allocation_size(heap_id id) const;
    size_t read(std::vector<uint8_t>& buffer, heap_id id, uint64_t offset) const;
    std::vector<uint8_t> read_all(heap_id id) const;
    hnid_stream_device open_stream(heap_id id);

    // Writing. Items change in the node's blocks in memory and reach the file when the owner saves
    // the node. Ids stay valid across free (size 0) and in-place reallocate.
    void set_root_id(heap_id id);
    size_t write(const std::vector<uint8_t>& buffer, heap_id id, uint64_t offset);
    heap_id allocate(size_t size);
    // A new item holding the bytes, written with its page once (allocate and write in one step).
    heap_id allocate_filled(const std::vector<uint8_t>& bytes);
    // The same id, a new id (the old content is not carried over), or 0 for size 0.
    heap_id reallocate(heap_id id, size_t size);
    // reallocate, then `bytes` written at `offset` of the item, with its page stored once. Bytes
    // of the item before `offset` are kept only when the id stays the same.
    heap_id reallocate_filled(heap_id id, size_t size, uint64_t offset, const std::vector<uint8_t>& bytes);
    void free(heap_id id);
    uint64_t get_page_count() const { return m_page_maps.size(); }
    // Free bytes of a page as its page map says (capacity less header, items, padding and map).
    uint64_t page_free_space(uint64_t page) const;
    // The fill level stored for the page in the heap header or its bitmap page.
    uint8_t stored_fill_level(uint64_t page);
    static uint8_t compute_fill_level(uint64_t freeBytes);

    const node& get_node() const { return m_node; }

private:
    struct page_map {
        uint16_t offset = 0;
        uint16_t free_count = 0;
        std::vector<uint16_t> allocs;  // cAlloc + 1 entries
    };
    void check_page_maps();
    const page_map& map_for(heap_id id, size_t& index) const;
    void open_checked(std::optional<uint8_t> clientSignature);
    uint64_t page_capacity() const;
    uint64_t page_used(uint64_t page) const;
    void check_map_position(uint64_t page) const;
    uint64_t find_free_page(uint64_t needed);
    // The page's bytes from `first` to `last` in the thread's tail buffer, with room for `grow`
    // more and the map.
    static std::vector<uint8_t>& page_tail(const uint8_t* first, const uint8_t* last, size_t grow, size_t mapEntries);
    // Writes a page whose bytes before `from` are unchanged: `tail` (page_tail's) holds its items
    // from there on; the page header, the fill level and the page map follow from them.
    void store_page(uint64_t page, size_t from, std::vector<uint8_t>& tail, page_map map);
    void set_fill_level(uint64_t page, uint8_t level, std::vector<uint8_t>& body);

    node m_node;
    std::vector<page_map> m_page_maps;
    bool m_ost2013 = false;
    mutable uint64_t m_page_capacity = 0;
};

}  // namespace pstsdk
