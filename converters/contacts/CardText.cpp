#include "converters/contacts/CardText.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "core/text/UUID.h"
#include "core/text/VCardText.h"

#include <cstdio>

namespace DraveneMIMEEngineCommon {

std::string CardParameterValue(std::string_view utf8)
{
    std::string out;
    AppendCardParameterValue(out, utf8);
    return out;
}

void AppendCardParameterValue(std::string& out, std::string_view utf8)
{
    out.reserve(out.size() + utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        out += c == '"' ? '\'' : c;
    }
}

std::string CardTextValue(std::string_view utf8)
{
    return DraveneStringUtilities::FoldLongLines(utf8);
}

void AppendCardTextValue(std::string& out, std::string_view utf8)
{
    DraveneStringUtilities::AppendFoldedText(out, utf8);
}

void AppendCardTextValue(std::string& out, const std::u16string& text)
{
    DraveneStringUtilities::EscapeVCardText(text, out);
}

std::string CardTextList(const std::vector<std::string>& entries)
{
    std::string out;
    AppendCardTextList(out, entries);
    return out;
}

void AppendCardTextList(std::string& out, const std::vector<std::string>& entries)
{
    // A separator only after an entry that wrote something, as when the list stands alone.
    const size_t start = out.size();
    for (const auto& entry : entries) {
        if (out.size() > start)
            out += ",\r\n ";
        AppendCardTextValue(out, entry);
    }
}

void AppendBase64Lines(std::string_view base64, std::string& out)
{
    constexpr size_t kPiece = 72;
    for (size_t at = 0; at < base64.size(); at += kPiece) {
        out += "\r\n ";
        out.append(base64.substr(at, kPiece));
    }
}

std::string CardUUIDText(uint64_t high, uint64_t low)
{
    std::string text;
    AppendCardUUIDText(text, high, low);
    return text;
}

namespace {

// Two lower-case hexadecimal digits for every byte value, so that a byte is one look-up.
constexpr std::array<char, 512> kHexPairs = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<char, 512> pairs {};
    for (size_t byte = 0; byte < 256; ++byte) {
        pairs[2 * byte] = digits[byte >> 4];
        pairs[2 * byte + 1] = digits[byte & 0xF];
    }
    return pairs;
}();

// The `bytes` low bytes of `value`, most significant first, as 2 * `bytes` digits at `text`.
char* PutHexBytes(char* text, uint64_t value, int bytes)
{
    for (int k = bytes - 1; k >= 0; --k, text += 2)
        std::memcpy(text, &kHexPairs[2 * ((value >> (8 * k)) & 0xFF)], 2);
    return text;
}

}  // namespace

void AppendCardUUIDText(std::string& out, uint64_t high, uint64_t low)
{
    // By hand: every converted card and event without an id of its own formats one, and a
    // formatted print of five fields cost more than the hash behind it.
    char text[36];
    char* at = PutHexBytes(text, high >> 32, 4);
    *at++ = '-';
    at = PutHexBytes(at, high >> 16, 2);
    *at++ = '-';
    at = PutHexBytes(at, high, 2);
    *at++ = '-';
    at = PutHexBytes(at, low >> 48, 2);
    *at++ = '-';
    PutHexBytes(at, low, 6);
    out.append(text, sizeof text);
}

std::string CardStableUID(std::string_view itemId)
{
    std::string text;
    AppendCardStableUID(text, itemId);
    return text;
}

void AppendCardStableUID(std::string& out, std::string_view itemId, std::string_view suffix)
{
    if (itemId.empty() && suffix.empty()) {
        out += Utilities::GetUUID();
        return;
    }
    // Two 64-bit FNV-1a hashes with different offsets: 128 bits, as many as a UUID holds. The
    // suffix goes on as if joined to the id, without a joined copy.
    uint64_t high = 0xcbf29ce484222325ull;
    uint64_t low = 0x84222325cbf29ce4ull;
    for (const std::string_view part : {itemId, suffix}) {
        for (const char c : part) {
            high = (high ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
            low = (low ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
            low ^= low >> 29;
        }
    }
    AppendCardUUIDText(out, high, low);
}

const char* CardGenderText(int code)
{
    switch (code) {
    case 1:
        return "F";
    case 2:
        return "M";
    default:
        return "";
    }
}

int CardPriority(CardImportance importance)
{
    switch (importance) {
    case CardImportance::Low:
        return 9;
    case CardImportance::High:
        return 1;
    case CardImportance::Normal:
        break;
    }
    return 5;
}

}  // namespace DraveneMIMEEngineCommon
