// Length limits of one file-name element, shared by the file-name helpers of this folder.
#pragma once

#include <cstddef>
#include <string>

namespace Utilities {

inline constexpr size_t kMaxNameUnits = 224;      // UTF-16 units
inline constexpr size_t kMaxNameUTF8Bytes = 255;  // bytes of one element on this host

// True for the characters that a file-name element may not hold.
bool IsUnsafeFileNameCharacter(char16_t c);

// Cuts `stem` at a character boundary so that stem + suffix fits both limits.
void FitStem(std::u16string& stem, const std::u16string& suffix);

}  // namespace Utilities
