// The kind of program an executable file holds, as the system's loader tells it from the file's
// header: a 32-bit or a 64-bit Windows program.
#pragma once

#include <cstdint>

#include "platform/WideString.h"

namespace DVPlatform {

inline constexpr uint32_t SCS_32BIT_BINARY = 0;
inline constexpr uint32_t SCS_64BIT_BINARY = 6;

// Reads the machine field of the PE header of the file at `systemPath` (the system's path form).
// x86 gives SCS_32BIT_BINARY; x64, ARM64 and Itanium give SCS_64BIT_BINARY. False when the file
// cannot be read, is too short, or is not a PE executable of a known machine. Only the fixed
// header fields are read, each checked against the file's length.
bool GetExecutableBinaryType(WStringView systemPath, uint32_t& type);

}  // namespace DVPlatform
