#include "pst/ndb/SubnodeBlock.h"

namespace pstsdk {

std::shared_ptr<subnode_block> subnode_nonleaf_block::get_child_block(size_t pos) const
{
    if (!m_child_blocks[pos]) {
        const shared_db_ptr db = get_db();
        m_child_blocks[pos] = db->load_subnode_leaf_block_by_id(db, m_entries[pos].second);
    }
    return m_child_blocks[pos];
}

std::shared_ptr<btree_node<unsigned int, SLENTRY_INFO>> subnode_nonleaf_block::get_child(size_t pos)
{
    return get_child_block(pos);
}

std::shared_ptr<const btree_node<unsigned int, SLENTRY_INFO>> subnode_nonleaf_block::get_child(size_t pos) const
{
    return get_child_block(pos);
}

subnode_iterator::subnode_iterator(const std::shared_ptr<subnode_block>& root, bool atEnd)
{
    if (auto leaf = std::dynamic_pointer_cast<subnode_leaf_block>(root)) {
        m_leaf = std::move(leaf);
        m_pos = atEnd ? m_leaf->num_values() : 0;
        return;
    }
    m_parent = std::dynamic_pointer_cast<subnode_nonleaf_block>(root);
    if (!m_parent || m_parent->num_values() == 0)
        return;
    m_parent_pos = atEnd ? m_parent->num_values() - 1 : 0;
    descend(atEnd);
    if (!atEnd && m_pos == m_leaf->num_values()) {
        // An empty first leaf: move on as an increment would.
        while (m_pos == m_leaf->num_values() && m_parent_pos + 1 < m_parent->num_values()) {
            ++m_parent_pos;
            descend(false);
        }
    }
}

void subnode_iterator::descend(bool toEnd)
{
    m_leaf = std::dynamic_pointer_cast<subnode_leaf_block>(m_parent->get_child_block(m_parent_pos));
    m_pos = toEnd ? m_leaf->num_values() : 0;
}

subnode_iterator& subnode_iterator::operator++()
{
    if (!m_leaf)
        return *this;
    if (m_pos < m_leaf->num_values())
        ++m_pos;
    while (m_pos == m_leaf->num_values() && m_parent && m_parent_pos + 1 < m_parent->num_values()) {
        ++m_parent_pos;
        descend(false);
    }
    return *this;
}

}  // namespace pstsdk
