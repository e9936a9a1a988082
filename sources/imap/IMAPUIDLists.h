// The UID list arithmetic of the incremental iteration: the merge of the server's UIDs with the
// stored ones, and the compressed sequence set that asks for exactly the listed UIDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DVIMAP {

struct IMAPUIDMerge {
    std::vector<uint32_t> onlyOnServer;  // new on the server: to fetch
    std::vector<uint32_t> onlyStored;    // gone from the server: deletions
};

// Both lists in any order, with repeats; the results are ascending and free of repeats.
IMAPUIDMerge MergeUIDLists(std::vector<uint32_t> server, std::vector<uint32_t> stored);

// "100,50001:50010" for the UIDs at [first, last] of an ascending list (repeats allowed): every listed UID once,
// consecutive UIDs as one run, nothing unlisted. Empty for an empty range.
std::string BuildUIDSequenceSet(const std::vector<uint32_t>& ascending, size_t first, size_t last);

// The (low, high) ranges of a sequence set of UIDs ("7", "100,50001:50010"); nothing when the
// set is empty, names "*" or holds anything but numbers, commas and colons.
std::optional<std::vector<std::pair<uint32_t, uint32_t>>> ParseUIDSequenceSet(std::string_view set);

}  // namespace DVIMAP
