// The steps of this program's word-at-a-time content digests (the stable identifiers made from an
// item's content or id): a round that takes one 64-bit word into a lane, and the finish that
// spreads every bit of a lane over all of its bits. Both are one-to-one, so that inputs that differ
// in one word differ in the lane that took it to the end.
#pragma once

#include <bit>
#include <cstdint>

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

}  // namespace DraveneStringUtilities
