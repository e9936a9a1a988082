// The two converters through ICU on which every other conversion of the program rests, and the
// conversion from one charset to another through UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/TextEncodingInfo.h"

namespace DraveneStringUtilities {

// Bytes in `encoding` as UTF-16 code units. Unmappable or malformed input becomes the charset's
// substitution character. An encoding ICU does not know throws std::runtime_error; a failed
// conversion is logged and gives an empty string. The encoding must not be empty.
std::u16string MultiBytesToUTF16LEBytes(const void* bytes, uint64_t count, const TextEncodingRef& encoding);

// UTF-16LE input (an odd last byte is ignored) in `encoding`; errors as above.
std::vector<uint8_t> UTF16LEBytesToMultiBytes(const void* bytes, uint64_t count, const TextEncodingRef& encoding);

// Converts through UTF-16 and copies at most `capacity` bytes of the result into `destination`,
// with no terminator. Returns the number of bytes copied.
uint64_t ConvertEncoding(const void* source, uint64_t count, const TextEncodingRef& sourceEncoding,
                         void* destination, uint64_t capacity, const TextEncodingRef& destinationEncoding);

}  // namespace DraveneStringUtilities
