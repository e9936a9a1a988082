// Sub-node blocks: the SLBLOCK (leaf) and SIBLOCK (non-leaf) trees that give a node its sub-nodes,
// and the iteration over all sub-nodes of a tree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pst/ndb/Block.h"
#include "pst/ndb/BTreeNode.h"

namespace pstsdk {

struct SLENTRY_INFO {
    uint32_t nid = 0;
    uint64_t data_bid = 0;
    uint64_t subnode_bid = 0;
};

class subnode_block : public block, public virtual btree_node<unsigned int, SLENTRY_INFO> {
public:
    subnode_block(const shared_db_ptr& db, uint64_t id, uint64_t address, uint16_t diskSize, uint16_t level,
                  uint64_t maxEntries)
        : block(db, id, address, diskSize), m_level(level), m_max_entries(maxEntries)
    {
    }
    bool is_internal() const override { return true; }

    using block_ptr = std::shared_ptr<subnode_block>;
    // Changes, copy-on-write: a block that another owner besides the caller holds is left as it
    // is and a copy with a fresh id changed instead; the copy takes over the stored id of the
    // block it replaces, so saving the node releases that block. insert returns the block now
    // holding the entry and a new right sibling when it split (an existing id has its value
    // replaced); remove returns null when no entry remains.
    virtual std::pair<block_ptr, block_ptr> insert(unsigned int id, const SLENTRY_INFO& value) = 0;
    virtual block_ptr modify(unsigned int id, const SLENTRY_INFO& value) = 0;
    virtual block_ptr remove(unsigned int id) = 0;

    uint16_t get_level() const { return m_level; }
    uint64_t get_max_entries() const { return m_max_entries; }

protected:
    uint16_t m_level = 0;
    uint64_t m_max_entries = 0;
};

class subnode_leaf_block : public subnode_block,
                           public btree_node_leaf<unsigned int, SLENTRY_INFO>,
                           public std::enable_shared_from_this<subnode_leaf_block> {
public:
    subnode_leaf_block(const shared_db_ptr& db, uint64_t id, uint64_t address, uint16_t diskSize, uint64_t maxEntries,
                       std::vector<std::pair<unsigned int, SLENTRY_INFO>> entries)
        : subnode_block(db, id, address, diskSize, 0, maxEntries), m_entries(std::move(entries))
    {
    }
    subnode_leaf_block(const subnode_leaf_block& other);
    unsigned int get_key(size_t pos) const override { return m_entries[pos].first; }
    size_t num_values() const override { return m_entries.size(); }
    const SLENTRY_INFO& get_value(size_t pos) const override { return m_entries[pos].second; }
    const std::vector<std::pair<unsigned int, SLENTRY_INFO>>& entries() const { return m_entries; }

    std::pair<block_ptr, block_ptr> insert(unsigned int id, const SLENTRY_INFO& value) override;
    block_ptr modify(unsigned int id, const SLENTRY_INFO& value) override;
    block_ptr remove(unsigned int id) override;

private:
    size_t position_of(unsigned int id) const;

    std::vector<std::pair<unsigned int, SLENTRY_INFO>> m_entries;
};

// Its children are always leaves: a non-leaf block never loads another non-leaf, so no sub-node
// tree can refer to itself.
class subnode_nonleaf_block : public subnode_block,
                              public btree_node_nonleaf<unsigned int, SLENTRY_INFO>,
                              public std::enable_shared_from_this<subnode_nonleaf_block> {
public:
    subnode_nonleaf_block(const shared_db_ptr& db, uint64_t id, uint64_t address, uint16_t diskSize,
                          uint64_t maxEntries, std::vector<std::pair<unsigned int, uint64_t>> entries)
        : subnode_block(db, id, address, diskSize, 1, maxEntries),
          m_entries(std::move(entries)),
          m_child_blocks(m_entries.size())
    {
    }
    // A new block over children in memory (their first keys and ids), touched: a fresh id.
    subnode_nonleaf_block(const shared_db_ptr& db, uint64_t maxEntries, const std::vector<block_ptr>& children);
    subnode_nonleaf_block(const subnode_nonleaf_block& other);

    std::pair<block_ptr, block_ptr> insert(unsigned int id, const SLENTRY_INFO& value) override;
    block_ptr modify(unsigned int id, const SLENTRY_INFO& value) override;
    block_ptr remove(unsigned int id) override;
    const std::vector<std::pair<unsigned int, uint64_t>>& entries() const { return m_entries; }
    // The child in memory at a position, or null when it was never loaded (so never changed).
    std::shared_ptr<subnode_block> loaded_child(size_t pos) const { return m_child_blocks[pos]; }
    unsigned int get_key(size_t pos) const override { return m_entries[pos].first; }
    size_t num_values() const override { return m_entries.size(); }
    uint64_t get_child_id(size_t pos) const { return m_entries[pos].second; }

    std::shared_ptr<subnode_block> get_child_block(size_t pos) const;
    std::shared_ptr<btree_node<unsigned int, SLENTRY_INFO>> get_child(size_t pos) override;
    std::shared_ptr<const btree_node<unsigned int, SLENTRY_INFO>> get_child(size_t pos) const override;

private:
    size_t position_of(unsigned int id) const;
    // The child at a position, loaded into its slot; changes go through the slot.
    std::shared_ptr<subnode_block>& child_slot(size_t pos);
    void set_child(size_t pos, const block_ptr& child);

    std::vector<std::pair<unsigned int, uint64_t>> m_entries;
    mutable std::vector<std::shared_ptr<subnode_block>> m_child_blocks;
};

// Every leaf entry of a sub-node tree in ascending id. Trees are at most two levels deep (a
// non-leaf block's children are leaves).
class subnode_iterator {
public:
    subnode_iterator(const std::shared_ptr<subnode_block>& root, bool atEnd);

    const SLENTRY_INFO& operator*() const { return m_leaf->get_value(m_pos); }
    const SLENTRY_INFO* operator->() const { return &m_leaf->get_value(m_pos); }
    subnode_iterator& operator++();
    bool operator==(const subnode_iterator& other) const { return m_leaf == other.m_leaf && m_pos == other.m_pos; }
    bool operator!=(const subnode_iterator& other) const { return !(*this == other); }

private:
    void descend(bool toEnd);

    std::shared_ptr<subnode_nonleaf_block> m_parent;
    size_t m_parent_pos = 0;
    std::shared_ptr<subnode_leaf_block> m_leaf;
    size_t m_pos = 0;
};

}  // namespace pstsdk
