// The two block encodings of the file format, chosen by the header's crypt method byte: the
// permutative encoding (a byte substitution) and the cyclic encoding (three substitutions keyed by
// the low 32 bits of the block id). Only external blocks are encoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pstsdk {

// The three substitution tables: the permutative encoding's table, the cyclic encoding's middle
// table (its own inverse) and the decoding table (the inverse of the first).
extern const std::array<uint8_t, 256> crypt_encode_table;
extern const std::array<uint8_t, 256> crypt_cyclic_table;
extern const std::array<uint8_t, 256> crypt_decode_table;

void permute_encode(uint8_t* data, size_t size);
// The encoding of `size` bytes of `in` written to `out` (which may be `in`).
void permute_encode_into(uint8_t* out, const uint8_t* in, size_t size);
void permute_decode(uint8_t* data, size_t size);
// Encodes and decodes alike: applying it twice with one key gives the bytes back.
void cyclic_code(uint8_t* data, size_t size, uint32_t key);

}  // namespace pstsdk
