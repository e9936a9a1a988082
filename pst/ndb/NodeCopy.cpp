// A node's whole size and deep copies of a node's content into another node.
#include <stdexcept>

#include "pst/ndb/Exceptions.h"
#include "pst/ndb/Node.h"

namespace pstsdk {

namespace {

// Sub-nodes of sub-nodes nest only a few levels in real files (attachments of embedded messages);
// a deeper chain can only come from damage and must not exhaust the stack. An embedded message
// lies two levels below the message that holds it (its attachment, then itself) and its own
// tables one more, and messages nest 32 deep: 2 x 32 + 2.
constexpr unsigned kMaxSubnodeDepth = 66;

}  // namespace

uint64_t node_impl::total_size()
{
    return total_size_below(0);
}

uint64_t node_impl::total_size_below(unsigned depth)
{
    if (depth > kMaxSubnodeDepth)
        throw database_corrupt("sub-nodes nested too deeply");
    uint64_t total = size();
    std::vector<node_id> ids;
    for (auto it = subnode_begin(), end = subnode_end(); it != end; ++it)
        ids.push_back(it->nid);
    for (const node_id id : ids) {
        if (!load_subnode_block()->lookup(id))
            throw key_not_found<unsigned int>(id);
        total += lookup_subnode(id)->total_size_below(depth + 1);
    }
    return total;
}

void node_impl::copy_content_from(const std::shared_ptr<node_impl>& source)
{
    copy_content_below(source, 0);
}

void node_impl::copy_content_below(const std::shared_ptr<node_impl>& source, unsigned depth)
{
    if (depth > kMaxSubnodeDepth)
        throw database_corrupt("sub-nodes nested too deeply");
    if (size() != 0 || subnode_begin() != subnode_end())
        throw std::logic_error("a copy goes into an empty node");
    const auto data = source->load_data_block();
    resize(data->get_total_size());
    // Page by page: the same size gives the same block layout on both sides.
    const uint64_t pages = data->get_page_count();
    for (uint64_t p = 0; p < pages; ++p) {
        const auto& bytes = data->get_page(p)->data();
        if (!bytes.empty())
            write(bytes, p, 0);
    }
    std::vector<node_id> ids;
    for (auto it = source->subnode_begin(), end = source->subnode_end(); it != end; ++it)
        ids.push_back(it->nid);
    try {
        for (const node_id id : ids) {
            const auto copy = create_subnode(id);
            copy->copy_content_below(source->lookup_subnode(id), depth + 1);
            save_subnode(copy);
        }
    } catch (...) {
        // The sub-nodes copied so far hold blocks that only this unsaved node names; a caller
        // abandons the node after a failure, and the blocks must not outlive it.
        release_unsaved_subnodes();
        throw;
    }
}

}  // namespace pstsdk
