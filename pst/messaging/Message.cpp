#include "pst/messaging/Message.h"

#include <algorithm>
#include <typeinfo>

namespace pstsdk {

namespace {

std::pair<node_id, uint64_t> ChainKey(const node& n)
{
    return {n->get_id(), n->get_subnode_id()};
}

}  // namespace

std::shared_ptr<message> message_transform_row::operator()(const const_table_row_iter& it) const
{
    const node_id id = it.get_table()->get_row_id(it.get_row());
    return open_message(node(m_db->open_node(id)), m_parent);
}

std::shared_ptr<attachment> attachment_transform_row::operator()(const const_table_row_iter& it) const
{
    const node_id id = it.get_table()->get_row_id(it.get_row());
    return attachment::open(property_bag(node(m_node->lookup_subnode(id))), m_message);
}

message::message(construct_tag, const node& n, const std::shared_ptr<folder>& parent, embedding_chain chain)
    : m_bag(n), m_parent(parent), m_chain(std::move(chain))
{
    m_chain.push_back(ChainKey(n));
    if (m_bag.prop_exists(tag_message_flags))
        m_read = (m_bag.read_4byte_value(tag_message_flags) & message_flag_read) != 0;
}

std::shared_ptr<message> message::open(const node& n, const std::shared_ptr<folder>& parent, embedding_chain chain)
{
    return std::make_shared<message>(construct_tag{}, n, parent, std::move(chain));
}

std::shared_ptr<message> open_message(const node& n, const std::shared_ptr<folder>& parent)
{
    return message::open(n, parent, {});
}

std::shared_ptr<table_impl> message::open_subnode_table(std::shared_ptr<table_impl>& slot, node_id id)
{
    if (!slot)
        slot = open_table(node(m_bag.get_node()->lookup_subnode(id)));
    return slot;
}

std::shared_ptr<table_impl> message::get_attachment_table()
{
    return open_subnode_table(m_attachment_table, nid_attachment_table);
}

std::shared_ptr<table_impl> message::get_recipient_table()
{
    return open_subnode_table(m_recipient_table, nid_recipient_table);
}

size_t message::attachment_count()
{
    return count_subnode_table(m_attachment_table, nid_attachment_table);
}

size_t message::recipient_count()
{
    return count_subnode_table(m_recipient_table, nid_recipient_table);
}

size_t message::count_subnode_table(std::shared_ptr<table_impl>& slot, node_id id)
{
    // Asked of every item a backup reads: a message without the table answers without an exception.
    // The sub-node found is the one the table opens on, not looked up a second time. A table that
    // is there but cannot be read is an error, never an empty table: the message would pass for
    // one without recipients or attachments.
    std::shared_ptr<node_impl> found;
    if (!slot && !(found = m_bag.get_node()->find_subnode(id)))
        return 0;
    if (!slot)
        slot = open_table(node(std::move(found)));
    return size_t(slot->size());
}

attachment_iterator message::attachment_begin()
{
    const auto self = shared_from_this();
    return attachment_iterator(get_attachment_table()->begin(), attachment_transform_row(m_bag.get_node(), self));
}

attachment_iterator message::attachment_end()
{
    const auto self = shared_from_this();
    return attachment_iterator(get_attachment_table()->end(), attachment_transform_row(m_bag.get_node(), self));
}

recipient_iterator message::recipient_begin()
{
    return recipient_iterator(get_recipient_table()->begin(), recipient_transform_row());
}

recipient_iterator message::recipient_end()
{
    return recipient_iterator(get_recipient_table()->end(), recipient_transform_row());
}

attachment::attachment(construct_tag, property_bag bag, const std::shared_ptr<message>& owner)
    : m_bag(std::move(bag)), m_message(owner)
{
}

std::shared_ptr<attachment> attachment::open(property_bag bag, const std::shared_ptr<message>& owner)
{
    return std::make_shared<attachment>(construct_tag{}, std::move(bag), owner);
}

std::shared_ptr<message> attachment::open_as_message()
{
    if (m_bag.read_4byte_value(tag_attach_method) != attach_method_embedded)
        throw std::bad_cast();
    const auto reference = m_bag.read_variable_value(tag_attach_data_obj);
    if (reference.size() < 4)
        throw database_corrupt("embedded message reference too short");
    const node_id id = node_id(reference[0]) | node_id(reference[1]) << 8 | node_id(reference[2]) << 16 |
                       node_id(reference[3]) << 24;
    const embedding_chain& chain = m_message->get_embedding_chain();
    if (chain.size() > max_embedded_depth)
        throw embedded_message_error("embedded messages nested too deep");
    const node sub(m_bag.get_node()->lookup_subnode(id));
    // A message without sub-nodes holds no attachments, so it cannot lead back into its chain.
    const auto key = ChainKey(sub);
    if (key.second != 0 && std::find(chain.begin(), chain.end(), key) != chain.end())
        throw embedded_message_error("embedded message refers back to a message that holds it");
    return message::open(sub, nullptr, chain);
}

bool attachment::holds_object_storage() const
{
    if (!m_bag.prop_exists(tag_attach_data_obj) || m_bag.get_prop_type(tag_attach_data_obj) != prop_type_object)
        return false;
    return !m_bag.prop_exists(tag_attach_method) || m_bag.read_4byte_value(tag_attach_method) != attach_method_embedded;
}

bool attachment::has_content() const
{
    return m_bag.prop_exists(tag_attach_data_obj) &&
           (m_bag.get_prop_type(tag_attach_data_obj) != prop_type_object || holds_object_storage());
}

std::shared_ptr<node_impl> attachment::open_object_storage()
{
    if (!holds_object_storage())
        return nullptr;
    // The value is the storage's sub-node id and a size; the size is the writer's claim, the
    // sub-node's own data is what is read.
    const auto reference = m_bag.read_variable_value(tag_attach_data_obj);
    if (reference.size() < 4)
        throw database_corrupt("object reference too short");
    const node_id id = node_id(reference[0]) | node_id(reference[1]) << 8 | node_id(reference[2]) << 16 |
                       node_id(reference[3]) << 24;
    return m_bag.get_node()->lookup_subnode(id);
}

hnid_stream_device attachment::open_content_stream()
{
    if (auto storage = open_object_storage())
        return hnid_stream_device(storage);
    return m_bag.open_prop_stream(tag_attach_data_obj);
}

transform_row_iterator<message_transform_row> folder::message_begin()
{
    const auto self = shared_from_this();
    return message_iterator(get_contents_table()->begin(), message_transform_row(m_db, self));
}

transform_row_iterator<message_transform_row> folder::message_end()
{
    const auto self = shared_from_this();
    return message_iterator(get_contents_table()->end(), message_transform_row(m_db, self));
}

}  // namespace pstsdk
