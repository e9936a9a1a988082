// A node: its id, its data (one data block or block tree) and its sub-nodes, loaded on first use.
//
// Ownership: a node holds its data block, its sub-node block, its database and (for a sub-node)
// its owner; the owner does not hold its sub-nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "pst/ndb/Block.h"
#include "pst/ndb/SubnodeBlock.h"

namespace pstsdk {

// Values read into memory at once are limited to this size; larger ones are read as streams.
inline constexpr uint64_t max_in_memory_value = 64ull * 1024 * 1024;

class node_impl : public std::enable_shared_from_this<node_impl> {
public:
    node_impl(const shared_db_ptr& db, const NBTLEAFENTRY_INFO& info);
    node_impl(const std::shared_ptr<node_impl>& container, const SLENTRY_INFO& info);
    node_impl(const node_impl& other);

    node_id get_id() const { return m_id; }
    node_id get_parent_id() const { return m_parent_id; }
    void set_parent_id(node_id id) { m_parent_id = id; }
    uint64_t get_data_id() const { return m_original_data_id; }
    uint64_t get_subnode_id() const { return m_original_subnode_id; }
    shared_db_ptr get_db() const { return m_db; }

    // By reference: most callers only look through it, and every copy counts the block up and
    // down atomically.
    const std::shared_ptr<data_block>& load_data_block();
    std::shared_ptr<subnode_block> load_subnode_block();

    uint64_t size();
    uint64_t get_page_count();
    uint64_t page_size(uint64_t page);

    template <typename T>
    T read(uint64_t page, int32_t offset)
    {
        static_assert(sizeof(T) <= 8);
        const auto p = load_data_block()->get_page(page);
        const int64_t s = int64_t(p->get_total_size());
        if (int64_t(offset) >= s || offset < 0)
            throw std::out_of_range("offset >= size()");
        if (int64_t(offset) + int64_t(sizeof(T)) > s)
            throw std::out_of_range("sizeof(T) + offset >= size()");
        T value{};
        uint8_t bytes[sizeof(T)];
        p->read(bytes, sizeof(T), uint64_t(offset));
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= T(T(bytes[i]) << (8 * i));
        return value;
    }
    size_t read(std::vector<uint8_t>& buffer, uint64_t page, int32_t offset);
    // Bytes at a position of the whole stream (not of one page).
    size_t read_linear(uint8_t* buffer, uint64_t size, uint64_t offset);
    // The whole data; std::length_error above max_in_memory_value, database_corrupt when the
    // blocks hold other than the stated size.
    std::vector<uint8_t> read_all();

    std::shared_ptr<node_impl> lookup_subnode(node_id id);
    // The same, empty where the node has no such sub-node (most messages have no attachment table).
    std::shared_ptr<node_impl> find_subnode(node_id id);
    subnode_iterator subnode_begin();
    subnode_iterator subnode_end();

    // Writes at a position of the whole stream (page × the first page's size + offset); a write
    // never grows the stream: resize first.
    size_t write(const std::vector<uint8_t>& buffer, uint64_t page, int32_t offset);
    size_t write(const uint8_t* data, size_t size, uint64_t page, int32_t offset);
    template <typename T>
    size_t write(T value, uint64_t page, int32_t offset)
    {
        static_assert(sizeof(T) <= 8);
        std::vector<uint8_t> bytes(sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
        const uint64_t p = linear_position(page, offset);
        if (p + sizeof(T) > size())
            throw std::out_of_range("sizeof(T) + offset >= size()");
        return write(bytes, page, offset);
    }
    // The stream takes the new size (an error at 2 GiB or more, before anything changes).
    void resize(uint64_t size);

    // A new, empty sub-node; it joins this node's tree when it is saved.
    std::shared_ptr<node_impl> create_subnode(node_id id);
    // Stores the node's changes: its entry in its owner (up to the node B-tree) and file space
    // and block B-tree references for its new blocks; the bytes reach the file at commit.
    void save();
    // A sub-node's changes stored into its owner only, for a caller that saves the owner next:
    // the owner (and the trees above it) is then written once instead of once per sub-node. A
    // node without an owner is saved.
    void save_into_owner();
    void save_subnode(const std::shared_ptr<node_impl>& subnode);
    // Deletes a sub-node with everything below it, and saves this node.
    void delete_subnode(node_id id);
    void drop_subnodes();
    // Gives up the sub-nodes saved into this node since it was last saved itself: the blocks they
    // stand on are released and the node's sub-node tree is its stored one again. For a node
    // whose filling failed part way and that is abandoned, so no block is left without an owner.
    void release_unsaved_subnodes();
    // Releases the node's whole data; the node is left with an empty stream.
    void drop_data();

    // The data's size plus, through every level, the sizes of the sub-nodes listed below it;
    // key_not_found for a listed sub-node that cannot be opened.
    uint64_t total_size();
    // Gives this node (new, without data or sub-nodes) a copy of the source's data and sub-nodes
    // in new blocks: the two never share a block, so changing or freeing one leaves the other.
    // Sub-nodes keep their ids and are saved into this node; this node itself is not saved.
    void copy_content_from(const std::shared_ptr<node_impl>& source);

private:
    uint64_t total_size_below(unsigned depth);
    void copy_content_below(const std::shared_ptr<node_impl>& source, unsigned depth);
    uint64_t linear_position(uint64_t page, int32_t offset);
    void write_blocks();
    void write_data_tree(const std::shared_ptr<data_block>& block, std::vector<block_change>& changes);
    void write_subnode_tree(const std::shared_ptr<subnode_block>& block, std::vector<block_change>& changes);

    node_id m_id = 0;
    uint64_t m_original_data_id = 0;
    uint64_t m_original_subnode_id = 0;
    node_id m_original_parent_id = 0;
    std::shared_ptr<data_block> m_data;
    std::shared_ptr<subnode_block> m_subnodes;
    node_id m_parent_id = 0;
    std::shared_ptr<node_impl> m_container;
    shared_db_ptr m_db;
    null_lock m_lock;
};

// The handle callers hold. Copies are independent nodes over the same blocks.
class node {
public:
    node() = default;
    explicit node(std::shared_ptr<node_impl> impl) : m_impl(std::move(impl)) {}
    node(const node& other) : m_impl(other.m_impl ? std::make_shared<node_impl>(*other.m_impl) : nullptr) {}
    node& operator=(const node& other)
    {
        if (this != &other)
            m_impl = other.m_impl ? std::make_shared<node_impl>(*other.m_impl) : nullptr;
        return *this;
    }
    node(node&&) = default;
    node& operator=(node&&) = default;

    node_impl* operator->() const { return m_impl.get(); }
    const std::shared_ptr<node_impl>& get_impl() const { return m_impl; }
    explicit operator bool() const { return bool(m_impl); }

private:
    std::shared_ptr<node_impl> m_impl;
};

}  // namespace pstsdk
