// The steps of this program's word-at-a-time content digests (the stable identifiers made from an
// item's content or id): a round that takes one 64-bit word into a lane, and the finish that
// spreads every bit of a lane over all of its bits. Both are one-to-one, so that inputs that differ
// in one word differ in the lane that took it to the end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace DraveneStringUtilities {

inline uint64_t MixWord(uint64_t lane, uint64_t word)
{
    return std::rotl((lane ^ word) * 0x87C37B91114253D5ull, 31);
}

inline uint64_t FinishMix(uint64_t lane)
{
    lane ^= lane >> 33;
    lane *= 0xFF51AFD7ED558CCDull;
    lane ^= lane >> 33;
    lane *= 0xC4CEB9FE1A85EC53ull;
    return lane ^ (lane >> 33);
}

// Hands `step` the `size` bytes at `bytes` as little-endian 64-bit words, the last one with zero
// above the bytes that remain.
template <class Step>
void ForEachWord(const char* bytes, size_t size, Step&& step)
{
    static_assert(std::endian::native == std::endian::little, "the words are read as little-endian");
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        step(word);
    }
    if (at < size) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + at, size - at);
        step(word);
    }
}

}  // namespace DraveneStringUtilities
