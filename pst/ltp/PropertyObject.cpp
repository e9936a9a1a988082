#include "pst/ltp/PropertyObject.h"

#include <set>

#include "core/text/StringConversions.h"

namespace pstsdk {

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
    m_bth = open_bth<unsigned short, disk::prop_entry>(m_heap, m_heap->get_root_id());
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
    return m_bth->lookup(uint16_t(tag >> 16)).has_value();
}

uint64_t property_bag::read_4byte_value(uint32_t tag) const
{
    return find(tag).id;
}

uint64_t property_bag::get_prop_size(uint32_t tag) const
{
    const uint32_t v = uint32_t(read_4byte_value(tag));
    if (is_subnode_id(v))
        return m_node->lookup_subnode(v)->size();
    return m_heap ? m_heap->allocation_size(v) : 0;
}

hnid_stream_device property_bag::open_prop_stream(uint32_t tag)
{
    const uint32_t v = uint32_t(read_4byte_value(tag));
    if (is_subnode_id(v))
        return hnid_stream_device(m_node->lookup_subnode(v));
    if (!m_heap)
        return hnid_stream_device(0, nullptr);
    return m_heap->open_stream(v);
}

std::vector<uint8_t> property_bag::read_variable_value(uint32_t tag) const
{
    const uint32_t v = uint32_t(read_4byte_value(tag));
    if (is_subnode_id(v))
        return m_node->lookup_subnode(v)->read_all();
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
