#include "pst/ndb/BTreeWalk.h"

#include "pst/ndb/Page.h"

namespace pstsdk {

namespace {

// Levels fall by one per step (checked when a child is loaded), so the recursion is bounded.
template <typename K, typename V>
void WalkBTreeNode(const std::shared_ptr<btree_node<K, V>>& n, const std::function<void(const V&)>& visit)
{
    if (auto leaf = std::dynamic_pointer_cast<btree_node_leaf<K, V>>(n)) {
        for (size_t i = 0; i < leaf->num_values(); ++i)
            visit(leaf->get_value(i));
        return;
    }
    auto nonleaf = std::dynamic_pointer_cast<btree_node_nonleaf<K, V>>(n);
    for (size_t i = 0; i < nonleaf->num_values(); ++i)
        WalkBTreeNode<K, V>(nonleaf->get_child(i), visit);
}

}  // namespace

void for_each_node_entry(db_context& db, const std::function<void(const NBTLEAFENTRY_INFO&)>& visit)
{
    WalkBTreeNode<unsigned int, NBTLEAFENTRY_INFO>(db.nbt_root_page(), visit);
}

void for_each_block_entry(db_context& db, const std::function<void(const BBTLEAFENTRY_INFO&)>& visit)
{
    WalkBTreeNode<unsigned long long, BBTLEAFENTRY_INFO>(db.bbt_root_page(), visit);
}

}  // namespace pstsdk
