#include "pst/ndb/BTreeWalk.h"

#include <unordered_set>

#include "pst/ndb/Exceptions.h"
#include "pst/ndb/Page.h"

namespace pstsdk {

namespace {

// The pages of one walk: every page reached so far, and those on the path from the root.
struct WalkedPages {
    std::unordered_set<uint64_t> visited;
    std::unordered_set<uint64_t> path;
};

// Levels fall by one per step (checked when a child is loaded), so the recursion is bounded and
// a page naming one of its ancestors fails that check. A damaged file may also name one page
// from several parent entries: each page is read at most once per walk, and the second
// reference ends the walk as damage, before a shared subtree is read again for every path that
// leads to it.
template <typename K, typename V>
void WalkBTreeNode(const std::shared_ptr<btree_node<K, V>>& n, WalkedPages& pages,
                   const std::function<void(const page&)>* visitPage, const std::function<void(const V&)>& visit)
{
    if (visitPage != nullptr) {
        if (const auto* p = dynamic_cast<const page*>(n.get()))
            (*visitPage)(*p);
    }
    if (auto leaf = std::dynamic_pointer_cast<btree_node_leaf<K, V>>(n)) {
        for (size_t i = 0; i < leaf->num_values(); ++i)
            visit(leaf->get_value(i));
        return;
    }
    auto nonleaf = std::dynamic_pointer_cast<bt_nonleaf_page<K, V>>(n);
    if (!nonleaf)
        throw database_corrupt("b-tree page of unknown kind");
    // A page changed in memory names pages this program built, not a file's references.
    const bool fromFile = !nonleaf->is_modified();
    for (size_t i = 0; i < nonleaf->num_values(); ++i) {
        const uint64_t address = nonleaf->get_child_reference(i).address;
        if (!fromFile || pages.path.count(address) != 0) {
            WalkBTreeNode<K, V>(nonleaf->get_child(i), pages, visitPage, visit);
            continue;
        }
        if (!pages.visited.insert(address).second)
            throw database_corrupt("b-tree page reached twice");
        pages.path.insert(address);
        WalkBTreeNode<K, V>(nonleaf->get_child(i), pages, visitPage, visit);
        pages.path.erase(address);
    }
}

template <typename K, typename V, typename Page>
void WalkBTree(const std::shared_ptr<Page>& root, const std::function<void(const V&)>& visit,
               const std::function<void(const page&)>* visitPage = nullptr)
{
    WalkedPages pages;
    pages.visited.insert(root->get_address());
    pages.path.insert(root->get_address());
    WalkBTreeNode<K, V>(root, pages, visitPage, visit);
}

}  // namespace

void for_each_node_entry(db_context& db, const std::function<void(const NBTLEAFENTRY_INFO&)>& visit)
{
    WalkBTree<unsigned int, NBTLEAFENTRY_INFO>(db.nbt_root_page(), visit);
}

void for_each_block_entry(db_context& db, const std::function<void(const BBTLEAFENTRY_INFO&)>& visit)
{
    WalkBTree<unsigned long long, BBTLEAFENTRY_INFO>(db.bbt_root_page(), visit);
}

void for_each_node_page(const std::shared_ptr<nbt_page>& root, const std::function<void(const page&)>& visitPage,
                        const std::function<void(const NBTLEAFENTRY_INFO&)>& visit)
{
    WalkBTree<unsigned int, NBTLEAFENTRY_INFO>(root, visit, &visitPage);
}

void for_each_block_page(const std::shared_ptr<bbt_page>& root, const std::function<void(const page&)>& visitPage,
                         const std::function<void(const BBTLEAFENTRY_INFO&)>& visit)
{
    WalkBTree<unsigned long long, BBTLEAFENTRY_INFO>(root, visit, &visitPage);
}

}  // namespace pstsdk
