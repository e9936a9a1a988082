// Every entry of the node or block B-tree in key order, for tools and checks that look at a whole
// file. Each page is released again once its entries are visited.
#pragma once

#include <functional>

#include "pst/ndb/DbContext.h"

namespace pstsdk {

void for_each_node_entry(db_context& db, const std::function<void(const NBTLEAFENTRY_INFO&)>& visit);
void for_each_block_entry(db_context& db, const std::function<void(const BBTLEAFENTRY_INFO&)>& visit);

}  // namespace pstsdk
