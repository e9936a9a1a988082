// Taking a message out of its folder: its row in the folder's contents table, the folder's counts
// (in its property context and in its row of its parent's hierarchy table), and the message's node
// with its sub-nodes.
#pragma once

#include "pst/ndb/DbContext.h"

namespace pstsdk {

// Changes go to the database in memory and reach the file at its next commit. key_not_found when
// the message is not a node of the database.
void delete_message(const shared_db_ptr& db, node_id message);

}  // namespace pstsdk
