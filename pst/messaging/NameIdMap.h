// The file's named-property map (node 0x61): which property id, from 0x8000 on, stands for which
// named property. Reading half: every operation reads the stream properties afresh, so it holds
// no copy of them, only the answers of find_named (each name's id or its absence), kept until the
// map's bag changes: converters ask the same few dozen names once per item. Writing half: add appends a named property to the streams and its bucket.
//
// A map whose bucket count is 0 cannot be hashed into; it is kept as damaged and every lookup
// scans the entry stream instead, which gives the same answers. Nothing is added to such a map.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "pst/ltp/PropertyObject.h"
#include "pst/messaging/NamedProp.h"

namespace pstsdk {

inline constexpr uint32_t tag_nameid_bucket_count = 0x00010003;
inline constexpr uint32_t tag_nameid_stream_guid = 0x00020102;
inline constexpr uint32_t tag_nameid_stream_entry = 0x00030102;
inline constexpr uint32_t tag_nameid_stream_string = 0x00040102;

// An addition the map cannot take: its ids or GUID indices are used up, or the map is damaged.
// Callers skip the property that needed it.
class named_prop_refused : public std::runtime_error {
public:
    explicit named_prop_refused(const std::string& error) : std::runtime_error(error) {}
};

// Entry indices and GUID indices both end below 0x8000: property ids stop at 0xFFFF and the GUID
// index has 15 bits.
inline constexpr uint32_t max_named_prop_entries = 0x7FFF;
inline constexpr uint32_t max_named_prop_guid_index = 0x7FFF;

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
    // The same two without an exception for what is absent (failures to read the map still throw).
    std::optional<uint16_t> find_named(const named_prop& p) const;
    std::optional<uint16_t> find_guid_index(const guid& g) const;
    // std::runtime_error "Guid index out of bound." past the GUID stream.
    guid index_to_guid(uint16_t index) const;
    // database_corrupt when the entry at the offset runs past the string stream.
    DVWString read_name_string(uint32_t offset) const;

    // Maps the property to 0x8000 + its entry index and saves node 0x61 (the file gets it at the
    // next commit). duplicate_key<unsigned short> when it exists; named_prop_refused when the map
    // is damaged or its ids or GUID indices are used up. A failure part-way leaves the streams
    // written so far.
    void add(const named_prop& p);
    // The id of a numeric named property, added first when create is set and it is absent.
    uint16_t lookup_or_add_id_named_prop(const guid& set, uint32_t number, bool create);
    // The same for a string-named property; without create an absent one is key_not_found<named_prop>.
    uint16_t lookup_or_add_string_named_prop(const guid& set, const DVWString& name, bool create);

    // For tests: the entry count add sees, in place of the entry stream's, so that the id limit
    // can be reached without writing 32,767 entries.
    void set_entry_count_for_testing(std::optional<uint32_t> count) { m_entry_count_for_testing = count; }

    uint32_t get_bucket_count() const { return m_bucket_count; }
    bool is_damaged() const { return m_bucket_count == 0; }

    // The value a named property hashes by: its number, or the CRC of its name's UTF-16LE bytes.
    static uint32_t hash_value(const named_prop& p);

private:
    std::vector<uint8_t> read_stream(uint32_t tag) const;
    bool entry_matches(uint32_t key, uint16_t guidAndKind, uint16_t index, const named_prop& p, uint32_t hash,
                       uint16_t wGuid) const;
    std::optional<uint16_t> find_named_uncached(const named_prop& p) const;
    std::optional<uint16_t> find_in_bucket(const named_prop& p, uint16_t wGuid) const;
    std::optional<uint16_t> find_by_scan(const named_prop& p, uint16_t wGuid) const;

    void append_to_stream(uint32_t tag, const std::vector<uint8_t>& bytes);

    uint32_t m_bucket_count = 0;
    std::optional<uint32_t> m_entry_count_for_testing;

    struct named_prop_order {
        bool operator()(const named_prop& a, const named_prop& b) const;
    };
    // The answers of find_named, valid while the bag's change count is m_found_at.
    mutable std::map<named_prop, std::optional<uint16_t>, named_prop_order> m_found;
    mutable uint64_t m_found_at = 0;
};

}  // namespace pstsdk
