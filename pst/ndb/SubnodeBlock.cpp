#include "pst/ndb/SubnodeBlock.h"

#include "pst/ndb/Page.h"

namespace pstsdk {

// --- Changes ---

subnode_leaf_block::subnode_leaf_block(const subnode_leaf_block& other)
    : btree_node<unsigned int, SLENTRY_INFO>(),
      subnode_block(other.get_db(), 0, 0, 0, 0, other.m_max_entries),
      btree_node_leaf<unsigned int, SLENTRY_INFO>(),
      std::enable_shared_from_this<subnode_leaf_block>(),
      m_entries(other.m_entries)
{
    become_copy_of(other);
    touch();
}

size_t subnode_leaf_block::position_of(unsigned int id) const
{
    const long long pos = entry_search(m_entries, id);
    if (pos < 0 || m_entries[size_t(pos)].first != id)
        throw key_not_found<unsigned int>(id);
    return size_t(pos);
}

std::pair<subnode_block::block_ptr, subnode_block::block_ptr> subnode_leaf_block::insert(unsigned int id,
                                                                                        const SLENTRY_INFO& value)
{
    auto self = shared_from_this();
    if (self.use_count() > 2)
        return std::make_shared<subnode_leaf_block>(*this)->insert(id, value);
    touch();
    const long long pos = entry_search(m_entries, id);
    if (pos >= 0 && m_entries[size_t(pos)].first == id) {
        m_entries[size_t(pos)].second = value;
        return {self, nullptr};
    }
    m_entries.insert(m_entries.begin() + (pos + 1), {id, value});
    if (m_entries.size() <= m_max_entries)
        return {self, nullptr};
    auto sibling = std::make_shared<subnode_leaf_block>(get_db(), 0, 0, 0, m_max_entries,
                                                        std::vector<std::pair<unsigned int, SLENTRY_INFO>>{m_entries.back()});
    sibling->touch();
    m_entries.pop_back();
    return {self, sibling};
}

subnode_block::block_ptr subnode_leaf_block::modify(unsigned int id, const SLENTRY_INFO& value)
{
    auto self = shared_from_this();
    if (self.use_count() > 2)
        return std::make_shared<subnode_leaf_block>(*this)->modify(id, value);
    const size_t pos = position_of(id);
    touch();
    m_entries[pos].second = value;
    return self;
}

subnode_block::block_ptr subnode_leaf_block::remove(unsigned int id)
{
    auto self = shared_from_this();
    if (self.use_count() > 2)
        return std::make_shared<subnode_leaf_block>(*this)->remove(id);
    const size_t pos = position_of(id);
    touch();
    m_entries.erase(m_entries.begin() + long(pos));
    if (m_entries.empty())
        return nullptr;
    return self;
}

subnode_nonleaf_block::subnode_nonleaf_block(const shared_db_ptr& db, uint64_t maxEntries,
                                             const std::vector<block_ptr>& children)
    : subnode_block(db, 0, 0, 0, 1, maxEntries), m_child_blocks(children)
{
    for (const auto& child : children)
        m_entries.push_back({child->get_key(0), child->get_id()});
    touch();
}

subnode_nonleaf_block::subnode_nonleaf_block(const subnode_nonleaf_block& other)
    : btree_node<unsigned int, SLENTRY_INFO>(),
      subnode_block(other.get_db(), 0, 0, 0, 1, other.m_max_entries),
      btree_node_nonleaf<unsigned int, SLENTRY_INFO>(),
      std::enable_shared_from_this<subnode_nonleaf_block>(),
      m_entries(other.m_entries),
      m_child_blocks(other.m_child_blocks)
{
    become_copy_of(other);
    touch();
}

size_t subnode_nonleaf_block::position_of(unsigned int id) const
{
    const long long pos = entry_search(m_entries, id);
    if (pos < 0)
        throw key_not_found<unsigned int>(id);
    return size_t(pos);
}

std::shared_ptr<subnode_block>& subnode_nonleaf_block::child_slot(size_t pos)
{
    get_child_block(pos);
    return m_child_blocks[pos];
}

void subnode_nonleaf_block::set_child(size_t pos, const block_ptr& child)
{
    if (child->num_values() == 0)
        throw database_corrupt("empty sub-node block");
    m_entries[pos] = {child->get_key(0), child->get_id()};
    m_child_blocks[pos] = child;
}

std::pair<subnode_block::block_ptr, subnode_block::block_ptr> subnode_nonleaf_block::insert(unsigned int id,
                                                                                          const SLENTRY_INFO& value)
{
    auto self = shared_from_this();
    if (self.use_count() > 2)
        return std::make_shared<subnode_nonleaf_block>(*this)->insert(id, value);
    if (m_entries.empty())
        throw database_corrupt("empty sub-node block");
    touch();
    const long long found = entry_search(m_entries, id);
    const size_t pos = found < 0 ? 0 : size_t(found);
    auto [child, sibling] = child_slot(pos)->insert(id, value);
    set_child(pos, child);
    if (!sibling)
        return {self, nullptr};
    m_entries.insert(m_entries.begin() + long(pos + 1), {sibling->get_key(0), sibling->get_id()});
    m_child_blocks.insert(m_child_blocks.begin() + long(pos + 1), sibling);
    if (m_entries.size() <= m_max_entries)
        return {self, nullptr};
    auto split = std::make_shared<subnode_nonleaf_block>(get_db(), m_max_entries, std::vector<block_ptr>{m_child_blocks.back()});
    m_entries.pop_back();
    m_child_blocks.pop_back();
    return {self, split};
}

subnode_block::block_ptr subnode_nonleaf_block::modify(unsigned int id, const SLENTRY_INFO& value)
{
    auto self = shared_from_this();
    if (self.use_count() > 2)
        return std::make_shared<subnode_nonleaf_block>(*this)->modify(id, value);
    const size_t pos = position_of(id);
    touch();
    set_child(pos, child_slot(pos)->modify(id, value));
    return self;
}

subnode_block::block_ptr subnode_nonleaf_block::remove(unsigned int id)
{
    auto self = shared_from_this();
    if (self.use_count() > 2)
        return std::make_shared<subnode_nonleaf_block>(*this)->remove(id);
    const size_t pos = position_of(id);
    touch();
    if (auto child = child_slot(pos)->remove(id)) {
        set_child(pos, child);
        return self;
    }
    m_entries.erase(m_entries.begin() + long(pos));
    m_child_blocks.erase(m_child_blocks.begin() + long(pos));
    if (m_entries.empty())
        return nullptr;
    return self;
}

// --- Reading ---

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
