// The iteration's UID arithmetic over random lists: the merge splits the two lists exactly into
// new and gone UIDs, and a sequence set over any range of a sorted list names every listed UID
// once, with consecutive UIDs as runs and nothing unlisted.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "sources/imap/IMAPUIDLists.h"

namespace {

// Small values make runs and overlaps likely; a flag byte adds values near 2^32.
std::vector<uint32_t> ReadUIDs(const uint8_t*& data, size_t& size, size_t count)
{
    std::vector<uint32_t> uids;
    while (uids.size() < count && size >= 2) {
        uint32_t value = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1] & 0x3f) << 8);
        if (data[1] & 0x80)
            value = UINT32_MAX - value;
        uids.push_back(value);
        data += 2;
        size -= 2;
    }
    return uids;
}

std::set<uint32_t> ReadSet(const std::string& text)
{
    std::set<uint32_t> uids;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(at, end - at);
        const size_t colon = part.find(':');
        const uint64_t first = std::stoull(part.substr(0, colon));
        const uint64_t last = colon == std::string::npos ? first : std::stoull(part.substr(colon + 1));
        if (last <= first && colon != std::string::npos)
            std::abort();
        // Runs are only formed over consecutive UIDs: the ends of a run are listed, so a run's
        // size is checked against the list below.
        for (uint64_t uid = first; uid <= last; ++uid) {
            if (!uids.insert(static_cast<uint32_t>(uid)).second)
                std::abort();
        }
        at = end + 1;
    }
    return uids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t serverCount = data[0];
    const size_t first = data[1];
    const size_t span = data[2];
    data += 3;
    size -= 3;
    const std::vector<uint32_t> server = ReadUIDs(data, size, serverCount);
    const std::vector<uint32_t> stored = ReadUIDs(data, size, SIZE_MAX);

    const DVIMAP::IMAPUIDMerge merge = DVIMAP::MergeUIDLists(server, stored);
    const std::set<uint32_t> serverSet(server.begin(), server.end());
    const std::set<uint32_t> storedSet(stored.begin(), stored.end());
    std::vector<uint32_t> expectedNew, expectedGone;
    std::set_difference(serverSet.begin(), serverSet.end(), storedSet.begin(), storedSet.end(),
                        std::back_inserter(expectedNew));
    std::set_difference(storedSet.begin(), storedSet.end(), serverSet.begin(), serverSet.end(),
                        std::back_inserter(expectedGone));
    if (merge.onlyOnServer != expectedNew || merge.onlyStored != expectedGone)
        std::abort();

    // The fetch list is ascending; the set over [first, first + span] asks for exactly those.
    const std::vector<uint32_t>& list = merge.onlyOnServer;
    const std::string set = DVIMAP::BuildUIDSequenceSet(list, first, first + span);
    if (first >= list.size()) {
        if (!set.empty())
            std::abort();
        return 0;
    }
    const size_t last = std::min(list.size() - 1, first + span);
    const std::set<uint32_t> listed(list.begin() + static_cast<ptrdiff_t>(first),
                                    list.begin() + static_cast<ptrdiff_t>(last) + 1);
    if (ReadSet(set) != listed)
        std::abort();
    // Compressed: no two parts could have been one run.
    size_t parts = 1;
    for (size_t i = first; i < last; ++i)
        parts += uint64_t{list[i + 1]} != uint64_t{list[i]} + 1 ? 1 : 0;
    if (static_cast<size_t>(std::count(set.begin(), set.end(), ',')) + 1 != parts)
        std::abort();
    return 0;
}
