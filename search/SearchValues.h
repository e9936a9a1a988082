// The value rules that the SQL form and the item predicates share: sizes and yes/no answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace DraveneMIMEEngineCommon {

// Leading decimal digits, times 1024, 2^20, 2^30 or 2^40 when the character right after them is
// k, m, g or t (any case); "100kb" is 102,400, "1.5mb" 1, "10 mb" 10. Counts beyond the signed
// 64-bit range stop at its top. Nothing when the value does not begin with a digit.
std::optional<int64_t> ParseSizeValue(const std::u16string& value);

// True when the first character is "1", "T", "Y", "t" or "y".
bool IsYesValue(const std::u16string& value);

}  // namespace DraveneMIMEEngineCommon
