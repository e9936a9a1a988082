// The LIKE pattern of a "contains" search. The text is the user's: its "%" and "_" must match
// themselves, or searching "%" would select every row. The statement that binds the pattern
// names the escape character with " ESCAPE '\'".
#pragma once

#include <string>

namespace DraveneCommon {

// "%" + the text with "\", "%" and "_" escaped by "\" + "%".
std::u16string ContainsLikePattern(const std::u16string& text);

}  // namespace DraveneCommon
