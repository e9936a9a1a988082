// The parent that each node of a file names in its node B-tree entry: a folder names the folder it
// is filed in, a message its folder. The folders' own tables list the same and are what a reader
// goes by; this is where a folder's sub-folders and messages are still found when such a table
// cannot be read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pst/ndb/DbContext.h"

namespace pstsdk {

class node_parent_index {
public:
    // Walks the node B-tree once. A walk that meets damage keeps the entries read before it and
    // is not complete.
    explicit node_parent_index(db_context& db);

    // The nodes of that node type (the low five bits of the id) that name the parent, in id
    // order; never the parent itself (the root folder is its own parent).
    std::vector<node_id> children(node_id parent, uint16_t type) const;
    bool complete() const { return m_failure.empty(); }
    // Why the walk ended early; empty when it read the whole tree.
    const std::string& failure() const { return m_failure; }

private:
    std::map<node_id, std::vector<node_id>> m_children;
    std::string m_failure;
};

}  // namespace pstsdk
