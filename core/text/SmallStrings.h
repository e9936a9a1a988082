// Tiny string helpers for C interfaces.
#pragma once

#include <cstdint>
#include <string>

namespace DraveneStringUtilities {

// `text` without the white space (as isspace says) at either end.
std::string TrimmedSpaces(const std::string& text);

// A null pointer gives an empty string.
std::string StringFromCString(const char* text);

// The decimal text of a small number held in one byte ("7" for 7).
std::string DigitToString(const uint8_t& digit);

// The last `digits` decimal digits of `value`, zero-padded, written at `to` without a terminator:
// date and time texts written by the thousand, where a formatted print costs more than the rest.
inline void WriteZeroPaddedDigits(char* to, uint32_t value, int digits)
{
    for (int k = digits - 1; k >= 0; --k, value /= 10)
        to[k] = static_cast<char>('0' + value % 10);
}

}  // namespace DraveneStringUtilities
