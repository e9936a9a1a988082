#include "pst/store/PSTFlatEntryList.h"

#include <algorithm>

namespace DraveneMIMEEngineCommon {

namespace {

constexpr size_t kOneOffHead = 24;  // flags, provider UID, version and flags

uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> ParsePSTFlatEntryList(const std::vector<uint8_t>& value)
{
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    if (value.size() < 8)
        return entries;
    // The count is not trusted; the byte size is, up to the value's end.
    const size_t end = 8 + std::min<size_t>(ReadLE32(value.data() + 4), value.size() - 8);
    size_t offset = 8;
    while (offset < end && end - offset >= 4) {
        const size_t cb = ReadLE32(value.data() + offset);
        const size_t start = offset + 4;
        if (cb > end - start)
            break;
        offset = start + cb;
        offset += (4 - offset % 4) % 4;
        if (cb < kOneOffHead)
            continue;
        std::vector<std::u16string> strings;
        std::u16string piece;
        const size_t textEnd = start + kOneOffHead + (cb - kOneOffHead) / 2 * 2;
        for (size_t at = start + kOneOffHead; at < textEnd; at += 2) {
            const char16_t c = static_cast<char16_t>(value[at] | value[at + 1] << 8);
            if (c == 0) {
                strings.push_back(std::move(piece));
                piece.clear();
            } else {
                piece.push_back(c);
            }
        }
        if (strings.size() >= 3)
            entries.emplace_back(std::move(strings[0]), std::move(strings[2]));
    }
    return entries;
}

}  // namespace DraveneMIMEEngineCommon
