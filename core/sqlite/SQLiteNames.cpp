/*
 * Searches the name for four characters; the explicit length keeps NUL among them.
 */
#include "core/sqlite/SQLiteNames.h"

namespace DraveneCommon {

bool IsQuotableSQLiteName(std::string_view name)
{
    return name.find_first_of(std::string_view("'\"`\0", 4)) == std::string_view::npos;
}

}  // namespace DraveneCommon
