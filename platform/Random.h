// The system's secure random source.
#pragma once

#include <cstddef>

namespace DVPlatform {

// Fills the buffer from the kernel's CSPRNG; false only when the kernel refuses (never on a
// working system). Callers that need secrets must treat false as a hard failure.
bool SecureRandomBytes(void* buffer, size_t count);

}  // namespace DVPlatform
