// Straight UTF-8 <-> UTF-16 for text that is well formed, which is nearly all text. They give up at
// the first ill-formed sequence or lone surrogate, and the caller then converts the whole text
// through ICU, so replacement characters stay exactly what ICU writes.
#pragma once

#include <cstddef>
#include <string>

namespace DraveneStringUtilities::detail {

bool WellFormedUTF8ToUTF16(const char* bytes, size_t count, std::u16string& out);
bool WellFormedUTF16ToUTF8(const char16_t* units, size_t count, std::string& out);
// The same into room the caller keeps, three bytes a unit; `written` is set on success only.
bool WellFormedUTF16ToUTF8(const char16_t* units, size_t count, char* out, size_t& written);

}  // namespace DraveneStringUtilities::detail
