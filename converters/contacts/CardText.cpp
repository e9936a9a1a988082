#include "converters/contacts/CardText.h"

#include <cstdint>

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

void AppendCardUUIDText(std::string& out, uint64_t high, uint64_t low)
{
    // By hand: every converted card and event without an id of its own formats one, and a
    // formatted print of five fields cost more than the hash behind it.
    static constexpr char kHex[] = "0123456789abcdef";
    const size_t start = out.size();
    out.resize(start + 36, '-');
    char* text = out.data() + start;
    size_t at = 0;
    const auto put = [&](uint64_t value, int digits) {
        for (int k = digits - 1; k >= 0; --k)
            text[at + static_cast<size_t>(k)] = kHex[(value >> (4 * (digits - 1 - k))) & 0xF];
        at += static_cast<size_t>(digits) + 1;
    };
    put(high >> 32, 8);
    put((high >> 16) & 0xFFFF, 4);
    put(high & 0xFFFF, 4);
    put(low >> 48, 4);
    put(low & 0xFFFFFFFFFFFFull, 12);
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
