// B-trees on a heap: sorted fixed-size records in heap items, for the properties of a property
// context (16-bit id to prop_entry) and the row index of a table (32-bit row id to row number).
#pragma once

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
};

template <>
struct bth_value_traits<unsigned short> {
    static constexpr size_t size = 2;
    static unsigned short read(const uint8_t* p) { return uint16_t(read_le(p, 2)); }
};

template <>
struct bth_value_traits<unsigned int> {
    static constexpr size_t size = 4;
    static unsigned int read(const uint8_t* p) { return uint32_t(read_le(p, 4)); }
};

template <typename K, typename V>
class bth_node : public virtual btree_node<K, V> {
public:
    bth_node(const std::shared_ptr<heap_impl>& heap, heap_id id, uint16_t level) : m_heap(heap), m_id(id), m_level(level) {}
    bth_node(const bth_node&) = delete;
    bth_node& operator=(const bth_node&) = delete;

    // Changes come with the writing side.
    virtual void insert(const K&, const V&) { throw not_implemented("not implemented"); }
    virtual void modify(const K&, const V&) { throw not_implemented("not implemented"); }
    virtual void remove(const K&) { throw not_implemented("not implemented"); }

    heap_id get_id() const { return m_id; }
    uint16_t get_level() const { return m_level; }
    const std::shared_ptr<heap_impl>& get_heap() const { return m_heap; }

protected:
    std::shared_ptr<heap_impl> m_heap;
    heap_id m_id = 0;
    uint16_t m_level = 0;
};

template <typename K, typename V>
class bth_leaf_node : public bth_node<K, V>,
                      public btree_node_leaf<K, V>,
                      public std::enable_shared_from_this<bth_leaf_node<K, V>> {
public:
    bth_leaf_node(const std::shared_ptr<heap_impl>& heap, heap_id id, std::vector<std::pair<K, V>> entries)
        : bth_node<K, V>(heap, id, 0), m_entries(std::move(entries))
    {
    }
    K get_key(size_t pos) const override { return m_entries[pos].first; }
    size_t num_values() const override { return m_entries.size(); }
    const V& get_value(size_t pos) const override { return m_entries[pos].second; }

private:
    std::vector<std::pair<K, V>> m_entries;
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
    bth_nonleaf_node(const std::shared_ptr<heap_impl>& heap, heap_id id, uint16_t level,
                     std::vector<std::pair<K, heap_id>> entries)
        : bth_node<K, V>(heap, id, level), m_entries(std::move(entries)), m_child_nodes(m_entries.size())
    {
    }
    K get_key(size_t pos) const override { return m_entries[pos].first; }
    size_t num_values() const override { return m_child_nodes.size(); }
    heap_id get_child_id(size_t pos) const { return m_entries[pos].second; }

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

private:
    std::vector<std::pair<K, heap_id>> m_entries;
    mutable std::vector<std::shared_ptr<bth_node<K, V>>> m_child_nodes;
};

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
