// Small helpers over wide strings: the ordering of maps keyed by wide names, and trimming.
#pragma once

#include <string>
#include <string_view>

// -1, 0 or 1 as a sorts before, equal to or after b in UTF-16 code-unit order (no case folding).
int CompareUnicode(const std::u16string& a, const std::u16string& b);

// Removes leading and trailing spaces, tabs, line feeds and carriage returns in place.
std::u16string& TrimWhitespaceW(std::u16string& text);

// Whether the wide text equals the ASCII text, letters compared without case.
bool EqualsAsciiIgnoringCase(std::u16string_view text, const char* ascii);
