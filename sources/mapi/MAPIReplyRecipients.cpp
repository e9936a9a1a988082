#include "sources/mapi/MAPIReplyRecipients.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Flags (4), provider id (16), version (2) and flags (2) of a one-off entry id.
constexpr size_t kOneOffFixedPart = 24;
// The list's entry count and byte count, then each entry's own byte count.
constexpr size_t kListHeader = 8;
constexpr size_t kEntryHeader = 4;

uint32_t ReadLE32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The display name, address type and address of a Unicode one-off entry id.
std::u16string ReadOneOff(const uint8_t* entry, size_t size)
{
    if (size < kOneOffFixedPart)
        return {};
    const uint8_t* text = entry + kOneOffFixedPart;
    const size_t units = (size - kOneOffFixedPart) / 2;
    std::vector<std::u16string> strings;
    std::u16string current;
    for (size_t k = 0; k < units && strings.size() < 3; ++k) {
        const char16_t unit = static_cast<char16_t>(text[2 * k] | (text[2 * k + 1] << 8));
        if (unit == 0) {
            strings.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(unit);
        }
    }
    if (strings.size() < 3)
        return {};
    return JoinNameAndAddress(strings[0], strings[2]);
}

}  // namespace

std::u16string JoinNameAndAddress(const std::u16string& name, const std::u16string& address)
{
    if (!name.empty() && !address.empty())
        return name + u" <" + address + u">";
    return name.empty() ? address : name;
}

std::vector<std::u16string> ParseReplyRecipientEntries(const uint8_t* bytes, size_t size)
{
    std::vector<std::u16string> texts;
    if (!bytes || size < kListHeader)
        return texts;
    const uint32_t count = ReadLE32(bytes);
    size_t position = kListHeader;
    // Each entry takes at least its byte count, so a count larger than the value can hold ends the
    // walk when the bytes run out rather than driving it.
    for (uint32_t k = 0; k < count; ++k) {
        if (size - position < kEntryHeader)
            break;
        const uint32_t entrySize = ReadLE32(bytes + position);
        position += kEntryHeader;
        if (entrySize > size - position)
            break;
        const std::u16string text = ReadOneOff(bytes + position, entrySize);
        if (!text.empty())
            texts.push_back(text);
        position += entrySize;
        // The next entry starts at a multiple of 4; padding the value does not hold ends the list.
        const size_t padding = (4 - position % 4) % 4;
        if (padding > size - position)
            break;
        position += padding;
    }
    return texts;
}

}  // namespace DraveneMIMEEngineCommon
