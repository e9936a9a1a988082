#include "pst/ndb/NodeParents.h"

#include <algorithm>
#include <exception>

#include "pst/ndb/BTreeWalk.h"

namespace pstsdk {

node_parent_index::node_parent_index(db_context& db)
{
    try {
        for_each_node_entry(db, [this](const NBTLEAFENTRY_INFO& entry) {
            if (entry.parent_nid != entry.nid)
                m_children[entry.parent_nid].push_back(entry.nid);
        });
    } catch (const std::exception& e) {
        m_failure = e.what();
        if (m_failure.empty())
            m_failure = "the node index cannot be read";
    }
}

std::vector<node_id> node_parent_index::children(node_id parent, uint16_t type) const
{
    std::vector<node_id> found;
    const auto listed = m_children.find(parent);
    if (listed == m_children.end())
        return found;
    for (const node_id id : listed->second)
        if ((id & 0x1F) == type)
            found.push_back(id);
    // The walk goes in key order; a damaged tree need not be in order.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace pstsdk
