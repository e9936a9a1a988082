// The standard CRC-32 (the polynomial and bit order of zlib, gzip and PNG), computed by zlib, whose
// table-free folding code is many times faster than a byte-table loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DraveneStringUtilities {

// zlib's form: start with 0, pass each result back in to continue over more bytes.
uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t count);

// The same register without zlib's inversions on the way in and out, for checksums that start
// from a raw value and are not inverted at the end (compressed RTF starts at 0 and keeps it).
uint32_t CRC32UpdateRaw(uint32_t running, const void* bytes, size_t count);

// CRC32UpdateRaw by the path chosen: `folding` takes the carry-less-multiply path where the
// processor has it (zlib elsewhere), false always takes zlib. For the tests, which run both
// paths on one machine.
uint32_t CRC32UpdateRawBy(bool folding, uint32_t running, const void* bytes, size_t count);

}  // namespace DraveneStringUtilities
