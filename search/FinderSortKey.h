// The sort columns of the data finder; what each means per item kind is the ORDER BY table of the
// finder row query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

enum class DatabaseColumns : int32_t {
    Name = 0,
    Subject = 1,
    Size = 2,
    Date = 3,
    HasAttachments = 4,
    RowId = 5,
};

struct FinderSortKey {
    DatabaseColumns column = DatabaseColumns::RowId;
    bool ascending = true;
};

using FinderSortKeys = std::vector<FinderSortKey>;

// Values to bind, in order, as UTF-8 text: "?" + position (from 1) in the statement.
using SearchParameters = std::vector<std::u16string>;

}  // namespace DraveneMIMEEngineCommon
