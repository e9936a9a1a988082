// The abstract B-tree node shared by the node and block B-tree pages, the sub-node blocks and the
// B-trees on heaps, with the one bisection and lookup all of them use.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

namespace pstsdk {

template <typename K, typename V>
class btree_node {
public:
    virtual ~btree_node() = default;
    // The value stored under the key, or absent; a missing key never throws here.
    virtual std::optional<V> lookup(const K& key) const = 0;
    virtual K get_key(size_t pos) const = 0;
    virtual size_t num_values() const = 0;
};

// Position of the equal key, else the last position whose key is smaller, else -1.
template <typename K, typename V>
long long binary_search(const btree_node<K, V>& node, const K& key)
{
    size_t hi = node.num_values();
    size_t lo = 0;
    size_t mid = hi / 2;
    while (mid < hi) {
        const K k = node.get_key(mid);
        if (k < key) {
            lo = mid + 1;
        } else if (k == key) {
            return static_cast<long long>(mid);
        } else {
            hi = mid;
        }
        mid = (lo + hi) / 2;
    }
    return static_cast<long long>(mid) - 1;
}

template <typename K, typename V>
class btree_node_leaf : public virtual btree_node<K, V> {
public:
    virtual const V& get_value(size_t pos) const = 0;

    std::optional<V> lookup(const K& key) const override
    {
        const long long pos = binary_search<K, V>(*this, key);
        if (pos < 0 || !(this->get_key(size_t(pos)) == key))
            return std::nullopt;
        return get_value(size_t(pos));
    }
};

template <typename K, typename V>
class btree_node_nonleaf : public virtual btree_node<K, V> {
public:
    // Loads the child on first use; both forms answer the same child.
    virtual std::shared_ptr<btree_node<K, V>> get_child(size_t pos) = 0;
    virtual std::shared_ptr<const btree_node<K, V>> get_child(size_t pos) const = 0;

    std::optional<V> lookup(const K& key) const override
    {
        const long long pos = binary_search<K, V>(*this, key);
        if (pos < 0)
            return std::nullopt;
        return get_child(size_t(pos))->lookup(key);
    }
};

}  // namespace pstsdk
