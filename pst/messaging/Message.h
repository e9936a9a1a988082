// Messages of a folder, their attachments, recipients and embedded messages.
//
// Ownership: an attachment keeps its message alive, a message its parent folder. No object keeps
// a page or block of the engine beyond what its property bag and tables hold, so the writing
// side can tell by owner counts whether a block is shared.
//
// Embedded messages nest inside attachments; a damaged file can make an embedded message name an
// ancestor's sub-nodes. Every message knows the chain of messages it is embedded in, and opening
// one past the depth cap or met again in its own chain fails with embedded_message_error.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "pst/ltp/Folder.h"

namespace pstsdk {

class attachment;
class message;

inline constexpr uint32_t tag_message_flags = 0x0E070003;
inline constexpr uint32_t tag_attach_method = 0x37050003;
inline constexpr uint32_t tag_attach_data_obj = 0x37010102;
inline constexpr uint32_t message_flag_read = 0x01;
inline constexpr uint32_t attach_method_embedded = 5;
inline constexpr node_id nid_attachment_table = 0x671;
inline constexpr node_id nid_recipient_table = 0x692;
inline constexpr size_t max_embedded_depth = 32;

// A message embedded beyond the depth cap, or one that names a message it is embedded in.
class embedded_message_error : public database_corrupt {
public:
    explicit embedded_message_error(const std::string& error) : database_corrupt(error) {}
};

// A row iterator paired with what turns a row into an object; a new object at each dereference.
template <typename Transform>
class transform_row_iterator {
public:
    transform_row_iterator(const_table_row_iter it, Transform transform) : m_it(std::move(it)), m_transform(std::move(transform)) {}
    auto operator*() const { return m_transform(m_it); }
    transform_row_iterator& operator++()
    {
        ++m_it;
        return *this;
    }
    bool operator==(const transform_row_iterator& other) const { return m_it == other.m_it; }
    bool operator!=(const transform_row_iterator& other) const { return !(*this == other); }
    uint32_t get_row_id() const { return m_it.get_table()->get_row_id(m_it.get_row()); }

private:
    const_table_row_iter m_it;
    Transform m_transform;
};

// One row of a message's recipient table, read as a property object.
class recipient : public const_table_row {
public:
    explicit recipient(const const_table_row& row) : const_table_row(row) {}
};

// Where a message stands among the messages it is embedded in: its node id and the block of its
// sub-node tree, for each message from the outermost one down to itself.
using embedding_chain = std::vector<std::pair<node_id, uint64_t>>;

class message_transform_row {
public:
    message_transform_row(const shared_db_ptr& db, const std::shared_ptr<folder>& parent) : m_db(db), m_parent(parent) {}
    std::shared_ptr<message> operator()(const const_table_row_iter& it) const;

private:
    shared_db_ptr m_db;
    std::shared_ptr<folder> m_parent;
};

class attachment_transform_row {
public:
    attachment_transform_row(const node& n, const std::shared_ptr<message>& m) : m_node(n), m_message(m) {}
    std::shared_ptr<attachment> operator()(const const_table_row_iter& it) const;

private:
    node m_node;
    std::shared_ptr<message> m_message;
};

class recipient_transform_row {
public:
    std::shared_ptr<recipient> operator()(const const_table_row_iter& it) const
    {
        return std::make_shared<recipient>(*it);
    }
};

using message_iterator = transform_row_iterator<message_transform_row>;
using attachment_iterator = transform_row_iterator<attachment_transform_row>;
using recipient_iterator = transform_row_iterator<recipient_transform_row>;

class message : public std::enable_shared_from_this<message> {
    struct construct_tag {};

public:
    message(construct_tag, const node& n, const std::shared_ptr<folder>& parent, embedding_chain chain);
    static std::shared_ptr<message> open(const node& n, const std::shared_ptr<folder>& parent, embedding_chain chain);

    node_id get_id() const { return m_bag.get_node()->get_id(); }
    const property_bag& get_property_bag() const { return m_bag; }
    property_bag& get_property_bag() { return m_bag; }
    // Empty for an embedded message and one opened without its folder.
    std::shared_ptr<folder> get_parent() const { return m_parent; }
    // The read bit of PR_MESSAGE_FLAGS as it was at opening.
    bool get_read_flag() const { return m_read; }
    // 0 for a message of a folder, 1 for one embedded in it, and so on.
    size_t get_embedding_depth() const { return m_chain.size() - 1; }
    const embedding_chain& get_embedding_chain() const { return m_chain; }

    // key_not_found<unsigned int> when the message has no such table.
    std::shared_ptr<table_impl> get_attachment_table();
    std::shared_ptr<table_impl> get_recipient_table();
    // 0 when the table is absent.
    size_t attachment_count();
    // 0 when the table is absent or cannot be read.
    size_t recipient_count();

    attachment_iterator attachment_begin();
    attachment_iterator attachment_end();
    recipient_iterator recipient_begin();
    recipient_iterator recipient_end();

private:
    std::shared_ptr<table_impl> open_subnode_table(std::shared_ptr<table_impl>& slot, node_id id);

    property_bag m_bag;
    std::shared_ptr<table_impl> m_attachment_table;
    std::shared_ptr<table_impl> m_recipient_table;
    std::shared_ptr<folder> m_parent;
    // Embedded messages added as attachments and not saved yet (the writing side fills it).
    std::list<std::pair<node_id, std::shared_ptr<message>>> m_pending_embedded;
    bool m_read = false;
    embedding_chain m_chain;
};

// A message over a node of the file (or an embedded message's sub-node), held by a new shared pointer.
std::shared_ptr<message> open_message(const node& n, const std::shared_ptr<folder>& parent);

class attachment : public std::enable_shared_from_this<attachment> {
    struct construct_tag {};

public:
    attachment(construct_tag, property_bag bag, const std::shared_ptr<message>& owner);
    static std::shared_ptr<attachment> open(property_bag bag, const std::shared_ptr<message>& owner);

    node_id get_id() const { return m_bag.get_node()->get_id(); }
    const property_bag& get_property_bag() const { return m_bag; }
    property_bag& get_property_bag() { return m_bag; }
    std::shared_ptr<message> get_message() const { return m_message; }

    // The embedded message (no parent folder): std::bad_cast unless PR_ATTACH_METHOD is 5;
    // embedded_message_error past the depth cap or for a message of its own chain.
    std::shared_ptr<message> open_as_message();

private:
    property_bag m_bag;
    std::shared_ptr<message> m_message;
};

}  // namespace pstsdk
