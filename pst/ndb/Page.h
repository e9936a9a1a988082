// Pages of the node database and the node and block B-tree pages built from them.
//
// Ownership: a clean child page is held by its parent's slot and handed out with a release hook,
// so it stays in memory only while a caller uses it; pages hold their database weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pst/ndb/BTreeNode.h"
#include "pst/ndb/DbContext.h"
#include "pst/ndb/Exceptions.h"

namespace pstsdk {

// Lock object of pages, blocks and nodes: the engine is used by one thread at a time, so its
// guards do not lock.
struct null_lock {
    void lock() {}
    void unlock() {}
};

class page {
public:
    page(const shared_db_ptr& db, uint64_t pid, uint64_t address) : m_db(db), m_pid(pid), m_address(address) {}
    virtual ~page() = default;

    uint64_t get_page_id() const { return m_pid; }
    uint64_t get_address() const { return m_address; }
    void set_address(uint64_t address) { m_address = address; }
    bool is_modified() const { return m_modified; }

    // Marks the page changed and gives it a new id; the database must still exist.
    void touch()
    {
        if (!m_modified) {
            m_modified = true;
            m_pid = shared_db_ptr(m_db)->allocate_page_id();
        }
    }

protected:
    shared_db_ptr get_db() const { return shared_db_ptr(m_db); }

    weak_db_ptr m_db;
    uint64_t m_pid = 0;
    uint64_t m_address = 0;
    mutable null_lock m_lock;
    bool m_modified = false;
};

template <typename K, typename V>
class bt_page : public page, public virtual btree_node<K, V> {
public:
    bt_page(const shared_db_ptr& db, const block_reference& ref, uint16_t level, uint64_t maxEntries)
        : page(db, ref.id, ref.address), m_level(level), m_max_entries(maxEntries)
    {
    }
    ~bt_page() override = default;

    // Changes of the tree come with the writing side.
    virtual void insert(const K&, const V&) { throw not_implemented("not implemented"); }
    virtual void modify(const K&, const V&) { throw not_implemented("not implemented"); }
    virtual void remove(const K&) { throw not_implemented("not implemented"); }

    uint16_t get_level() const { return m_level; }
    uint64_t get_max_entries() const { return m_max_entries; }

protected:
    uint16_t m_level = 0;
    uint64_t m_max_entries = 0;
};

template <typename K, typename V>
class bt_leaf_page : public bt_page<K, V>,
                     public btree_node_leaf<K, V>,
                     public std::enable_shared_from_this<bt_leaf_page<K, V>> {
public:
    bt_leaf_page(const shared_db_ptr& db, const block_reference& ref, uint64_t maxEntries,
                 std::vector<std::pair<K, V>> entries)
        : bt_page<K, V>(db, ref, 0, maxEntries), m_entries(std::move(entries))
    {
    }

    K get_key(size_t pos) const override { return m_entries[pos].first; }
    size_t num_values() const override { return m_entries.size(); }
    const V& get_value(size_t pos) const override { return m_entries[pos].second; }

private:
    std::vector<std::pair<K, V>> m_entries;
};

// Loads a child page of the tree of this key type (defined with the database).
std::shared_ptr<bt_page<unsigned int, NBTLEAFENTRY_INFO>> load_child_page(db_context& db, const block_reference& ref,
                                                                          const unsigned int*);
std::shared_ptr<bt_page<unsigned long long, BBTLEAFENTRY_INFO>> load_child_page(db_context& db,
                                                                                const block_reference& ref,
                                                                                const unsigned long long*);

template <typename K, typename V>
class bt_nonleaf_page : public bt_page<K, V>,
                        public btree_node_nonleaf<K, V>,
                        public std::enable_shared_from_this<bt_nonleaf_page<K, V>> {
public:
    bt_nonleaf_page(const shared_db_ptr& db, const block_reference& ref, uint16_t level, uint64_t maxEntries,
                    std::vector<std::pair<K, block_reference>> entries)
        : bt_page<K, V>(db, ref, level, maxEntries), m_entries(std::move(entries)), m_child_pages(m_entries.size())
    {
    }

    K get_key(size_t pos) const override { return m_entries[pos].first; }
    size_t num_values() const override { return m_entries.size(); }
    const block_reference& get_child_reference(size_t pos) const { return m_entries[pos].second; }

    std::shared_ptr<btree_node<K, V>> get_child(size_t pos) override { return load_and_share(pos); }
    std::shared_ptr<const btree_node<K, V>> get_child(size_t pos) const override { return load_and_share(pos); }

    // The cached child as it is (null when not loaded); clean children come with the release hook.
    std::shared_ptr<bt_page<K, V>> share_child(size_t pos) const
    {
        std::shared_ptr<bt_page<K, V>> c = m_child_pages[pos];
        if (!c || c->is_modified())
            return c;
        std::weak_ptr<const bt_nonleaf_page> parent = this->shared_from_this();
        const K key = m_entries[pos].first;
        bt_page<K, V>* raw = c.get();
        return std::shared_ptr<bt_page<K, V>>(raw, [c, key, parent](bt_page<K, V>*) mutable {
            child_release_hook(c, key, parent);
        });
    }

private:
    // A child one level below this page, so every descent ends: a page can never be its own
    // descendant, whatever the references say.
    std::shared_ptr<bt_page<K, V>> load_and_share(size_t pos) const
    {
        if (!m_child_pages[pos]) {
            auto child = load_child_page(*this->get_db(), m_entries[pos].second, static_cast<const K*>(nullptr));
            if (child->get_level() + 1 != this->m_level)
                throw database_corrupt("b-tree child level mismatch");
            m_child_pages[pos] = std::move(child);
        }
        return share_child(pos);
    }

    static void child_release_hook(std::shared_ptr<bt_page<K, V>>& c, const K& key,
                                   const std::weak_ptr<const bt_nonleaf_page>& weakParent)
    {
        if (auto parent = weakParent.lock()) {
            // Two owners: the parent's slot and the copy held here.
            if (c.use_count() == 2 && !c->is_modified()) {
                const long long pos = binary_search<K, V>(*parent, key);
                if (pos >= 0 && size_t(pos) < parent->m_child_pages.size() && parent->m_child_pages[size_t(pos)] == c)
                    parent->m_child_pages[size_t(pos)].reset();
            }
        }
        c.reset();
    }

    std::vector<std::pair<K, block_reference>> m_entries;
    mutable std::vector<std::shared_ptr<bt_page<K, V>>> m_child_pages;
};

}  // namespace pstsdk
