// The DOS (OEM) code pages, read and written through tables of their own. ICU ships IBM's tables
// for them, which differ from Windows' (and glibc's) in a few cells: the control bytes 1A, 1C and
// 7F are rotated, E6 is the Greek mu instead of the micro sign in the Latin pages, 852 lacks AA
// (the not sign), and 720, 864 and 869 differ in a few cells more. The tables here are ICU's with
// those cells set as Windows has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace DraveneStringUtilities {

class DOSCodePage {
public:
    // The table of a DOS code page (437, 720, 737, 775, 850, 852, 855, 857, 858, 860 to 866 and
    // 869); null for every other code page, which ICU converts as it is.
    static const DOSCodePage* ForCodePage(int32_t codePage);

    // One unit per byte; a byte the page leaves undefined reads as U+FFFD.
    char16_t Decode(uint8_t byte) const { return decode_[byte]; }
    void Decode(const uint8_t* bytes, size_t count, char16_t* units) const;

    // The byte of a character, '?' for one the page lacks (as Windows writes it).
    uint8_t Encode(char16_t unit) const;
    // Writes at most one byte per unit and returns how many were written. A surrogate pair is one
    // character the page lacks and writes one '?'; afterHighSurrogate carries a pair cut between
    // two calls (false at the start of a text).
    size_t Encode(const char16_t* units, size_t count, uint8_t* out, bool& afterHighSurrogate) const;

private:
    friend struct DOSCodePageBuilder;

    char16_t decode_[256] {};
    // Sorted by character: every byte's character, and characters ICU's table writes to a byte
    // whose reading was corrected here (they keep being written as before).
    std::vector<std::pair<char16_t, uint8_t>> encode_;
};

}  // namespace DraveneStringUtilities
