// B-trees on a heap: sorted fixed-size records in heap items, for the properties of a property
// context (16-bit id to prop_entry) and the row index of a table (32-bit row id to row number).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pst/ltp/Heap.h"
#include "pst/ndb/BTreeNode.h"
#include "pst/ndb/DiskLayout.h"

namespace pstsdk {

namespace disk {

struct prop_entry {
    uint16_t type = 0;
    uint32_t id = 0;  // the value itself or the HNID of where it lies
};

}  // namespace disk

// A tree deeper than this can only come from damage: one level of 3,580-byte items already holds
// hundreds of records.
inline constexpr unsigned max_bth_levels = 8;

template <typename V>
struct bth_value_traits;

template <>
struct bth_value_traits<disk::prop_entry> {
    static constexpr size_t size = 6;
    static disk::prop_entry read(const uint8_t* p) { return {uint16_t(read_le(p, 2)), uint32_t(read_le(p + 2, 4))}; }
    static void write(uint8_t* p, const disk::prop_entry& v)
    {
        write_le(p, 2, v.type);
        write_le(p + 2, 4, v.id);
    }
};

template <>
struct bth_value_traits<unsigned short> {
    static constexpr size_t size = 2;
    static unsigned short read(const uint8_t* p) { return uint16_t(read_le(p, 2)); }
    static void write(uint8_t* p, unsigned short v) { write_le(p, 2, v); }
};

template <>
struct bth_value_traits<unsigned int> {
    static constexpr size_t size = 4;
    static unsigned int read(const uint8_t* p) { return uint32_t(read_le(p, 4)); }
    static void write(uint8_t* p, unsigned int v) { write_le(p, 4, v); }
};

// The heap item that holds a tree's 8-byte header, found from the heap alone: a property
// context's root item, or the row index named in a table's header item.
inline heap_id bth_header_id(heap_impl& heap)
{
    const heap_id root = heap.get_root_id();
    const uint8_t client = heap.get_client_signature();
    if (client == heap_sig_pc)
        return root;
    if (client == heap_sig_tc) {
        if (heap.allocation_size(root) < 14)
            throw database_corrupt("table header too short");
        std::vector<uint8_t> bytes(4);
        heap.read(bytes, root, 10);
        return uint32_t(read_le(bytes.data(), 4));
    }
    throw std::logic_error("the heap holds no tree whose header it names");
}

template <typename K, typename V>
class bth_node : public virtual btree_node<K, V> {
public:
    bth_node(const std::shared_ptr<heap_impl>& heap, heap_id id, uint16_t level) : m_heap(heap), m_id(id), m_level(level) {}
    bth_node(const bth_node&) = delete;
    bth_node& operator=(const bth_node&) = delete;

    // Changes, called on the root: each returns the root after the change (a new one when the
    // tree grew or shrank) and keeps the tree's header item in step. insert refuses a key that is
    // there (duplicate_key), modify and remove one that is not (key_not_found).
    std::shared_ptr<bth_node> insert(const K& key, const V& value)
    {
        auto grown = insert_below(key, value);
        std::shared_ptr<bth_node> root = self();
        if (grown) {
            if (m_level + 1 > int(max_bth_levels))
                throw std::length_error("bth index too deep");
            root = make_root({{first_key(), m_id}, {grown->first, grown->second->get_id()}}, {root, grown->second});
        }
        root->store_header();
        return root;
    }
    std::shared_ptr<bth_node> modify(const K& key, const V& value)
    {
        modify_below(key, value);
        store_header();
        return self();
    }
    std::shared_ptr<bth_node> remove(const K& key)
    {
        std::shared_ptr<bth_node> root = self();
        if (remove_below(key))
            root = make_empty_leaf();
        root->store_header();
        return root;
    }

    // Held, a root leaf keeps its changes in memory and writes its item once, at
    // write_held_stores: each write of a growing leaf otherwise moves every heap item behind it
    // (a new message's values, made one after another, behind its property tree). Lookups see
    // the changes at once; nothing may read the tree's item from the heap or save the node
    // before the write. A split or a removal writes the leaf and ends the hold.
    void hold_stores() { hold_below(); }
    std::shared_ptr<bth_node> write_held_stores()
    {
        write_held_below();
        store_header();
        return self();
    }

    heap_id get_id() const { return m_id; }
    uint16_t get_level() const { return m_level; }
    const std::shared_ptr<heap_impl>& get_heap() const { return m_heap; }
    heap_id get_header_id() const { return bth_header_id(*m_heap); }

    // The tree's own steps below the root. A node that grows past one heap item splits: it keeps
    // the lower half and returns the upper half as a new sibling with its first key.
    virtual std::optional<std::pair<K, std::shared_ptr<bth_node>>> insert_below(const K& key, const V& value) = 0;
    virtual void modify_below(const K& key, const V& value) = 0;
    // True when the node lost its last record; its heap item is then freed.
    virtual bool remove_below(const K& key) = 0;
    virtual K first_key() const = 0;
    virtual void hold_below() {}
    virtual void write_held_below() {}

protected:
    virtual std::shared_ptr<bth_node> self() = 0;
    std::shared_ptr<bth_node> make_root(std::vector<std::pair<K, heap_id>> entries,
                                        std::vector<std::shared_ptr<bth_node>> children);
    std::shared_ptr<bth_node> make_empty_leaf();

    // Writes the records into the node's item, allocating or resizing it (the id may change).
    void store_item(const std::vector<uint8_t>& bytes)
    {
        if (bytes.empty()) {
            m_heap->free(m_id);
            m_id = 0;
            return;
        }
        m_id = m_id == 0 ? m_heap->allocate_filled(bytes) : m_heap->reallocate_filled(m_id, bytes.size(), 0, bytes);
    }
    void store_header()
    {
        const heap_id header = get_header_id();
        std::vector<uint8_t> bytes(8);
        m_heap->read(bytes, header, 0);
        // Most changes keep the root where it was: the header then stays as it is.
        if (bytes[3] == uint8_t(m_level) && read_le(bytes.data() + 4, 4) == m_id)
            return;
        bytes[3] = uint8_t(m_level);
        write_le(bytes.data() + 4, 4, m_id);
        m_heap->write(bytes, header, 0);
    }

    std::shared_ptr<heap_impl> m_heap;
    heap_id m_id = 0;
    uint16_t m_level = 0;
};

template <typename K, typename V>
class bth_leaf_node : public bth_node<K, V>,
                      public btree_node_leaf<K, V>,
                      public std::enable_shared_from_this<bth_leaf_node<K, V>> {
public:
    static constexpr size_t record_size = sizeof(K) + bth_value_traits<V>::size;
    static constexpr size_t capacity = max_heap_allocation / record_size;

    bth_leaf_node(const std::shared_ptr<heap_impl>& heap, heap_id id, std::vector<std::pair<K, V>> entries)
        : bth_node<K, V>(heap, id, 0), m_entries(std::move(entries))
    {
    }
    K get_key(size_t pos) const override { return m_entries[pos].first; }
    size_t num_values() const override { return m_entries.size(); }
    const V& get_value(size_t pos) const override { return m_entries[pos].second; }
    K first_key() const override { return m_entries.empty() ? K{} : m_entries.front().first; }

    std::optional<std::pair<K, std::shared_ptr<bth_node<K, V>>>> insert_below(const K& key, const V& value) override
    {
        auto at = lower(key);
        if (at != m_entries.end() && at->first == key)
            throw duplicate_key<K>(key);
        const size_t pos = size_t(at - m_entries.begin());
        m_entries.insert(at, {key, value});
        if (m_entries.size() <= capacity) {
            store(pos);
            return std::nullopt;
        }
        // The new root names this leaf's item: it is written now and stays so.
        m_held = false;
        m_pending = false;
        std::vector<std::pair<K, V>> upper(m_entries.begin() + m_entries.size() / 2, m_entries.end());
        m_entries.resize(m_entries.size() / 2);
        store();
        auto sibling = std::make_shared<bth_leaf_node>(this->m_heap, 0, std::move(upper));
        sibling->store();
        return std::make_pair(sibling->first_key(), std::shared_ptr<bth_node<K, V>>(sibling));
    }
    void modify_below(const K& key, const V& value) override
    {
        auto at = lower(key);
        if (at == m_entries.end() || !(at->first == key))
            throw key_not_found<K>(key);
        at->second = value;
        store(size_t(at - m_entries.begin()));
    }
    bool remove_below(const K& key) override
    {
        auto at = lower(key);
        if (at == m_entries.end() || !(at->first == key))
            throw key_not_found<K>(key);
        write_held_below();
        at = lower(key);
        const size_t pos = size_t(at - m_entries.begin());
        m_entries.erase(at);
        store(pos);
        return m_entries.empty();
    }

protected:
    std::shared_ptr<bth_node<K, V>> self() override { return this->shared_from_this(); }
    void hold_below() override { m_held = true; }
    void write_held_below() override
    {
        m_held = false;
        if (!m_pending)
            return;
        m_pending = false;
        store(m_pending_from);
    }

private:
    typename std::vector<std::pair<K, V>>::iterator lower(const K& key)
    {
        return std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                [](const std::pair<K, V>& e, const K& k) { return e.first < k; });
    }
    // The records from `from` on are written: those before it are in the item already, unless
    // the item is new, has moved, or an earlier store stopped half-way. A long leaf (a contents
    // table's row index) then costs one record per appended row, not all of them again.
    void store(size_t from = 0)
    {
        if (m_held) {
            // The records before the first change stay as the item holds them.
            m_pending_from = m_pending ? std::min(m_pending_from, from) : from;
            m_pending = true;
            return;
        }
        if (m_entries.empty()) {
            this->store_item({});
            return;
        }
        if (!m_item_whole)
            from = 0;
        m_item_whole = false;
        const size_t total = m_entries.size() * record_size;
        const heap_id old = this->m_id;
        if (old == 0)
            from = 0;
        std::vector<uint8_t> bytes = records(from);
        // Resized and written in one step; an item that had to move gets all its records.
        this->m_id = old == 0 ? this->m_heap->allocate_filled(bytes)
                              : this->m_heap->reallocate_filled(old, total, from * record_size, bytes);
        if (this->m_id != old && from != 0)
            this->m_heap->write(records(0), this->m_id, 0);
        m_item_whole = true;
    }
    std::vector<uint8_t> records(size_t from) const
    {
        std::vector<uint8_t> bytes((m_entries.size() - from) * record_size);
        for (size_t i = from; i < m_entries.size(); ++i) {
            uint8_t* record = bytes.data() + (i - from) * record_size;
            write_le(record, sizeof(K), uint64_t(m_entries[i].first));
            bth_value_traits<V>::write(record + sizeof(K), m_entries[i].second);
        }
        return bytes;
    }

    std::vector<std::pair<K, V>> m_entries;
    // The item holds exactly m_entries (as read, or as last stored).
    bool m_item_whole = true;
    // Held stores: the item holds the records before m_pending_from as they are now.
    bool m_held = false;
    bool m_pending = false;
    size_t m_pending_from = 0;
};

template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> open_bth_leaf(const std::shared_ptr<heap_impl>& heap, heap_id id);
template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> open_bth_nonleaf(const std::shared_ptr<heap_impl>& heap, heap_id id, uint16_t level);

template <typename K, typename V>
class bth_nonleaf_node : public bth_node<K, V>,
                         public btree_node_nonleaf<K, V>,
                         public std::enable_shared_from_this<bth_nonleaf_node<K, V>> {
public:
    static constexpr size_t record_size = sizeof(K) + 4;
    static constexpr size_t capacity = max_heap_allocation / record_size;

    bth_nonleaf_node(const std::shared_ptr<heap_impl>& heap, heap_id id, uint16_t level,
                     std::vector<std::pair<K, heap_id>> entries)
        : bth_node<K, V>(heap, id, level), m_entries(std::move(entries)), m_child_nodes(m_entries.size())
    {
    }
    K get_key(size_t pos) const override { return m_entries[pos].first; }
    size_t num_values() const override { return m_child_nodes.size(); }
    heap_id get_child_id(size_t pos) const { return m_entries[pos].second; }
    K first_key() const override { return m_entries.empty() ? K{} : m_entries.front().first; }

    // A child is one level down (a leaf below level 2), so every descent ends.
    std::shared_ptr<bth_node<K, V>> get_child_node(size_t pos) const
    {
        if (!m_child_nodes[pos]) {
            m_child_nodes[pos] = this->m_level < 2
                                     ? open_bth_leaf<K, V>(this->m_heap, m_entries[pos].second)
                                     : open_bth_nonleaf<K, V>(this->m_heap, m_entries[pos].second, this->m_level - 1);
        }
        return m_child_nodes[pos];
    }
    std::shared_ptr<btree_node<K, V>> get_child(size_t pos) override { return get_child_node(pos); }
    std::shared_ptr<const btree_node<K, V>> get_child(size_t pos) const override { return get_child_node(pos); }

    // A key below the first goes to the first child, whose first key then becomes the key. A
    // full child splits and the record goes to the half whose range holds it.
    std::optional<std::pair<K, std::shared_ptr<bth_node<K, V>>>> insert_below(const K& key, const V& value) override
    {
        if (m_entries.empty())
            throw database_corrupt("bth non-leaf node without entries");
        const size_t pos = child_for(key);
        const auto child = get_child_node(pos);
        auto grown = child->insert_below(key, value);
        m_entries[pos] = {child->first_key(), child->get_id()};
        if (grown) {
            m_entries.insert(m_entries.begin() + pos + 1, {grown->first, grown->second->get_id()});
            m_child_nodes.insert(m_child_nodes.begin() + pos + 1, grown->second);
        }
        if (m_entries.size() <= capacity) {
            store();
            return std::nullopt;
        }
        const size_t half = m_entries.size() / 2;
        std::vector<std::pair<K, heap_id>> upper(m_entries.begin() + half, m_entries.end());
        std::vector<std::shared_ptr<bth_node<K, V>>> upperChildren(m_child_nodes.begin() + half, m_child_nodes.end());
        m_entries.resize(half);
        m_child_nodes.resize(half);
        store();
        auto sibling = std::make_shared<bth_nonleaf_node>(this->m_heap, 0, this->m_level, std::move(upper));
        sibling->m_child_nodes = std::move(upperChildren);
        sibling->store();
        return std::make_pair(sibling->first_key(), std::shared_ptr<bth_node<K, V>>(sibling));
    }
    void modify_below(const K& key, const V& value) override
    {
        const long long pos = binary_search<K, V>(*this, key);
        if (pos < 0)
            throw key_not_found<K>(key);
        const auto child = get_child_node(size_t(pos));
        child->modify_below(key, value);
        if (m_entries[size_t(pos)].second != child->get_id()) {
            m_entries[size_t(pos)].second = child->get_id();
            store();
        }
    }
    // A child that lost its last record leaves with its entry, so no entry points at nothing.
    bool remove_below(const K& key) override
    {
        const long long found = binary_search<K, V>(*this, key);
        if (found < 0)
            throw key_not_found<K>(key);
        const size_t pos = size_t(found);
        const auto child = get_child_node(pos);
        if (child->remove_below(key)) {
            m_entries.erase(m_entries.begin() + pos);
            m_child_nodes.erase(m_child_nodes.begin() + pos);
        } else {
            m_entries[pos] = {child->first_key(), child->get_id()};
        }
        store();
        return m_entries.empty();
    }

protected:
    std::shared_ptr<bth_node<K, V>> self() override { return this->shared_from_this(); }

private:
    template <typename, typename>
    friend class bth_node;

    size_t child_for(const K& key) const
    {
        const long long pos = binary_search<K, V>(*this, key);
        return pos < 0 ? 0 : size_t(pos);
    }
    void store()
    {
        std::vector<uint8_t> bytes(m_entries.size() * record_size);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            write_le(bytes.data() + i * record_size, sizeof(K), uint64_t(m_entries[i].first));
            write_le(bytes.data() + i * record_size + sizeof(K), 4, m_entries[i].second);
        }
        this->store_item(bytes);
    }

    std::vector<std::pair<K, heap_id>> m_entries;
    mutable std::vector<std::shared_ptr<bth_node<K, V>>> m_child_nodes;
};

template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> bth_node<K, V>::make_root(std::vector<std::pair<K, heap_id>> entries,
                                                          std::vector<std::shared_ptr<bth_node>> children)
{
    auto root = std::make_shared<bth_nonleaf_node<K, V>>(m_heap, 0, uint16_t(m_level + 1), std::move(entries));
    root->m_child_nodes = std::move(children);
    root->store();
    return root;
}

template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> bth_node<K, V>::make_empty_leaf()
{
    return std::make_shared<bth_leaf_node<K, V>>(m_heap, 0, std::vector<std::pair<K, V>>{});
}

template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> open_bth_leaf(const std::shared_ptr<heap_impl>& heap, heap_id id)
{
    std::vector<std::pair<K, V>> entries;
    if (id != 0) {
        const auto bytes = heap->read_all(id);
        constexpr size_t record = sizeof(K) + bth_value_traits<V>::size;
        const size_t count = bytes.size() / record;
        entries.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = bytes.data() + i * record;
            entries.push_back({K(read_le(p, sizeof(K))), bth_value_traits<V>::read(p + sizeof(K))});
        }
    }
    return std::make_shared<bth_leaf_node<K, V>>(heap, id, std::move(entries));
}

template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> open_bth_nonleaf(const std::shared_ptr<heap_impl>& heap, heap_id id, uint16_t level)
{
    const auto bytes = heap->read_all(id);
    constexpr size_t record = sizeof(K) + 4;
    const size_t count = bytes.size() / record;
    std::vector<std::pair<K, heap_id>> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * record;
        entries.push_back({K(read_le(p, sizeof(K))), uint32_t(read_le(p + sizeof(K), 4))});
    }
    return std::make_shared<bth_nonleaf_node<K, V>>(heap, id, level, std::move(entries));
}

template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> open_bth(const std::shared_ptr<heap_impl>& heap, heap_id header)
{
    std::vector<uint8_t> bytes(8);
    heap->read(bytes, header, 0);
    if (bytes[0] != heap_sig_bth)
        throw sig_mismatch("bth_signature expected", 0, header, bytes[0], heap_sig_bth);
    if (bytes[1] != sizeof(K))
        throw std::logic_error("invalid key size");
    if (bytes[2] != bth_value_traits<V>::size)
        throw std::logic_error("invalid entry size");
    const uint16_t levels = bytes[3];
    if (levels > max_bth_levels)
        throw database_corrupt("bth index too deep");
    const heap_id root = uint32_t(read_le(bytes.data() + 4, 4));
    if (levels > 0)
        return open_bth_nonleaf<K, V>(heap, root, levels);
    return open_bth_leaf<K, V>(heap, root);
}

}  // namespace pstsdk
