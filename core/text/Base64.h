// Standard base64 (RFC 4648 alphabet, '=' padding, no line breaks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DraveneStringUtilities {

// A null pointer or a count of 0 gives an empty string.
std::string Base64Encode(const void* bytes, size_t count);

// Writes the (count + 2) / 3 * 4 characters of `count` bytes at `out` and returns the end: for
// callers that lay encoded lines out in a buffer of their own.
char* Base64EncodeInto(const void* bytes, size_t count, char* out);

// Appends the decoded bytes to `out` and returns its new size. White space is skipped; the walk
// stops at the first '=' or at the first character outside the alphabet. A trailing group of
// 2 or 3 characters gives 1 or 2 bytes, a single one nothing.
size_t Base64Decode(const std::vector<char>& text, std::vector<uint8_t>& out);
size_t Base64Decode(const char* text, size_t count, std::vector<uint8_t>& out);

}  // namespace DraveneStringUtilities
