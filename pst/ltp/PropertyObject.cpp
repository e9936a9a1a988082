#include "pst/ltp/PropertyObject.h"

#include <bit>
#include <set>
#include <stdexcept>

#include "core/text/StringConversions.h"

namespace pstsdk {

bool prop_type_is_fixed_size(uint16_t type)
{
    switch (type) {
    case 0x0002:  // PT_SHORT
    case 0x0003:  // PT_LONG
    case 0x0004:  // PT_FLOAT
    case 0x0005:  // PT_DOUBLE
    case 0x0006:  // PT_CURRENCY
    case 0x0007:  // PT_APPTIME
    case 0x000A:  // PT_ERROR
    case 0x000B:  // PT_BOOLEAN
    case 0x0014:  // PT_I8
    case 0x0040:  // PT_SYSTIME
        return true;
    default:
        return false;
    }
}

bool prop_types_read_alike(uint16_t asked, uint16_t stored)
{
    return asked == 0 || asked == stored || prop_type_is_fixed_size(asked) == prop_type_is_fixed_size(stored);
}

DVWString const_property_object::read_string_prop(uint32_t tag) const
{
    std::vector<uint8_t> bytes = read_variable_value(tag);
    if (get_prop_type(tag) == prop_type_string) {
        if (bytes.size() > 2 && bytes[0] == 1 && bytes[1] == 1)
            bytes.erase(bytes.begin(), bytes.begin() + 2);
        auto encoding = get_text_encoding();
        if (!encoding)
            encoding = DraveneStringUtilities::EncodingForCodePage(1252);
        return DraveneStringUtilities::BytesToWide(bytes, encoding);
    }
    if (bytes.size() > 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0)
        bytes.erase(bytes.begin(), bytes.begin() + 4);
    return DraveneStringUtilities::BytesToWide(bytes, DraveneStringUtilities::UTF16LEEncoding());
}

property_bag::property_bag(const node& n) : m_node(n)
{
    if (m_node->size() == 0) {
        // A node without data has no properties; making its heap belongs to the writing side.
        m_bth = std::make_shared<bth_leaf_node<unsigned short, disk::prop_entry>>(
            nullptr, 0, std::vector<std::pair<unsigned short, disk::prop_entry>>{});
        return;
    }
    m_heap = std::make_shared<heap_impl>(m_node, heap_sig_pc);
    // One node for the heap, the sub-nodes and the writes.
    m_node = node(m_heap->get_node().get_impl());
    m_bth = open_bth<unsigned short, disk::prop_entry>(m_heap, m_heap->get_root_id());
}

void property_bag::hold_tree()
{
    m_tree_held = true;
    // A bag without a heap holds its tree once ensure_heap has made it.
    if (m_heap)
        m_bth->hold_stores();
}

void property_bag::write_held_tree()
{
    m_tree_held = false;
    if (m_heap)
        m_bth = m_bth->write_held_stores();
}

DraveneStringUtilities::TextEncodingRef property_bag::get_text_encoding() const
{
    return m_node->get_db()->text_encoding();
}

namespace {

using PropertyTreeNode = bth_node<unsigned short, disk::prop_entry>;

// Every record in key order; a heap item met twice means the tree refers to itself or shares a
// subtree, and is refused so a damaged tree can neither loop nor multiply its records.
void CollectPropertyTags(const std::shared_ptr<PropertyTreeNode>& n, std::set<heap_id>& seen, std::vector<uint32_t>& tags)
{
    if (n->get_id() != 0 && !seen.insert(n->get_id()).second)
        throw database_corrupt("bth node met twice");
    if (auto leaf = std::dynamic_pointer_cast<bth_leaf_node<unsigned short, disk::prop_entry>>(n)) {
        for (size_t i = 0; i < leaf->num_values(); ++i)
            tags.push_back((uint32_t(leaf->get_key(i)) << 16) | leaf->get_value(i).type);
        return;
    }
    const auto nonleaf = std::static_pointer_cast<bth_nonleaf_node<unsigned short, disk::prop_entry>>(n);
    for (size_t i = 0; i < nonleaf->num_values(); ++i)
        CollectPropertyTags(nonleaf->get_child_node(i), seen, tags);
}

}  // namespace

std::vector<uint32_t> property_bag::list_prop_tags() const
{
    std::vector<uint32_t> tags;
    std::set<heap_id> seen;
    CollectPropertyTags(m_bth, seen, tags);
    return tags;
}

disk::prop_entry property_bag::find(uint32_t tag) const
{
    const auto found = m_bth->lookup(uint16_t(tag >> 16));
    if (!found)
        throw key_not_found<unsigned short>(uint16_t(tag >> 16));
    return *found;
}

uint16_t property_bag::get_prop_type(uint32_t tag) const
{
    return find(tag).type;
}

bool property_bag::prop_exists(uint32_t tag) const
{
    const auto found = m_bth->lookup(uint16_t(tag >> 16));
    return found && prop_types_read_alike(uint16_t(tag), found->type);
}

uint64_t property_bag::read_4byte_value(uint32_t tag) const
{
    return find(tag).id;
}

uint64_t property_bag::get_prop_size(uint32_t tag) const
{
    const uint32_t v = uint32_t(read_4byte_value(tag));
    if (is_subnode_id(v))
        return value_node()->lookup_subnode(v)->size();
    return m_heap ? m_heap->allocation_size(v) : 0;
}

hnid_stream_device property_bag::open_prop_stream(uint32_t tag)
{
    const uint32_t v = uint32_t(read_4byte_value(tag));
    if (is_subnode_id(v))
        return hnid_stream_device(value_node()->lookup_subnode(v));
    if (!m_heap)
        return hnid_stream_device(0, nullptr);
    return m_heap->open_stream(v);
}

std::vector<uint8_t> property_bag::read_variable_value(uint32_t tag) const
{
    const uint32_t v = uint32_t(read_4byte_value(tag));
    if (is_subnode_id(v))
        return value_node()->lookup_subnode(v)->read_all();
    return m_heap ? m_heap->read_all(v) : std::vector<uint8_t>{};
}

uint64_t property_bag::read_8byte_value(uint32_t tag) const
{
    const auto bytes = read_variable_value(tag);
    if (bytes.size() < 8)
        throw database_corrupt("8-byte value shorter than 8 bytes");
    return read_le(bytes.data(), 8);
}

}  // namespace pstsdk

namespace pstsdk {

// The text in an 8-bit encoding; a character the encoding cannot carry becomes '?', as Windows
// writes it, rather than a control character or a lost byte.
std::vector<uint8_t> encode_8bit_text(const DVWString& text, const DraveneStringUtilities::TextEncodingRef& encoding)
{
    std::vector<uint8_t> whole = DraveneStringUtilities::WideToBytes(text, encoding);
    if (DraveneStringUtilities::BytesToWide(whole, encoding) == text)
        return whole;
    std::vector<uint8_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            units = 2;
        const DVWString one = text.substr(i, units);
        const std::vector<uint8_t> bytes = DraveneStringUtilities::WideToBytes(one, encoding);
        if (!bytes.empty() && DraveneStringUtilities::BytesToWide(bytes, encoding) == one)
            out.insert(out.end(), bytes.begin(), bytes.end());
        else
            out.push_back(uint8_t('?'));
        i += units;
    }
    return out;
}

bool property_bag::is_inline_type(uint16_t type)
{
    switch (type) {
    case prop_type_short:
    case prop_type_long:
    case prop_type_float:
    case prop_type_error:
    case prop_type_boolean:
        return true;
    default:
        return false;
    }
}

bool property_bag::is_unicode_file() const
{
    return m_node->get_db()->format_version() >= 23;
}

void property_bag::ensure_heap()
{
    // Every write and removal begins here, so this is where the bag counts its changes.
    ++m_changes;
    if (m_heap)
        return;
    m_heap = std::make_shared<heap_impl>(m_node, heap_sig_pc, heap_impl::create_if_empty);
    // The bag, its sub-nodes and its heap work on one node from here on.
    m_node = node(m_heap->get_node().get_impl());
    if (m_heap->get_root_id() == 0) {
        const heap_id header = m_heap->allocate(8);
        m_heap->write(std::vector<uint8_t>{heap_sig_bth, 2, 6, 0, 0, 0, 0, 0}, header, 0);
        m_heap->set_root_id(header);
    }
    m_bth = open_bth<unsigned short, disk::prop_entry>(m_heap, m_heap->get_root_id());
    if (m_tree_held)
        m_bth->hold_stores();
}

void property_bag::release_value(const disk::prop_entry& entry)
{
    if (is_inline_type(entry.type) || entry.id == 0)
        return;
    if (is_subnode_id(entry.id)) {
        if (m_heap->get_node()->load_subnode_block()->lookup(entry.id))
            m_heap->get_node()->delete_subnode(entry.id);
        return;
    }
    m_heap->free(entry.id);
}

void property_bag::store_entry(uint16_t id, const disk::prop_entry& entry, bool exists)
{
    if (exists)
        m_bth = m_bth->modify(id, entry);
    else
        m_bth = m_bth->insert(id, entry);
}

void property_bag::write_fixed_prop(uint32_t tag, uint32_t value)
{
    const uint16_t type = uint16_t(tag & 0xFFFF);
    if (!is_inline_type(type))
        throw std::invalid_argument("invalid type");
    ensure_heap();
    const uint16_t id = uint16_t(tag >> 16);
    const auto old = m_bth->lookup(id);
    if (old)
        release_value(*old);
    store_entry(id, {type, value}, old.has_value());
}

void property_bag::write_raw_prop(uint32_t tag, const std::vector<uint8_t>& bytes)
{
    write_raw_prop(tag, bytes.data(), bytes.size());
}

void property_bag::write_raw_prop(uint32_t tag, const uint8_t* data, size_t size)
{
    const uint16_t type = uint16_t(tag & 0xFFFF);
    if (is_inline_type(type))
        throw std::invalid_argument("invalid type");
    if (size > max_in_memory_value)
        throw std::length_error("value too large");
    ensure_heap();
    const uint16_t id = uint16_t(tag >> 16);
    const auto old = m_bth->lookup(id);
    const bool oldExternal = old && !is_inline_type(old->type) && old->id != 0;
    disk::prop_entry entry{type, 0};
    if (size >= max_heap_allocation) {
        if (oldExternal && is_subnode_id(old->id) && m_heap->get_node()->load_subnode_block()->lookup(old->id)) {
            // The value stays in its sub-node, rewritten whole.
            const auto sub = m_heap->get_node()->lookup_subnode(old->id);
            sub->resize(size);
            sub->write(data, size, 0, 0);
            m_heap->get_node()->save_subnode(sub);
            entry.id = old->id;
        } else {
            if (old)
                release_value(*old);
            const node_id sid = m_heap->get_node()->get_db()->allocate_node_id(0x1F);
            const auto sub = m_heap->get_node()->create_subnode(sid);
            sub->resize(size);
            sub->write(data, size, 0, 0);
            m_heap->get_node()->save_subnode(sub);
            entry.id = sid;
        }
    } else {
        // Heap values are small; the heap's writers take them as a vector.
        const std::vector<uint8_t> bytes(data, data + size);
        heap_id item = 0;
        if (oldExternal && !is_subnode_id(old->id)) {
            item = m_heap->reallocate_filled(old->id, bytes.size(), 0, bytes);
        } else {
            if (old)
                release_value(*old);
            if (!bytes.empty())
                item = m_heap->allocate_filled(bytes);
        }
        entry.id = item;
    }
    store_entry(id, entry, old.has_value());
}

void property_bag::write_string_prop(uint32_t tag, const DVWString& text)
{
    uint16_t type = uint16_t(tag & 0xFFFF);
    if (type != prop_type_string && type != prop_type_wstring)
        throw std::invalid_argument("invalid type");
    if (type == prop_type_wstring && !is_unicode_file()) {
        // An existing 8-bit value of the property keeps its type.
        const auto old = m_bth->lookup(uint16_t(tag >> 16));
        if (old && old->type == prop_type_string)
            type = prop_type_string;
    }
    if (type == prop_type_string && is_unicode_file())
        type = prop_type_wstring;
    const uint32_t stored = (tag & 0xFFFF0000u) | type;
    if (type == prop_type_wstring) {
        if constexpr (std::endian::native == std::endian::little) {
            // The text's units are already its UTF-16LE bytes.
            write_raw_prop(stored, reinterpret_cast<const uint8_t*>(text.data()), text.size() * sizeof(char16_t));
        } else {
            write_raw_prop(stored, DraveneStringUtilities::WideToUTF16LEBytes(text));
        }
        return;
    }
    auto encoding = get_text_encoding();
    if (!encoding)
        encoding = DraveneStringUtilities::EncodingForCodePage(1252);
    write_raw_prop(stored, text.empty() ? std::vector<uint8_t>{} : encode_8bit_text(text, encoding));
}

void property_bag::remove_prop(uint32_t tag)
{
    const uint16_t id = uint16_t(tag >> 16);
    const auto old = m_bth->lookup(id);
    if (!old)
        throw key_not_found<unsigned short>(id);
    ensure_heap();
    release_value(*old);
    m_bth = m_bth->remove(id);
    // The removal wrote the held records; the writes after it are held again.
    if (m_tree_held)
        m_bth->hold_stores();
}

// The heap's node holds every change, also when this bag is a copy whose own node handle is not
// that node.
void property_bag::save()
{
    (m_heap ? m_heap->get_node() : m_node)->save();
}

}  // namespace pstsdk
