// Random identifiers: 36 lower-case hexadecimal characters in the 8-4-4-4-12 form, no braces.
#pragma once

#include <string>

namespace Utilities {

// Version-4 UUID text from the system's secure random source. These texts also serve as secrets
// (the key chain's lock value), so there is no weaker fallback: failure of the random source throws.
std::string GetUUID();

}  // namespace Utilities
