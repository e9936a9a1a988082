// Fixed-width hexadecimal fields of the stored profile texts, read the way their scan formats
// read digits, but without the sign, space and "0x" that a scan would also take: such texts
// cannot be written back, so they are no field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace VMRAppCommon {

// Reads up to maxDigits hexadecimal digits from the front of the text into value and drops them
// from the text. Returns how many digits were read; 0 leaves value unchanged.
size_t ReadHexField(std::string_view& text, size_t maxDigits, uint64_t& value);

}  // namespace VMRAppCommon
