#include "sources/imap/IMAPUIDLists.h"

#include <algorithm>

namespace DVIMAP {

namespace {

void SortUnique(std::vector<uint32_t>& uids)
{
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
}

}  // namespace

IMAPUIDMerge MergeUIDLists(std::vector<uint32_t> server, std::vector<uint32_t> stored)
{
    // A server may answer SEARCH in any order; a merge over an unsorted list would report
    // present messages as deleted.
    SortUnique(server);
    SortUnique(stored);
    IMAPUIDMerge merge;
    std::set_difference(server.begin(), server.end(), stored.begin(), stored.end(),
                        std::back_inserter(merge.onlyOnServer));
    std::set_difference(stored.begin(), stored.end(), server.begin(), server.end(),
                        std::back_inserter(merge.onlyStored));
    return merge;
}

std::string BuildUIDSequenceSet(const std::vector<uint32_t>& ascending, size_t first, size_t last)
{
    std::string set;
    if (ascending.empty() || first > last || first >= ascending.size())
        return set;
    last = std::min(last, ascending.size() - 1);
    size_t at = first;
    while (at <= last) {
        size_t runEnd = at;
        // A repeated UID joins the run it repeats.
        while (runEnd < last && (static_cast<uint64_t>(ascending[runEnd + 1]) == uint64_t{ascending[runEnd]} + 1 ||
                                 ascending[runEnd + 1] == ascending[runEnd]))
            ++runEnd;
        if (!set.empty())
            set += ',';
        set += std::to_string(ascending[at]);
        if (ascending[runEnd] != ascending[at])
            set += ':' + std::to_string(ascending[runEnd]);
        at = runEnd + 1;
    }
    return set;
}

}  // namespace DVIMAP
