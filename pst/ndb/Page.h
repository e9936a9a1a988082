// Pages of the node database and the node and block B-tree pages built from them.
//
// Ownership: a clean child page is held by its parent's slot and handed out with a release hook,
// so it stays in memory while a caller uses it and for a bounded number of releases after (the
// database's released pages); pages hold their database weakly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pst/ndb/BTreeNode.h"
#include "pst/ndb/DbContext.h"
#include "pst/ndb/DiskLayout.h"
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
    // A page written to the file is clean again.
    void clear_modified() { m_modified = false; }

    // Marks the page changed and gives it a new id; the database must still exist. A page
    // changed in place remembers where its stored version lies.
    void touch()
    {
        if (!m_modified) {
            m_pid = shared_db_ptr(m_db)->allocate_page_id();
            m_modified = true;
            if (m_address != 0)
                m_replaced_address = m_address;
        }
    }
    // The file offset of the stored version this page replaces (0 when none): the commit gives
    // every changed page new space and frees this one only once the header names the new tree.
    uint64_t get_replaced_address() const { return m_replaced_address; }
    void clear_replaced_address() { m_replaced_address = 0; }
    // The mark of the latest release of this clean page that the database keeps in memory.
    uint64_t release_mark() const { return m_release_mark; }
    void set_release_mark(uint64_t mark) { m_release_mark = mark; }

protected:
    shared_db_ptr get_db() const { return shared_db_ptr(m_db); }

    weak_db_ptr m_db;
    uint64_t m_pid = 0;
    uint64_t m_address = 0;
    uint64_t m_replaced_address = 0;
    uint64_t m_release_mark = 0;
    mutable null_lock m_lock;
    bool m_modified = false;

    // A copy replaces what its source replaced, or the source's stored version itself.
    void replace_as_copy_of(const page& other)
    {
        m_replaced_address = other.m_modified ? other.m_replaced_address : other.m_address;
    }
};

// The bisection of binary_search over a page's own entries, without the virtual key reads:
// the position of the equal key, else the last smaller one, else -1.
template <typename K, typename E>
long long entry_search(const std::vector<std::pair<K, E>>& entries, const K& key)
{
    const auto after = std::upper_bound(entries.begin(), entries.end(), key,
                                        [](const K& k, const std::pair<K, E>& e) { return k < e.first; });
    return static_cast<long long>(after - entries.begin()) - 1;
}

template <typename K, typename V>
class bt_page : public page, public virtual btree_node<K, V> {
public:
    bt_page(const shared_db_ptr& db, const block_reference& ref, uint16_t level, uint64_t maxEntries)
        : page(db, ref.id, ref.address), m_level(level), m_max_entries(maxEntries)
    {
    }
    ~bt_page() override = default;

    using page_ptr = std::shared_ptr<bt_page<K, V>>;

    // Changes of the tree. A page that more than one other owner holds is copied first and the
    // copy changed; every changed page has a fresh id. insert returns the page now holding the
    // subtree and a new right sibling (null when none); remove returns null for an emptied page.
    virtual std::pair<page_ptr, page_ptr> insert(const K& key, const V& value) = 0;
    virtual page_ptr modify(const K& key, const V& value) = 0;
    virtual page_ptr remove(const K& key) = 0;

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

    // A copy to change: same entries, not yet placed, with a fresh id.
    bt_leaf_page(const bt_leaf_page& other)
        : btree_node<K, V>(), bt_page<K, V>(other.get_db(), block_reference{}, 0, other.m_max_entries),
          btree_node_leaf<K, V>(), std::enable_shared_from_this<bt_leaf_page<K, V>>()
    {
        // Room for the entry a change may add before the page splits, so the copy is allocated
        // once and never grows to twice its size.
        m_entries.reserve(std::max<size_t>(other.m_entries.size(), size_t(other.m_max_entries)) + 1);
        m_entries.assign(other.m_entries.begin(), other.m_entries.end());
        this->replace_as_copy_of(other);
        this->touch();
    }

    K get_key(size_t pos) const override { return m_entries[pos].first; }
    size_t num_values() const override { return m_entries.size(); }
    const V& get_value(size_t pos) const override { return m_entries[pos].second; }

    std::optional<V> lookup(const K& key) const override
    {
        const long long pos = entry_search(m_entries, key);
        if (pos < 0 || !(m_entries[size_t(pos)].first == key))
            return std::nullopt;
        return m_entries[size_t(pos)].second;
    }
    const std::vector<std::pair<K, V>>& entries() const { return m_entries; }

    using typename bt_page<K, V>::page_ptr;

    std::pair<page_ptr, page_ptr> insert(const K& key, const V& value) override
    {
        auto self = this->shared_from_this();
        if (self.use_count() > 2)
            return std::make_shared<bt_leaf_page>(*this)->insert(key, value);
        this->touch();
        const long long pos = entry_search(m_entries, key);
        if (pos >= 0 && m_entries[size_t(pos)].first == key) {
            m_entries[size_t(pos)].second = value;
            return {self, nullptr};
        }
        m_entries.insert(m_entries.begin() + (pos + 1), {key, value});
        if (m_entries.size() <= this->m_max_entries)
            return {self, nullptr};
        // An entry added at the end moves alone, so ascending inserts leave full pages behind
        // them; one added between keys splits the page in half, or every later insert there
        // would split off a page of one entry and the tree would grow a level per few entries.
        const size_t keep = size_t(pos + 1) + 1 == m_entries.size() ? m_entries.size() - 1 : m_entries.size() / 2;
        auto sibling = std::make_shared<bt_leaf_page>(
            this->get_db(), block_reference{}, this->m_max_entries,
            std::vector<std::pair<K, V>>(m_entries.begin() + long(keep), m_entries.end()));
        sibling->touch();
        m_entries.erase(m_entries.begin() + long(keep), m_entries.end());
        return {self, sibling};
    }

    page_ptr modify(const K& key, const V& value) override
    {
        auto self = this->shared_from_this();
        if (self.use_count() > 2)
            return std::make_shared<bt_leaf_page>(*this)->modify(key, value);
        this->touch();
        m_entries[position_of(key)].second = value;
        return self;
    }

    page_ptr remove(const K& key) override
    {
        auto self = this->shared_from_this();
        if (self.use_count() > 2)
            return std::make_shared<bt_leaf_page>(*this)->remove(key);
        this->touch();
        m_entries.erase(m_entries.begin() + long(position_of(key)));
        if (m_entries.empty())
            return nullptr;
        return self;
    }

private:
    size_t position_of(const K& key) const
    {
        const long long pos = entry_search(m_entries, key);
        if (pos < 0 || !(m_entries[size_t(pos)].first == key))
            throw key_not_found<K>(key);
        return size_t(pos);
    }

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

    // A new page over child pages already in memory (null slots when none are given).
    bt_nonleaf_page(const shared_db_ptr& db, uint16_t level, uint64_t maxEntries,
                    std::vector<std::pair<K, block_reference>> entries, std::vector<std::shared_ptr<bt_page<K, V>>> children)
        : bt_page<K, V>(db, block_reference{}, level, maxEntries), m_entries(std::move(entries)),
          m_child_pages(std::move(children))
    {
        m_child_pages.resize(m_entries.size());
    }

    // A copy to change: same entries, sharing the loaded children, not yet placed, fresh id.
    bt_nonleaf_page(const bt_nonleaf_page& other)
        : btree_node<K, V>(), bt_page<K, V>(other.get_db(), block_reference{}, other.m_level, other.m_max_entries),
          btree_node_nonleaf<K, V>(), std::enable_shared_from_this<bt_nonleaf_page<K, V>>()
    {
        const size_t room = std::max<size_t>(other.m_entries.size(), size_t(other.m_max_entries)) + 1;
        m_entries.reserve(room);
        m_entries.assign(other.m_entries.begin(), other.m_entries.end());
        m_child_pages.reserve(room);
        m_child_pages.assign(other.m_child_pages.begin(), other.m_child_pages.end());
        this->replace_as_copy_of(other);
        this->touch();
    }

    K get_key(size_t pos) const override { return m_entries[pos].first; }
    size_t num_values() const override { return m_entries.size(); }
    const block_reference& get_child_reference(size_t pos) const { return m_entries[pos].second; }
    const std::vector<std::pair<K, block_reference>>& entries() const { return m_entries; }

    // The child slot as it is, without the release hook: for the walkers that place and write pages.
    const std::shared_ptr<bt_page<K, V>>& child_slot(size_t pos) const { return m_child_pages[pos]; }
    // Loads the child into its slot when empty and returns the slot (writers and map rebuild).
    const std::shared_ptr<bt_page<K, V>>& load_child_slot(size_t pos) const
    {
        load_into_slot(pos);
        return m_child_pages[pos];
    }
    // The commit gives a placed child's address to its entry.
    void set_child_reference(size_t pos, const block_reference& ref) { m_entries[pos].second = ref; }
    // After a commit: the pages it wrote are clean, and each is dropped from memory once nothing
    // but this page holds it, as the release of a looked-up child does; the next use reads it
    // back. Otherwise every page a commit writes stays in memory until a lookup passes it, and
    // a growing file keeps most of its tree.
    void release_clean_children(unsigned depth = 0)
    {
        if (depth > max_btree_level)
            throw database_corrupt("b-tree too deep");
        for (auto& child : m_child_pages) {
            if (!child)
                continue;
            if (const auto nonleaf = std::dynamic_pointer_cast<bt_nonleaf_page>(child))
                nonleaf->release_clean_children(depth + 1);
            if (!child->is_modified() && child.use_count() == 1)
                child.reset();
        }
    }

    using typename bt_page<K, V>::page_ptr;

    std::pair<page_ptr, page_ptr> insert(const K& key, const V& value) override
    {
        auto self = this->shared_from_this();
        if (self.use_count() > 2)
            return std::make_shared<bt_nonleaf_page>(*this)->insert(key, value);
        this->touch();
        if (m_entries.empty())
            throw database_corrupt("empty b-tree page");
        const long long found = entry_search(m_entries, key);
        const size_t pos = found < 0 ? 0 : size_t(found);
        auto [child, sibling] = change_child(pos, [&](bt_page<K, V>& c) { return c.insert(key, value); });
        set_child(pos, child);
        if (!sibling)
            return {self, nullptr};
        m_entries.insert(m_entries.begin() + long(pos + 1),
                         {sibling->get_key(0), {sibling->get_page_id(), sibling->get_address()}});
        m_child_pages.insert(m_child_pages.begin() + long(pos + 1), sibling);
        if (m_entries.size() <= this->m_max_entries)
            return {self, nullptr};
        // As for leaves: a child added at the end moves alone, one added between splits in half.
        const size_t keep = pos + 2 == m_entries.size() ? m_entries.size() - 1 : m_entries.size() / 2;
        auto split = std::make_shared<bt_nonleaf_page>(
            this->get_db(), this->m_level, this->m_max_entries,
            std::vector<std::pair<K, block_reference>>(m_entries.begin() + long(keep), m_entries.end()),
            std::vector<std::shared_ptr<bt_page<K, V>>>(m_child_pages.begin() + long(keep), m_child_pages.end()));
        split->touch();
        m_entries.erase(m_entries.begin() + long(keep), m_entries.end());
        m_child_pages.erase(m_child_pages.begin() + long(keep), m_child_pages.end());
        return {self, split};
    }

    page_ptr modify(const K& key, const V& value) override
    {
        auto self = this->shared_from_this();
        if (self.use_count() > 2)
            return std::make_shared<bt_nonleaf_page>(*this)->modify(key, value);
        this->touch();
        const size_t pos = child_position(key);
        set_child(pos, change_child(pos, [&](bt_page<K, V>& c) { return c.modify(key, value); }));
        return self;
    }

    page_ptr remove(const K& key) override
    {
        auto self = this->shared_from_this();
        if (self.use_count() > 2)
            return std::make_shared<bt_nonleaf_page>(*this)->remove(key);
        this->touch();
        const size_t pos = child_position(key);
        if (auto child = change_child(pos, [&](bt_page<K, V>& c) { return c.remove(key); })) {
            set_child(pos, child);
            return self;
        }
        m_entries.erase(m_entries.begin() + long(pos));
        m_child_pages.erase(m_child_pages.begin() + long(pos));
        if (m_entries.empty())
            return nullptr;
        return self;
    }

    std::shared_ptr<btree_node<K, V>> get_child(size_t pos) override { return load_and_share(pos); }
    std::shared_ptr<const btree_node<K, V>> get_child(size_t pos) const override { return load_and_share(pos); }

    // Through the slots themselves, without a handle for each level: the child is let go after
    // the lookup as a caller's release of it would be.
    std::optional<V> lookup(const K& key) const override
    {
        const long long pos = entry_search(m_entries, key);
        if (pos < 0)
            return std::nullopt;
        load_into_slot(size_t(pos));
        struct LetGo {
            const bt_nonleaf_page& parent;
            K key;
            std::shared_ptr<bt_page<K, V>> child;
            ~LetGo() { parent.let_go(key, child); }
        } held{*this, m_entries[size_t(pos)].first, m_child_pages[size_t(pos)]};
        return held.child->lookup(key);
    }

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
    size_t child_position(const K& key) const
    {
        const long long pos = entry_search(m_entries, key);
        if (pos < 0)
            throw key_not_found<K>(key);
        return size_t(pos);
    }

    // The entry follows the child's first key, so a new smallest key moves the entry's key too.
    void set_child(size_t pos, const std::shared_ptr<bt_page<K, V>>& child)
    {
        m_entries[pos] = {child->get_key(0), {child->get_page_id(), child->get_address()}};
        m_child_pages[pos] = child;
    }

    // A child one level below this page, so every descent ends: a page can never be its own
    // descendant, whatever the references say.
    void load_into_slot(size_t pos) const
    {
        if (!m_child_pages[pos]) {
            auto child = load_child_page(*this->get_db(), m_entries[pos].second, static_cast<const K*>(nullptr));
            if (child->get_level() + 1 != this->m_level)
                throw database_corrupt("b-tree child level mismatch");
            m_child_pages[pos] = std::move(child);
        }
    }

    // Runs a change on a child. A changed child that only this page holds is changed in place:
    // a handle taken here would count as a second holder and make it copy itself on every
    // change. A clean child, or one a reader also holds, is copied by the change as before.
    template <typename Change>
    auto change_child(size_t pos, Change change)
    {
        load_into_slot(pos);
        if (m_child_pages[pos]->is_modified())
            return change(*m_child_pages[pos]);
        const auto shared = share_child(pos);
        return change(*shared);
    }

    std::shared_ptr<bt_page<K, V>> load_and_share(size_t pos) const
    {
        load_into_slot(pos);
        return share_child(pos);
    }

    // The slot of key in this page when it still holds page.
    std::shared_ptr<bt_page<K, V>>* slot_holding(const K& key, const void* page) const
    {
        const long long pos = binary_search<K, V>(*this, key);
        if (pos < 0 || size_t(pos) >= m_child_pages.size() || m_child_pages[size_t(pos)].get() != page)
            return nullptr;
        return &m_child_pages[size_t(pos)];
    }

    // A holder of the child under key lets it go: a clean child nothing else holds is kept in
    // its slot among the database's released pages (emptied at once when the database is gone).
    void let_go(const K& key, std::shared_ptr<bt_page<K, V>>& c) const
    {
        // Two owners: this page's slot and the holder's pointer.
        if (c.use_count() == 2 && !c->is_modified()) {
            if (std::shared_ptr<bt_page<K, V>>* slot = slot_holding(key, c.get())) {
                // Run from release hooks and unwinding lookups: a memory shortage only drops the page.
                try {
                    const shared_db_ptr db = this->m_db.lock();
                    if (!db)
                        throw std::bad_weak_ptr();
                    c->set_release_mark(db->next_release_mark());
                    db->keep_released_page(
                        {this->weak_from_this(), c, uint64_t(key), c->release_mark(), &drop_released_page});
                } catch (const std::exception&) {
                    slot->reset();
                }
            }
        }
        c.reset();
    }

    static void child_release_hook(std::shared_ptr<bt_page<K, V>>& c, const K& key,
                                   const std::weak_ptr<const bt_nonleaf_page>& weakParent)
    {
        if (auto parent = weakParent.lock())
            parent->let_go(key, c);
        c.reset();
    }

    // The database's memory of a released page ends: the page leaves its slot unless something
    // holds it, changed it or let it go again since.
    static void drop_released_page(const db_context::released_page& entry)
    {
        const auto parent = std::static_pointer_cast<const bt_nonleaf_page>(entry.parent.lock());
        if (!parent)
            return;
        const auto held = entry.page.lock();
        if (!held)
            return;
        std::shared_ptr<bt_page<K, V>>* slot = parent->slot_holding(K(entry.key), held.get());
        // Two owners: the slot and the pointer held here.
        if (slot && slot->use_count() == 2 && !(*slot)->is_modified() && (*slot)->release_mark() == entry.mark)
            slot->reset();
    }

    std::vector<std::pair<K, block_reference>> m_entries;
    mutable std::vector<std::shared_ptr<bt_page<K, V>>> m_child_pages;
};

}  // namespace pstsdk
