// Where the fields of pages, blocks and sub-node blocks lie in each database variant, and the
// capacities that go with them. The header's fields are in HeaderLayout.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pst/ndb/Types.h"

namespace pstsdk {

// Page types of the page trailer.
enum page_type : uint8_t {
    page_type_bbt = 0x80,
    page_type_nbt = 0x81,
};

// A B-tree page (or any page reached from one) deeper than this can only come from damage: even
// ANSI pages of 31 entries would address far more nodes than a file can hold.
inline constexpr unsigned max_btree_level = 8;

template <typename T>
struct disk_layout;

template <>
struct disk_layout<unsigned int> {
    static constexpr size_t id_width = 4;
    // Pages.
    static constexpr size_t page_size = 512;
    static constexpr size_t ptype = 500, ptype_repeat = 501, page_sig = 502, page_bid = 504, page_crc = 508;
    static constexpr size_t page_crc_length = 500;
    static constexpr size_t entries_area = 496;
    static constexpr size_t cEnt = 496, count_width = 1, cLevel = 499;
    static constexpr size_t nbt_leaf_entry = 16, bbt_leaf_entry = 12, nonleaf_entry = 12;
    static constexpr size_t nbt_leaf_max = 31, bbt_leaf_max = 41, nonleaf_max = 41;
    static constexpr size_t nbt_parent = 12;
    static constexpr size_t bbt_cref = 10;
    static constexpr bool has_inflated_size = false;
    // Blocks: trailer fields counted back from the end of the aligned block.
    static constexpr size_t block_trailer = 12, block_alignment = 64;
    static constexpr size_t trailer_cb = 12, trailer_sig = 10, trailer_bid = 8, trailer_crc = 4;
    static constexpr size_t max_block_data = 8180;           // M
    static constexpr size_t max_extended_children = 1019;   // F
    // Sub-node blocks.
    static constexpr size_t subnode_header = 4, subnode_leaf_entry = 12, subnode_nonleaf_entry = 8;
    static constexpr size_t subnode_leaf_max = 681, subnode_nonleaf_max = 1021;
};

template <>
struct disk_layout<unsigned long long> {
    static constexpr size_t id_width = 8;
    static constexpr size_t page_size = 512;
    static constexpr size_t ptype = 496, ptype_repeat = 497, page_sig = 498, page_bid = 504, page_crc = 500;
    static constexpr size_t page_crc_length = 496;
    static constexpr size_t entries_area = 488;
    static constexpr size_t cEnt = 488, count_width = 1, cLevel = 491;
    static constexpr size_t nbt_leaf_entry = 32, bbt_leaf_entry = 24, nonleaf_entry = 24;
    static constexpr size_t nbt_leaf_max = 15, bbt_leaf_max = 20, nonleaf_max = 20;
    static constexpr size_t nbt_parent = 24;
    static constexpr size_t bbt_cref = 18;
    static constexpr bool has_inflated_size = false;
    static constexpr size_t block_trailer = 16, block_alignment = 64;
    static constexpr size_t trailer_cb = 16, trailer_sig = 14, trailer_bid = 8, trailer_crc = 12;
    static constexpr size_t max_block_data = 8176;
    static constexpr size_t max_extended_children = 1021;
    static constexpr size_t subnode_header = 8, subnode_leaf_entry = 24, subnode_nonleaf_entry = 16;
    static constexpr size_t subnode_leaf_max = 340, subnode_nonleaf_max = 510;
};

template <>
struct disk_layout<ost2013_type> {
    static constexpr size_t id_width = 8;
    static constexpr size_t page_size = 4096;
    static constexpr size_t ptype = 4072, ptype_repeat = 4073, page_sig = 4074, page_bid = 4080, page_crc = 4076;
    static constexpr size_t page_crc_length = 4072;
    static constexpr size_t entries_area = 4056;
    static constexpr size_t cEnt = 4056, count_width = 2, cLevel = 4061;
    static constexpr size_t nbt_leaf_entry = 32, bbt_leaf_entry = 24, nonleaf_entry = 24;
    static constexpr size_t nbt_leaf_max = 126, bbt_leaf_max = 169, nonleaf_max = 169;
    static constexpr size_t nbt_parent = 24;
    static constexpr size_t bbt_cref = 20;
    static constexpr bool has_inflated_size = true;
    static constexpr size_t block_trailer = 24, block_alignment = 512;
    static constexpr size_t trailer_cb = 24, trailer_sig = 22, trailer_bid = 16, trailer_crc = 20;
    static constexpr size_t max_block_data = 65512;
    static constexpr size_t max_extended_children = 8188;
    static constexpr size_t subnode_header = 8, subnode_leaf_entry = 24, subnode_nonleaf_entry = 16;
    static constexpr size_t subnode_leaf_max = 2729, subnode_nonleaf_max = 4094;
};

inline uint64_t read_le(const uint8_t* p, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t(p[i]) << (8 * i);
    return value;
}

inline void write_le(uint8_t* p, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// The signature of a page or block: x = id XOR address, folded to 16 bits.
inline uint16_t compute_signature(uint64_t id, uint64_t address)
{
    const uint64_t x = id ^ address;
    return uint16_t((x ^ (x >> 16)) & 0xFFFF);
}

// True when [address, address + size) ends at or before eof, without overflow for huge addresses.
inline bool fits_before(uint64_t address, uint64_t size, uint64_t eof)
{
    return address <= eof && size <= eof - address;
}

}  // namespace pstsdk
