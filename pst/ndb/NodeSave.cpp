// Changing a node and saving it: writes and resizes of its data, sub-nodes created, saved and
// deleted, and the references and releases that tell the block B-tree which blocks the node now
// uses.
//
// Releases are made by comparing the block ids of the node's trees as last saved with the ids
// they hold now: every block that left a tree is released once, however it left (changed,
// dropped by a shrink, skipped over by a collapsing tree, or removed with a sub-node).
#include <mutex>
#include <set>

#include "pst/ndb/DbContext.h"
#include "pst/ndb/Exceptions.h"
#include "pst/ndb/Node.h"

namespace pstsdk {

namespace {

using id_set = std::set<uint64_t>;

// The ids of a data tree as stored: only extended blocks are read, never the data itself.
void StoredDataIds(const shared_db_ptr& db, uint64_t id, id_set& ids, unsigned depth)
{
    if (id == 0 || depth > 2 || !ids.insert(id).second)
        return;
    if ((id & 2) == 0)
        return;
    const auto block = db->load_extended_block_by_id(db, id);
    for (size_t i = 0; i < block->child_count(); ++i) {
        if (block->get_level() == 2)
            StoredDataIds(db, block->get_child_id(i), ids, depth + 1);
        else if (block->get_child_id(i) != 0)
            ids.insert(block->get_child_id(i));
    }
}

// The ids of a data tree in memory; children never loaded are unchanged and count as stored.
void CurrentDataIds(const shared_db_ptr& db, const std::shared_ptr<data_block>& block, id_set& ids, unsigned depth)
{
    if (block->get_id() != 0)
        ids.insert(block->get_id());
    const auto extended = std::dynamic_pointer_cast<extended_block>(block);
    if (!extended || depth > 2)
        return;
    for (size_t i = 0; i < extended->child_count(); ++i) {
        if (const auto child = extended->get_child_block_ptr(i, false))
            CurrentDataIds(db, child, ids, depth + 1);
        else
            StoredDataIds(db, extended->get_child_id(i), ids, depth + 1);
    }
}

void StoredSubnodeIds(const shared_db_ptr& db, uint64_t id, id_set& ids)
{
    if (id == 0)
        return;
    ids.insert(id);
    const auto root = db->load_subnode_block_by_id(db, id);
    if (const auto nonleaf = std::dynamic_pointer_cast<subnode_nonleaf_block>(root))
        for (const auto& [key, child] : nonleaf->entries())
            ids.insert(child);
}

void CurrentSubnodeIds(const std::shared_ptr<subnode_block>& root, id_set& ids)
{
    if (root->get_id() != 0)
        ids.insert(root->get_id());
    if (const auto nonleaf = std::dynamic_pointer_cast<subnode_nonleaf_block>(root))
        for (const auto& [key, child] : nonleaf->entries())
            ids.insert(child);
}

void AddReleases(const shared_db_ptr& db, const id_set& before, const id_set& now, std::vector<block_change>& changes)
{
    for (const uint64_t id : before) {
        if (now.count(id) != 0)
            continue;
        BBTLEAFENTRY_INFO info;
        info.ref.id = id;
        const block_change change = db->make_block_change(info, true);
        if (change.op != 0)
            changes.push_back(change);
    }
}

void AddReference(const shared_db_ptr& db, const block& b, std::vector<block_change>& changes)
{
    BBTLEAFENTRY_INFO info;
    info.ref = {b.get_id(), b.get_address()};
    info.stored_size = b.get_disk_size();
    info.inflated_size = b.get_disk_size();
    info.ref_count = 2;
    changes.push_back(db->make_block_change(info, false));
}

// The same depth limit as the copies and sizes of whole nodes (NodeCopy.cpp).
constexpr unsigned kMaxSubnodeLevels = 66;

// Every block a sub-node tree stands on: its own blocks, and through every level each sub-node's
// data tree and sub-node tree.
void SubnodeTreeIds(const shared_db_ptr& db, const std::shared_ptr<subnode_block>& root, id_set& ids, unsigned depth)
{
    if (depth > kMaxSubnodeLevels)
        throw database_corrupt("sub-nodes nested too deeply");
    CurrentSubnodeIds(root, ids);
    std::vector<SLENTRY_INFO> entries;
    for (subnode_iterator it(root, false), end(root, true); it != end; ++it)
        entries.push_back(*it);
    for (const SLENTRY_INFO& entry : entries) {
        StoredDataIds(db, entry.data_bid, ids, 0);
        if (entry.subnode_bid != 0 && ids.count(entry.subnode_bid) == 0)
            SubnodeTreeIds(db, db->load_subnode_block_by_id(db, entry.subnode_bid), ids, depth + 1);
    }
}

std::shared_ptr<subnode_block> EmptySubnodeTree(const shared_db_ptr& db)
{
    return db->load_subnode_block_by_id(db, 0);
}

}  // namespace

uint64_t node_impl::linear_position(uint64_t page, int32_t offset)
{
    if (offset < 0)
        throw std::out_of_range("offset >= size()");
    if (page == 0)
        return uint64_t(offset);
    const uint64_t first = load_data_block()->get_page(0)->get_total_size();
    return page * first + uint64_t(offset);
}

size_t node_impl::write(const std::vector<uint8_t>& buffer, uint64_t page, int32_t offset)
{
    return write(buffer.data(), buffer.size(), page, offset);
}

size_t node_impl::write(const uint8_t* data, size_t size, uint64_t page, int32_t offset)
{
    if (size == 0)
        return 0;
    const uint64_t p = linear_position(page, offset);
    if (p >= this->size())
        throw std::out_of_range("offset >= size()");
    load_data_block();
    return m_data->write(data, size, p, m_data);
}

void node_impl::resize(uint64_t newSize)
{
    load_data_block();
    m_data->resize(newSize, m_data, true);
}

std::shared_ptr<node_impl> node_impl::create_subnode(node_id id)
{
    if (load_subnode_block()->lookup(id))
        throw duplicate_key<unsigned int>(id);
    SLENTRY_INFO info;
    info.nid = id;
    return std::make_shared<node_impl>(shared_from_this(), info);
}

void node_impl::save()
{
    load_data_block();
    load_subnode_block();
    if (m_container) {
        m_container->save_subnode(shared_from_this());
        m_container->save();
        return;
    }
    NBTLEAFENTRY_INFO info;
    info.nid = m_id;
    info.parent_nid = m_parent_id;
    info.data_bid = m_data->get_id();
    info.subnode_bid = m_subnodes->get_id();
    const node_change change = m_db->make_node_change(info, false);
    if (change.op != 0)
        m_db->apply_node_changes({change});
    write_blocks();
}

void node_impl::save_into_owner()
{
    if (!m_container) {
        save();
        return;
    }
    load_data_block();
    load_subnode_block();
    m_container->save_subnode(shared_from_this());
}

void node_impl::save_subnode(const std::shared_ptr<node_impl>& subnode)
{
    load_subnode_block();
    SLENTRY_INFO entry;
    entry.nid = subnode->m_id;
    entry.data_bid = subnode->m_data ? subnode->m_data->get_id() : subnode->m_original_data_id;
    entry.subnode_bid = subnode->m_subnodes ? subnode->m_subnodes->get_id() : subnode->m_original_subnode_id;
    {
        std::lock_guard<null_lock> guard(m_lock);
        // A second reference to the root for the whole change: the root is copied, never changed
        // under a reader of the old tree.
        const std::shared_ptr<subnode_block> root = m_subnodes;
        if (root->lookup(entry.nid)) {
            m_subnodes = root->modify(entry.nid, entry);
        } else {
            auto [holder, sibling] = root->insert(entry.nid, entry);
            if (sibling) {
                // Readers accept two levels only (leaves under one non-leaf block).
                if (holder->get_level() > 0)
                    throw std::length_error("too many sub-nodes in one node");
                m_subnodes = m_db->new_subnode_nonleaf_block({holder, sibling});
            } else {
                m_subnodes = holder;
            }
        }
    }
    subnode->write_blocks();
}

void node_impl::write_blocks()
{
    load_data_block();
    load_subnode_block();
    if (m_data->get_id() != m_data->get_original_id() || m_data->get_id() != m_original_data_id) {
        std::vector<block_change> changes;
        write_data_tree(m_data, changes);
        id_set before;
        id_set now;
        StoredDataIds(m_db, m_original_data_id, before, 0);
        CurrentDataIds(m_db, m_data, now, 0);
        AddReleases(m_db, before, now, changes);
        m_db->apply_block_changes(changes);
        m_original_data_id = m_data->get_id();
    }
    if (m_subnodes->get_id() != m_subnodes->get_original_id() || m_subnodes->get_id() != m_original_subnode_id) {
        std::vector<block_change> changes;
        write_subnode_tree(m_subnodes, changes);
        id_set before;
        id_set now;
        StoredSubnodeIds(m_db, m_original_subnode_id, before);
        CurrentSubnodeIds(m_subnodes, now);
        AddReleases(m_db, before, now, changes);
        m_db->apply_block_changes(changes);
        m_original_subnode_id = m_subnodes->get_id();
    }
}

// Children get their space before their parent, whose stored bytes name them.
void node_impl::write_data_tree(const std::shared_ptr<data_block>& block, std::vector<block_change>& changes)
{
    if (block->get_id() == block->get_original_id() || block->get_id() == 0)
        return;
    if (block->get_address() == 0) {
        if (extended_block* extended = as_extended(block.get())) {
            for (size_t i = 0; i < extended->child_count(); ++i) {
                // A child never loaded is unchanged; one never created is made now.
                auto child = extended->get_child_block_ptr(i, extended->get_child_id(i) == 0);
                if (!child)
                    continue;
                extended->set_child_id(i, child->get_id());
                write_data_tree(child, changes);
            }
        }
        m_db->write_data_block(block);
    }
    AddReference(m_db, *block, changes);
    block->mark_stored();
}

void node_impl::write_subnode_tree(const std::shared_ptr<subnode_block>& block, std::vector<block_change>& changes)
{
    if (block->get_id() == block->get_original_id() || block->get_id() == 0)
        return;
    if (block->get_address() == 0) {
        m_db->write_subnode_block(block);
        if (const auto nonleaf = std::dynamic_pointer_cast<subnode_nonleaf_block>(block))
            for (size_t i = 0; i < nonleaf->num_values(); ++i)
                if (const auto child = nonleaf->loaded_child(i))
                    write_subnode_tree(child, changes);
    }
    AddReference(m_db, *block, changes);
    block->mark_stored();
}

void node_impl::delete_subnode(node_id id)
{
    const auto entry = load_subnode_block()->lookup(id);
    if (!entry)
        throw key_not_found<unsigned int>(id);
    auto doomed = std::make_shared<node_impl>(shared_from_this(), *entry);
    doomed->drop_subnodes();
    doomed->drop_data();
    // Dropping the sub-node's own sub-nodes saved it again, which replaced this node's root.
    {
        std::lock_guard<null_lock> guard(m_lock);
        const std::shared_ptr<subnode_block> root = load_subnode_block();
        m_subnodes = root->remove(id);
        if (!m_subnodes)
            m_subnodes = EmptySubnodeTree(m_db);
    }
    save();
}

void node_impl::drop_subnodes()
{
    std::vector<node_id> ids;
    for (auto it = subnode_begin(), end = subnode_end(); it != end; ++it)
        ids.push_back(it->nid);
    for (const node_id id : ids)
        delete_subnode(id);
}

void node_impl::release_unsaved_subnodes()
{
    load_subnode_block();
    id_set now;
    id_set stored;
    SubnodeTreeIds(m_db, m_subnodes, now, 0);
    const auto storedRoot = m_db->load_subnode_block_by_id(m_db, m_original_subnode_id);
    if (m_original_subnode_id != 0)
        SubnodeTreeIds(m_db, storedRoot, stored, 0);
    // Blocks the stored tree names stay: only what the unsaved sub-nodes added goes.
    std::vector<block_change> changes;
    AddReleases(m_db, now, stored, changes);
    m_db->apply_block_changes(changes);
    std::lock_guard<null_lock> guard(m_lock);
    m_subnodes = storedRoot;
}

void node_impl::drop_data()
{
    load_data_block();
    id_set before;
    StoredDataIds(m_db, m_original_data_id, before, 0);
    std::vector<block_change> changes;
    AddReleases(m_db, before, {}, changes);
    m_db->apply_block_changes(changes);
    m_data = m_db->load_data_block_by_id(m_db, 0);
    m_original_data_id = 0;
}

}  // namespace pstsdk
