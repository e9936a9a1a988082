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

    uint8_t get_client_signature();
    heap_id get_root_id();
    uint64_t get_page_index(heap_id id) const;

    uint64_t allocation_size(heap_id id) const;
    size_t read(std::vector<uint8_t>& buffer, heap_id id, uint64_t offset) const;
    std::vector<uint8_t> read_all(heap_id id) const;
    hnid_stream_device open_stream(heap_id id);

    const node& get_node() const { return m_node; }

private:
    struct page_map {
        uint16_t offset = 0;
        std::vector<uint16_t> allocs;  // cAlloc + 1 entries
    };
    void check_page_maps();
    const page_map& map_for(heap_id id, size_t& index) const;

    node m_node;
    std::vector<page_map> m_page_maps;
    bool m_ost2013 = false;
};

}  // namespace pstsdk
