/*
 * Tells which characters a file name must not contain, and shortens a name's stem until stem and
 * suffix together keep within a limit of UTF-16 units and one of UTF-8 bytes. Lengths are measured
 * character by character, so a cut never splits a surrogate pair.
 */
#include "core/files/FileNameLimits.h"

namespace Utilities {

namespace {

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// UTF-8 bytes of the character that starts at `i` and its length in UTF-16 units. A lone
// surrogate is written as U+FFFD, three bytes.
void Measure(const std::u16string& text, size_t i, size_t& units, size_t& bytes)
{
    char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        units = 2;
        bytes = 4;
        return;
    }
    units = 1;
    bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

size_t UTF8Length(const std::u16string& text)
{
    size_t total = 0;
    for (size_t i = 0; i < text.size();) {
        size_t units, bytes;
        Measure(text, i, units, bytes);
        total += bytes;
        i += units;
    }
    return total;
}

}  // namespace

bool IsUnsafeFileNameCharacter(char16_t c)
{
    switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return c < 0x20;
    }
}

void FitStem(std::u16string& stem, const std::u16string& suffix)
{
    size_t suffixBytes = UTF8Length(suffix);
    // A suffix that reaches either limit leaves no room for a stem. Returning here also keeps the
    // unsigned subtractions below from wrapping.
    if (suffix.size() >= kMaxNameUnits || suffixBytes >= kMaxNameUTF8Bytes) {
        stem.clear();
        return;
    }
    size_t unitBudget = kMaxNameUnits - suffix.size();
    size_t byteBudget = kMaxNameUTF8Bytes - suffixBytes;
    size_t usedUnits = 0, usedBytes = 0;
    for (size_t i = 0; i < stem.size();) {
        size_t units, bytes;
        Measure(stem, i, units, bytes);
        // Cuts before the first character that exceeds either budget: with 3 bytes left, a
        // surrogate pair, which needs 4, goes whole.
        if (usedUnits + units > unitBudget || usedBytes + bytes > byteBudget) {
            stem.resize(i);
            return;
        }
        usedUnits += units;
        usedBytes += bytes;
        i += units;
    }
}

}  // namespace Utilities
