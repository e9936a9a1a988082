#include "converters/contacts/CardText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/TextWriter.h"
#include "core/text/UUID.h"
#include "core/text/VCardText.h"
#include "core/text/WordMix.h"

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

namespace {

template <class Out, class Entries>
void AppendTextList(Out& out, const Entries& entries)
{
    // A separator only after an entry that wrote something, as when the list stands alone.
    const size_t start = DraveneStringUtilities::TextSize(out);
    for (const auto& entry : entries) {
        if (DraveneStringUtilities::TextSize(out) > start)
            DraveneStringUtilities::AppendPiece(out, ",\r\n ", 4);
        AppendCardTextValue(out, std::string_view(entry));
    }
}

}  // namespace

void AppendCardTextList(std::string& out, const std::vector<std::string>& entries)
{
    AppendTextList(out, entries);
}

void AppendCardTextList(std::string& out, std::span<const std::string_view> entries)
{
    AppendTextList(out, entries);
}

void AppendCardTextList(DraveneStringUtilities::TextWriter& out, const std::vector<std::string>& entries)
{
    AppendTextList(out, entries);
}

void AppendCardTextList(DraveneStringUtilities::TextWriter& out, std::span<const std::string_view> entries)
{
    AppendTextList(out, entries);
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

// The sixteen lower-case hexadecimal digits of `value`, most significant first. Every converted
// card and event without an id of its own writes a UUID text, and a digit pair a look-up cost as
// much as the hash behind it.
void PutHexDigits(char* text, uint64_t value)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(value)));
    const __m128i low4 = _mm_set1_epi8(0x0F);
    // Each byte's high digit before its low one.
    const __m128i nibbles =
        _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi64(bytes, 4), low4), _mm_and_si128(bytes, low4));
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text), _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters));
#else
    constexpr char kDigits[] = "0123456789abcdef";
    for (int k = 15; k >= 0; --k, value >>= 4)
        text[k] = kDigits[value & 0xF];
#endif
}

constexpr size_t kUUIDTextLength = 36;

// The 36 characters at `text`.
void WriteUUIDText(char* text, uint64_t high, uint64_t low)
{
    char digits[32];
    PutHexDigits(digits, high);
    PutHexDigits(digits + 16, low);
    // 8-4-4-4-12.
    std::memcpy(text, digits, 8);
    text[8] = '-';
    std::memcpy(text + 9, digits + 8, 4);
    text[13] = '-';
    std::memcpy(text + 14, digits + 12, 4);
    text[18] = '-';
    std::memcpy(text + 19, digits + 16, 4);
    text[23] = '-';
    std::memcpy(text + 24, digits + 20, 12);
}

}  // namespace

void AppendCardUUIDText(std::string& out, uint64_t high, uint64_t low)
{
    char text[kUUIDTextLength];
    WriteUUIDText(text, high, low);
    out.append(text, sizeof text);
}

void AppendCardUUIDText(DraveneStringUtilities::TextWriter& out, uint64_t high, uint64_t low)
{
    WriteUUIDText(out.Extend(kUUIDTextLength), high, low);
}

std::string CardStableUID(std::string_view itemId)
{
    std::string text;
    AppendCardStableUID(text, itemId);
    return text;
}

namespace {

uint64_t WholeWord(const char* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The little-endian word of the `count` (under 8) bytes at `bytes`, zero above them, read without
// a copy of their number: in two overlapping halves, or by the first, middle and last byte.
uint64_t PartWord(const char* bytes, size_t count)
{
    if (count >= 4) {
        uint32_t first, last;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&last, bytes + count - 4, 4);
        return first | uint64_t {last} << (8 * (count - 4));
    }
    if (count == 0)
        return 0;
    const auto byte = [bytes](size_t k) { return uint64_t {static_cast<unsigned char>(bytes[k])} << (8 * k); };
    return byte(0) | byte(count / 2) | byte(count - 1);
}

template <class Out>
void AppendStableUID(Out& out, std::string_view itemId, std::string_view suffix)
{
    if (itemId.empty() && suffix.empty()) {
        const std::string random = Utilities::GetUUID();
        DraveneStringUtilities::AppendPiece(out, random.data(), random.size());
        return;
    }
    // The id and the suffix joined, a word at a time (zero above the last bytes) into two lanes
    // of different seeds after the length: 128 bits, as many as a UUID holds. A byte at a time,
    // an event's alarm UID cost as much as the rest of its alarm.
    using DraveneStringUtilities::MixWord;
    const size_t size = itemId.size() + suffix.size();
    uint64_t high = MixWord(0xcbf29ce484222325ull, size);
    uint64_t low = MixWord(0x84222325cbf29ce4ull, ~uint64_t {size});
    const auto step = [&high, &low](uint64_t word) {
        high = MixWord(high, word);
        low = MixWord(low, std::rotr(word, 29));
    };
    // The words are read from the two texts where they stand: joined in a copy first, each word
    // that a copy had just written waited for the copy.
    size_t at = 0;
    for (; at + 8 <= itemId.size(); at += 8)
        step(WholeWord(itemId.data() + at));
    size_t from = 0;
    if (const size_t idBytes = itemId.size() - at; idBytes != 0) {
        // The word that holds the id's last bytes and the suffix's first.
        from = std::min(8 - idBytes, suffix.size());
        step(PartWord(itemId.data() + at, idBytes) | PartWord(suffix.data(), from) << (8 * idBytes));
    }
    for (; from + 8 <= suffix.size(); from += 8)
        step(WholeWord(suffix.data() + from));
    if (from < suffix.size())
        step(PartWord(suffix.data() + from, suffix.size() - from));
    AppendCardUUIDText(out, DraveneStringUtilities::FinishMix(high), DraveneStringUtilities::FinishMix(low));
}

}  // namespace

void AppendCardStableUID(std::string& out, std::string_view itemId, std::string_view suffix)
{
    AppendStableUID(out, itemId, suffix);
}

void AppendCardStableUID(DraveneStringUtilities::TextWriter& out, std::string_view itemId, std::string_view suffix)
{
    AppendStableUID(out, itemId, suffix);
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
