// Tiny string helpers for C interfaces.
#pragma once

#include <cstdint>
#include <string>

namespace DraveneStringUtilities {

// A null pointer gives an empty string.
std::string StringFromCString(const char* text);

// The decimal text of a small number held in one byte ("7" for 7).
std::string DigitToString(const uint8_t& digit);

}  // namespace DraveneStringUtilities
