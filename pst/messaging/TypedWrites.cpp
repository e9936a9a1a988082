// The typed property writers of property bags: where each kind of value is stored (in the entry,
// on the heap or in a sub-node) and the layout of multi-valued values.
#include <stdexcept>

#include "core/text/StringConversions.h"
#include "pst/ltp/Heap.h"
#include "pst/ltp/PropertyObject.h"
#include "pst/messaging/TimeValues.h"

namespace pstsdk {

namespace {

template <typename T>
std::vector<uint8_t> LittleEndianArray(const std::vector<T>& values)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * sizeof(T));
    for (const T value : values) {
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes.push_back(uint8_t(uint64_t(value) >> (8 * i)));
    }
    return bytes;
}

void AppendU32(std::vector<uint8_t>& out, size_t at, uint64_t value)
{
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = uint8_t(value >> (8 * i));
}

// A count, one offset per element from the value's start, then the elements; std::length_error
// before anything is built past what a value may hold.
std::vector<uint8_t> MultiValueBytes(const std::vector<std::vector<uint8_t>>& elements)
{
    uint64_t total = 4 * (uint64_t(elements.size()) + 1);
    for (const auto& element : elements)
        total += element.size();
    if (total > max_in_memory_value)
        throw std::length_error("value too large");
    std::vector<uint8_t> bytes(4 * (elements.size() + 1), 0);
    bytes.reserve(size_t(total));
    AppendU32(bytes, 0, elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        AppendU32(bytes, 4 * (i + 1), bytes.size());
        bytes.insert(bytes.end(), elements[i].begin(), elements[i].end());
    }
    return bytes;
}

}  // namespace

void property_bag::write_short_prop(uint32_t tag, uint16_t value)
{
    write_fixed_prop(tag, value);
}

void property_bag::write_long_prop(uint32_t tag, uint32_t value)
{
    write_fixed_prop(tag, value);
}

void property_bag::write_bool_prop(uint32_t tag, uint8_t value)
{
    write_fixed_prop(tag, value);
}

void property_bag::write_int64_prop(uint32_t tag, uint64_t value)
{
    write_raw_prop(tag, LittleEndianArray(std::vector<uint64_t>{value}));
}

void property_bag::write_time_prop(uint32_t tag, int64_t unixSeconds)
{
    write_int64_prop(tag, time_t_to_filetime(unixSeconds));
}

void property_bag::write_mv_int16_prop(uint32_t tag, const std::vector<uint16_t>& values)
{
    write_variable_prop(tag, LittleEndianArray(values));
}

void property_bag::write_mv_int32_prop(uint32_t tag, const std::vector<uint32_t>& values)
{
    write_variable_prop(tag, LittleEndianArray(values));
}

void property_bag::write_mv_int64_prop(uint32_t tag, const std::vector<uint64_t>& values)
{
    write_variable_prop(tag, LittleEndianArray(values));
}

void property_bag::write_mv_time_prop(uint32_t tag, const std::vector<int64_t>& unixSeconds)
{
    std::vector<uint64_t> filetimes;
    filetimes.reserve(unixSeconds.size());
    for (const int64_t seconds : unixSeconds)
        filetimes.push_back(time_t_to_filetime(seconds));
    write_mv_int64_prop(tag, filetimes);
}

void property_bag::write_mv_string_prop(uint32_t tag, const std::vector<DVWString>& values)
{
    // Always UTF-16: an 8-bit value the property held before does not narrow the new one, and the
    // entry's type says what the bytes are.
    std::vector<std::vector<uint8_t>> elements;
    elements.reserve(values.size());
    for (const DVWString& value : values)
        elements.push_back(DraveneStringUtilities::WideToUTF16LEBytes(value));
    write_variable_prop((tag & 0xFFFF0000u) | prop_type_mv_wstring, MultiValueBytes(elements));
}

void property_bag::write_mv_binary_prop(uint32_t tag, const std::vector<std::vector<uint8_t>>& values)
{
    write_variable_prop((tag & 0xFFFF0000u) | prop_type_mv_binary, MultiValueBytes(values));
}

void property_bag::write_variable_prop(uint32_t tag, const std::vector<uint8_t>& bytes)
{
    const uint16_t type = uint16_t(tag & 0xFFFF);
    if (is_inline_type(type))
        throw std::invalid_argument("invalid type");
    if (bytes.size() > max_in_memory_value)
        throw std::length_error("value too large");
    ensure_heap();
    const uint16_t id = uint16_t(tag >> 16);
    const auto old = m_bth->lookup(id);
    if (old && !is_inline_type(old->type) && is_subnode_id(old->id) &&
        m_heap->get_node()->load_subnode_block()->lookup(old->id)) {
        // The value stays in its sub-node, rewritten whole, whatever its new size.
        const auto sub = m_heap->get_node()->lookup_subnode(old->id);
        sub->resize(bytes.size());
        if (!bytes.empty())
            sub->write(bytes, 0, 0);
        m_heap->get_node()->save_subnode(sub);
        store_entry(id, {type, old->id}, true);
        return;
    }
    write_raw_prop(tag, bytes);
}

uint64_t property_bag::estimate_size() const
{
    uint64_t total = 0;
    for (const uint32_t tag : list_prop_tags()) {
        switch (uint16_t(tag & 0xFFFF)) {
        case prop_type_long: total += 4; break;
        case prop_type_boolean: total += 1; break;
        case prop_type_systime: total += 8; break;
        case prop_type_string:
        case prop_type_wstring: total += get_prop_size(tag); break;
        default: break;
        }
    }
    return total;
}

}  // namespace pstsdk
