#include "sources/imap/IMAPUIDLists.h"

#include <algorithm>

#include "sources/imap/IMAPResponseTokens.h"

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

std::optional<std::vector<std::pair<uint32_t, uint32_t>>> ParseUIDSequenceSet(std::string_view set)
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    while (!set.empty()) {
        const size_t comma = std::min(set.find(','), set.size());
        const std::string_view range = set.substr(0, comma);
        const size_t colon = range.find(':');
        const auto low = ParseIMAPNumber32(range.substr(0, colon));
        const auto high = colon == std::string_view::npos ? low : ParseIMAPNumber32(range.substr(colon + 1));
        if (!low || !high)
            return std::nullopt;
        ranges.emplace_back(std::min(*low, *high), std::max(*low, *high));
        set.remove_prefix(std::min(set.size(), comma + 1));
    }
    if (ranges.empty())
        return std::nullopt;
    return ranges;
}

}  // namespace DVIMAP
