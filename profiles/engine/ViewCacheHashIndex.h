// The view cache's content hash of each backed-up item, by the item number in its backup id, read
// in one pass per detail table. The verification walk of the mirror check asks for every item of a
// store; one LIKE '%...' statement per item (no index serves a leading wildcard) would read the
// whole table each time, n table scans for n items.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;

namespace VMRAppCommon {

class ViewCacheHashIndex {
public:
    explicit ViewCacheHashIndex(sqlite3* database) : database_(database) {}

    // The ASSETHASH of the item's first row (lowest ROWID) in the detail table of its type (101
    // MessageDetailsV1, 102 ContactDetailsV1, 103 CalendarDetailsV1); none for other types and
    // unknown items. The caller holds the view cache's lock while a table is first read.
    std::optional<int64_t> Find(uint16_t itemType, uint64_t itemNumber);

private:
    sqlite3* database_;
    // Per detail table: the 17-character suffix of the backup id to the first row's hash.
    std::map<std::string, std::unordered_map<std::string, int64_t>> tables_;
};

}  // namespace VMRAppCommon
