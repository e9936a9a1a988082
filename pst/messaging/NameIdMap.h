// The file's named-property map (node 0x61): which property id, from 0x8000 on, stands for which
// named property. Reading half: every operation reads the stream properties afresh, so it holds
// no copy of them.
//
// A map whose bucket count is 0 cannot be hashed into; it is kept as damaged and every lookup
// scans the entry stream instead, which gives the same answers.
#pragma once

#include <cstdint>
#include <optional>

#include "pst/ltp/PropertyObject.h"
#include "pst/messaging/NamedProp.h"

namespace pstsdk {

inline constexpr uint32_t tag_nameid_bucket_count = 0x00010003;
inline constexpr uint32_t tag_nameid_stream_guid = 0x00020102;
inline constexpr uint32_t tag_nameid_stream_entry = 0x00030102;
inline constexpr uint32_t tag_nameid_stream_string = 0x00040102;

inline uint32_t nameid_bucket_tag(uint32_t bucket)
{
    return ((0x1000 + bucket) << 16) | 0x0102;
}

class name_id_map : public property_bag {
public:
    // key_not_found<unsigned short> when the bucket count is absent.
    explicit name_id_map(const node& n);

    // key_not_found<named_prop> when the map does not hold it.
    uint16_t lookup(const named_prop& p) const;
    bool exists(const named_prop& p) const;
    // std::runtime_error "NameId index out of bounds." when k is not below the entry count.
    named_prop named_prop_at(uint32_t k) const;
    uint32_t get_entry_count() const;
    uint32_t get_guid_count() const;
    // key_not_found<guid> when the GUID is neither fixed nor in the GUID stream.
    uint16_t guid_to_index(const guid& g) const;
    // std::runtime_error "Guid index out of bound." past the GUID stream.
    guid index_to_guid(uint16_t index) const;
    // database_corrupt when the entry at the offset runs past the string stream.
    DVWString read_name_string(uint32_t offset) const;

    uint32_t get_bucket_count() const { return m_bucket_count; }
    bool is_damaged() const { return m_bucket_count == 0; }

    // The value a named property hashes by: its number, or the CRC of its name's UTF-16LE bytes.
    static uint32_t hash_value(const named_prop& p);

private:
    std::vector<uint8_t> read_stream(uint32_t tag) const;
    bool entry_matches(uint32_t key, uint16_t guidAndKind, uint16_t index, const named_prop& p, uint32_t hash,
                       uint16_t wGuid) const;
    std::optional<uint16_t> find_in_bucket(const named_prop& p, uint16_t wGuid) const;
    std::optional<uint16_t> find_by_scan(const named_prop& p, uint16_t wGuid) const;

    uint32_t m_bucket_count = 0;
};

}  // namespace pstsdk
