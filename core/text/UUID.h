// Identifiers: 36 lower-case hexadecimal characters in the 8-4-4-4-12 form, no braces, with the
// version (4, or 5 for name-based ones) and variant bits set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Utilities {

// A new random UUID text drawn from the system's secure random source. These texts also serve as
// secrets (the key chain's lock value), so there is no weaker fallback: when the source fails
// (never on a working kernel) the error is logged and the text is empty, which a caller that
// needs a secret must refuse.
std::string GetUUID();

// The UUID text that this seed always gives (for identifiers that must be the same on every
// run). Seed 0 stands for the generator's default seed, 5489.
std::string GetSeededUUID(int32_t seed);

// The name-based UUID (version 5, SHA-1) of `name` in the namespace given as UUID text: the same
// namespace and name give the same text on every machine and run. Empty when the namespace is no
// UUID text.
std::string GetNameBasedUUID(std::string_view namespaceUUID, std::string_view name);

}  // namespace Utilities
