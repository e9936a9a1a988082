/*
 * Parses 36-character identifier text into 16 raw bytes and orders addresses by such bytes.
 * ParseUUIDText does the work, and the other two parsers build on it.
 */
#include "stores/archive/ArchiveAddressText.h"

#include <cstring>

namespace ArchivedStorage {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseUUIDText(const std::string& text, uint8_t* bytes)
{
    if (text.size() != 36)
        return false;
    uint8_t parsed[16];
    size_t out = 0;
    for (size_t i = 0; i < text.size();) {
        // Each group between dashes has an even number of digits, so a pair never straddles a dash
        // and the last one sits at 34 and 35, inside the text.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // For example, "7f" gives 7 * 16 + 15 = 127.
        parsed[out++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    std::memcpy(bytes, parsed, sizeof(parsed));
    return true;
}

bool ParseAddressText(const std::string& text, ArchiveItemAddress& address)
{
    return ParseUUIDText(text, reinterpret_cast<uint8_t*>(&address));
}

bool ParseArchiveFolderName(const std::string& name, uint8_t* bytes)
{
    uint8_t parsed[16];
    if (!ParseUUIDText(name, parsed))
        return false;
    // One non-zero byte is enough to accept the name; the output is written only then.
    for (uint8_t byte : parsed) {
        if (byte != 0) {
            std::memcpy(bytes, parsed, sizeof(parsed));
            return true;
        }
    }
    return false;
}

bool AddressBytesLess::operator()(const ArchiveItemAddress& a, const ArchiveItemAddress& b) const
{
    return std::memcmp(&a, &b, sizeof(ArchiveItemAddress)) < 0;
}

}  // namespace ArchivedStorage
