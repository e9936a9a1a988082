// Text helpers of the search language. Keywords and operators are ASCII words, so they are
// compared with ASCII case folding: a locale's own rules (a Turkish dotless i) must not make
// "LIST:x" miss its keyword.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace DraveneMIMEEngineCommon {

char16_t AsciiUpper(char16_t c);
bool StartsWithIgnoringAsciiCase(const std::u16string& text, const std::u16string& prefix);
// Removes white space (space, tab, line feed, vertical tab, form feed, carriage return) at both ends.
std::u16string TrimQueryText(const std::u16string& text);
// An optional "+" or "-" and at least one decimal digit, nothing else, within the signed 64-bit
// range; nothing otherwise.
std::optional<int64_t> ParseWholeNumber(const std::u16string& text);
std::u16string DecimalText(int64_t value);

}  // namespace DraveneMIMEEngineCommon
