// Names that are pasted into SQL text (savepoint names, preference-table suffixes). They are the
// program's own values, never user input; still, a name that could end its quoting is refused.
#pragma once

#include <string_view>

namespace DraveneCommon {

// False for a name holding a single or double quote, a backtick or a NUL.
bool IsQuotableSQLiteName(std::string_view name);

}  // namespace DraveneCommon
