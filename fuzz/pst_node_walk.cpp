// The node database walk: every node B-tree entry, its data and its sub-nodes (nested a few
// levels), and every block B-tree entry, on a prepared builder file (see PstFuzzInput.h).
#include <cstdint>
#include <exception>

#include "fuzz/PstFuzzInput.h"
#include "pst/ndb/Node.h"

namespace {

void ReadSubnodes(const std::shared_ptr<pstsdk::node_impl>& owner, size_t depth, size_t& steps)
{
    if (depth > 4)
        return;
    for (auto it = owner->subnode_begin(), end = owner->subnode_end(); it != end; ++it) {
        if (++steps > PstFuzz::kMaxSteps)
            return;
        try {
            const auto sub = owner->lookup_subnode(it->nid);
            sub->read_all();
            ReadSubnodes(sub, depth + 1, steps);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PstFuzz::PreparedFile file(data, size);
    if (!file.ok())
        return 0;
    try {
        const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(file.path()), true);
        if (!db)
            return 0;
        size_t steps = 0;
        pstsdk::for_each_node_entry(*db, [&](const pstsdk::NBTLEAFENTRY_INFO& e) {
            if (++steps > PstFuzz::kMaxSteps)
                throw std::length_error("enough");
            try {
                const auto n = std::make_shared<pstsdk::node_impl>(db, e);
                n->read_all();
                ReadSubnodes(n, 0, steps);
            } catch (const std::exception&) {
                // One damaged node; the walk goes on with the next.
            }
        });
        pstsdk::for_each_block_entry(*db, [&](const pstsdk::BBTLEAFENTRY_INFO& e) {
            if (++steps > PstFuzz::kMaxSteps)
                throw std::length_error("enough");
            try {
                db->load_block(db, e);
            } catch (const std::exception&) {
            }
        });
    } catch (const std::exception&) {
        // Every refusal is an exception of the engine or the standard library.
    }
    return 0;
}
