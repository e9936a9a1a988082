// Properties of one object, read through one interface: a property context (property_bag) or one
// row of a table context (const_table_row, in Table.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/TextEncodingInfo.h"
#include "platform/WideString.h"
#include "pst/ltp/BTreeOnHeap.h"
#include "pst/ltp/HnidStream.h"

namespace pstsdk {

// Property types the engine tells apart.
enum prop_type : uint16_t {
    prop_type_short = 0x0002,
    prop_type_long = 0x0003,
    prop_type_float = 0x0004,
    prop_type_error = 0x000A,
    prop_type_boolean = 0x000B,
    prop_type_object = 0x000D,
    prop_type_longlong = 0x0014,
    prop_type_string = 0x001E,
    prop_type_wstring = 0x001F,
    prop_type_systime = 0x0040,
    prop_type_binary = 0x0102,
    prop_type_apptime = 0x0007,
    prop_type_mv_apptime = 0x1007,
    prop_type_mv_string = 0x101E,
    prop_type_mv_wstring = 0x101F,
    prop_type_mv_binary = 0x1102,
};

// True when a value stored with one type can be read as the other: both of fixed size, or both of
// variable size (texts of either width, binary, multi-valued forms: a reader may ask for one and
// look at the stored type); type 0 asks for any. Writers reuse named-property ids for their own
// types (a "Keywords" stored as a number, say): a variable read of a number would take the number
// for the place of a value that is not there.
bool prop_types_read_alike(uint16_t asked, uint16_t stored);
// True for the types whose value is held in place (numbers, times, booleans, errors); the others
// are held in a heap item or a sub-node.
bool prop_type_is_fixed_size(uint16_t type);

// True when a property id's HNID names a sub-node rather than a heap item.
inline bool is_subnode_id(uint32_t hnid)
{
    return (hnid & 0x1F) != 0;
}

// Text in an 8-bit encoding; a character the encoding cannot carry becomes '?', as Windows writes
// it, rather than a control character or a lost byte.
std::vector<uint8_t> encode_8bit_text(const DVWString& text, const DraveneStringUtilities::TextEncodingRef& encoding);

class const_property_object {
public:
    virtual ~const_property_object() = default;
    virtual DraveneStringUtilities::TextEncodingRef get_text_encoding() const = 0;
    virtual std::vector<uint32_t> list_prop_tags() const = 0;
    virtual uint16_t get_prop_type(uint32_t tag) const = 0;
    virtual bool prop_exists(uint32_t tag) const = 0;
    virtual uint64_t get_prop_size(uint32_t tag) const = 0;
    virtual hnid_stream_device open_prop_stream(uint32_t tag) = 0;
    virtual uint64_t read_1byte_value(uint32_t tag) const = 0;
    virtual uint64_t read_2byte_value(uint32_t tag) const = 0;
    virtual uint64_t read_4byte_value(uint32_t tag) const = 0;
    // database_corrupt for a stored value shorter than 8 bytes.
    virtual uint64_t read_8byte_value(uint32_t tag) const = 0;
    virtual std::vector<uint8_t> read_variable_value(uint32_t tag) const = 0;

    // PT_STRING8 in the database's text encoding (code page 1252 when none is set), anything else
    // as UTF-16LE; a leading 01 01 (8-bit) or 01 00 01 00 (Unicode) marker before text is dropped.
    DVWString read_string_prop(uint32_t tag) const;

    // Typed reads of the messaging layer (defined beside it, in pst/messaging/TypedReads.cpp).
    double read_double_prop(uint32_t tag) const;
    // floor(length / 8) little-endian values; trailing bytes are ignored.
    std::vector<int64_t> read_mv_int64_prop(uint32_t tag) const;
    // Unix seconds; PT_MV_APPTIME values as OLE dates.
    std::vector<int64_t> read_mv_time_prop(uint32_t tag) const;
    // A count, that many offsets from the value's start, then the elements; std::length_error
    // "mv prop too short" or "inconsistent mv prop toc" when the table does not fit the value.
    std::vector<std::vector<uint8_t>> read_mv_binary_prop(uint32_t tag) const;
    std::vector<DVWString> read_mv_string_prop(uint32_t tag) const;
    // PidTagSubject as text, empty when absent. A subject that begins with U+0001 carries a
    // marker of two characters (U+0001 and the length of its prefix, such as "RE: "), which is
    // no part of the text: both are dropped.
    DVWString read_subject() const;
};

class property_bag : public const_property_object {
public:
    explicit property_bag(const node& n);

    DraveneStringUtilities::TextEncodingRef get_text_encoding() const override;
    std::vector<uint32_t> list_prop_tags() const override;
    uint16_t get_prop_type(uint32_t tag) const override;
    bool prop_exists(uint32_t tag) const override;
    uint64_t get_prop_size(uint32_t tag) const override;
    hnid_stream_device open_prop_stream(uint32_t tag) override;
    uint64_t read_1byte_value(uint32_t tag) const override { return read_4byte_value(tag); }
    uint64_t read_2byte_value(uint32_t tag) const override { return read_4byte_value(tag); }
    uint64_t read_4byte_value(uint32_t tag) const override;
    uint64_t read_8byte_value(uint32_t tag) const override;
    std::vector<uint8_t> read_variable_value(uint32_t tag) const override;

    const node& get_node() const { return m_node; }
    // Grows with every write and removal through this bag (failed ones too): a reader that keeps
    // answers drawn from the values compares it to know they still hold.
    uint64_t change_count() const { return m_changes; }

    // Writing. Changes live in the bag's node in memory until save (or the node's owner's save)
    // stores them; a node without data gets its heap and empty property tree on the first write.
    // A value of up to 4 bytes (PT_SHORT, PT_LONG, PT_FLOAT, PT_ERROR, PT_BOOLEAN) in the entry.
    void write_fixed_prop(uint32_t tag, uint32_t value);
    // Any other value: on the heap below 3,580 bytes, else in a sub-node of its own; an empty value
    // is stored as empty. The earlier value's heap item or sub-node is released.
    void write_raw_prop(uint32_t tag, const std::vector<uint8_t>& bytes);
    void write_raw_prop(uint32_t tag, const uint8_t* data, size_t size);
    // PT_STRING8 (asked for, or stored already) in the file's text encoding in an ANSI file, with
    // '?' for a character the encoding lacks; in a Unicode file as PT_UNICODE; other types UTF-16LE.
    void write_string_prop(uint32_t tag, const DVWString& text);
    // key_not_found when absent; the value's heap item or sub-node is released.
    void remove_prop(uint32_t tag);

    // Typed writers of the messaging layer (defined beside it, in pst/messaging/TypedWrites.cpp).
    void write_short_prop(uint32_t tag, uint16_t value);
    void write_long_prop(uint32_t tag, uint32_t value);
    void write_bool_prop(uint32_t tag, uint8_t value);
    // PT_I8 and PT_DOUBLE bit patterns: 8 bytes on the heap.
    void write_int64_prop(uint32_t tag, uint64_t value);
    // Unix seconds as a FILETIME.
    void write_time_prop(uint32_t tag, int64_t unixSeconds);
    void write_mv_int16_prop(uint32_t tag, const std::vector<uint16_t>& values);
    void write_mv_int32_prop(uint32_t tag, const std::vector<uint32_t>& values);
    void write_mv_int64_prop(uint32_t tag, const std::vector<uint64_t>& values);
    void write_mv_time_prop(uint32_t tag, const std::vector<int64_t>& unixSeconds);
    // A count, one offset per value from the value's start, then the UTF-16LE values; the entry
    // takes the tag's multi-valued type whatever the property held before.
    void write_mv_string_prop(uint32_t tag, const std::vector<DVWString>& values);
    // The same layout with the elements as they are; the entry takes PT_MV_BINARY.
    void write_mv_binary_prop(uint32_t tag, const std::vector<std::vector<uint8_t>>& values);
    // Never inline: a value already in a sub-node is rewritten there whatever its new size;
    // otherwise as write_raw_prop. The entry takes the tag's type.
    void write_variable_prop(uint32_t tag, const std::vector<uint8_t>& bytes);
    // Many writes in a row: the property tree's item is written once, at write_held_tree, not
    // at each write (the values go to the heap at once). Reads through this bag see the writes;
    // the bag must not be saved, nor its node read by another, in between.
    void hold_tree();
    void write_held_tree();
    // 4 per PT_LONG, 1 per PT_BOOLEAN, 8 per PT_SYSTIME and the byte length of each string.
    uint64_t estimate_size() const;
    void save();

    // Up to 4 bytes of a value's type live in the entry itself.
    static bool is_inline_type(uint16_t type);

private:
    disk::prop_entry find(uint32_t tag) const;
    void ensure_heap();
    // The node that holds the heap and the values' sub-nodes (a copied bag's own handle is not it).
    const node& value_node() const { return m_heap ? m_heap->get_node() : m_node; }
    // Releases what held a variable value stored in the entry, when it is one.
    void release_value(const disk::prop_entry& entry);
    // `exists`: the tree holds the id already (its lookup is the caller's).
    void store_entry(uint16_t id, const disk::prop_entry& entry, bool exists);
    bool is_unicode_file() const;

    node m_node;
    std::shared_ptr<heap_impl> m_heap;
    std::shared_ptr<bth_node<unsigned short, disk::prop_entry>> m_bth;
    uint64_t m_changes = 0;
    bool m_tree_held = false;
};

}  // namespace pstsdk
