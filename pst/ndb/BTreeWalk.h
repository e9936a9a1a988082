// Every entry of the node or block B-tree in key order, for tools and checks that look at a whole
// file. Each page is released again once its entries are visited.
#pragma once

#include <functional>

#include "pst/ndb/DbContext.h"

namespace pstsdk {

void for_each_node_entry(db_context& db, const std::function<void(const NBTLEAFENTRY_INFO&)>& visit);
void for_each_block_entry(db_context& db, const std::function<void(const BBTLEAFENTRY_INFO&)>& visit);

// The same walk from any root (a stored tree as well as the one in memory), with each page too,
// before its entries and children: for the checks and the map rebuild that account for the space
// of the pages themselves. A page that two entries name ends the walk as damage, so a walk reads
// each page of the file once.
void for_each_node_page(const std::shared_ptr<nbt_page>& root, const std::function<void(const page&)>& visitPage,
                        const std::function<void(const NBTLEAFENTRY_INFO&)>& visit);
void for_each_block_page(const std::shared_ptr<bbt_page>& root, const std::function<void(const page&)>& visitPage,
                         const std::function<void(const BBTLEAFENTRY_INFO&)>& visit);

}  // namespace pstsdk
