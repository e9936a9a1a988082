#include "core/text/VCardText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/EndedText.h"
#include "core/text/StringConversions.h"
#include "core/text/TextWriter.h"

namespace DraveneStringUtilities {

namespace {

constexpr size_t kMaxLineOctets = 75;

// Bytes of the UTF-8 character that starts at `i`; 1 for a byte that starts no well-formed
// sequence, so malformed input is still copied byte by byte.
size_t CharacterLength(std::string_view text, size_t i)
{
    auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                                                   : 1;
    if (length == 1 || i + length > text.size())
        return 1;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return length;
}

// A control character, which no content line may hold: TAB is text, CR and LF are line ends.
constexpr bool IsDroppedControl(uint32_t c)
{
    return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
}

// The ASCII bytes that go out unescaped: all but CR, LF, comma, semicolon, backslash and the
// control characters.
constexpr std::array<bool, 128> kPlainASCII = [] {
    std::array<bool, 128> plain {};
    for (size_t c = 0; c < plain.size(); ++c)
        plain[c] = c != '\r' && c != '\n' && c != ',' && c != ';' && c != '\\' && !IsDroppedControl(uint32_t(c));
    return plain;
}();

// Not escaped and not part of a longer character: goes out as it is. One look-up a unit: every
// value of every card and event is scanned through here.
template <class Unit>
bool IsPlainUnit(Unit c)
{
    const auto unit = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(c));
    return unit < 0x80 && kPlainASCII[unit];
}

#if defined(__SSE2__)
// A bit for each of the sixteen bytes that is escaped, dropped or not ASCII: every byte below
// 0x20 but TAB (CR and LF among them), DEL, and the three escaped ones.
int StopsIn(__m128i bytes)
{
    const __m128i controls =
        _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')), _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
    const __m128i escaped = _mm_or_si128(
        _mm_or_si128(controls, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';'))),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
    return _mm_movemask_epi8(_mm_or_si128(bytes, escaped));
}

size_t FirstStop(int stops)
{
    return static_cast<size_t>(std::countr_zero(static_cast<unsigned>(stops)));
}
#endif

// The end of the run of plain units from `from` on.
template <class Unit>
[[gnu::always_inline]] inline size_t PlainRunEnd(std::basic_string_view<Unit> text, size_t from)
{
    size_t end = from;
#if defined(__SSE2__)
    // Sixteen bytes a test, the last under sixteen in one test where it may be read whole and
    // else in two overlapping halves: every value of every card and event is scanned, and a
    // look-up a byte was most of its escaping.
    if constexpr (sizeof(Unit) == 1) {
        const char* bytes = text.data();
        const size_t size = text.size();
        for (; end + 16 <= size; end += 16)
            if (const int stops = StopsIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + end))))
                return end + FirstStop(stops);
        if (end == size)
            return size;
        // Under sixteen bytes left: one test of sixteen read from their start where that is safe,
        // the bytes past the text's end left out of it.
        if (CanReadAhead(bytes + end, 16)) {
            const int stops =
                StopsIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + end))) & ((1 << (size - end)) - 1);
            return stops ? end + FirstStop(stops) : size;
        }
        if (end + 8 <= size) {
            // The first eight bytes and the last eight, which may overlap them; where they do the
            // first eight had no stop.
            const __m128i halves =
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + end)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + size - 8)));
            const int stops = StopsIn(halves);
            if (stops & 0xFF)
                return end + FirstStop(stops);
            if (stops)
                return size - 8 + FirstStop(stops >> 8);
            return size;
        }
    }
#endif
    while (end < text.size() && IsPlainUnit(text[end]))
        ++end;
    return end;
}

template <class Out>
[[gnu::always_inline]] inline void AppendUnits(Out& out, const char* units, size_t count)
{
    AppendPiece(out, units, count);
}

// UTF-16 units that are all ASCII are their UTF-8 bytes.
void AppendUnits(std::string& out, const char16_t* units, size_t count)
{
    const size_t at = out.size();
    out.resize(at + count);
    char* bytes = out.data() + at;
    for (size_t k = 0; k < count; ++k)
        bytes[k] = static_cast<char>(units[k]);
}

// The folding of UTF-8 text, or of UTF-16 text whose units are all ASCII: both are folded alike.
template <class Unit, class Out>
void AppendFolded(Out& out, std::basic_string_view<Unit> text)
{
    // Most values are short plain text that goes out as it is; the scan for it is the first
    // run's below.
    const size_t firstRunEnd = PlainRunEnd(text, 0);
    if (firstRunEnd == text.size() && text.size() <= kMaxLineOctets) {
        AppendUnits(out, text.data(), text.size());
        return;
    }
    // A text of up to half a line cannot reach a fold however many of its units are escaped: it
    // goes out run by run, each unit between the runs escaped, dropped or copied as it stands. The
    // folding below cost as much again for the short values with a comma or a semicolon that
    // many cards hold.
    if (text.size() * 2 <= kMaxLineOctets) {
        size_t runStart = 0;
        size_t runEnd = firstRunEnd;
        for (;;) {
            if (runEnd > runStart)
                AppendUnits(out, text.data() + runStart, runEnd - runStart);
            if (runEnd == text.size())
                return;
            const Unit c = text[runEnd];
            if (c == '\n') {
                AppendByte(out, '\\');
                AppendByte(out, 'n');
            } else if (c == ',' || c == ';' || c == '\\') {
                AppendByte(out, '\\');
                AppendByte(out, static_cast<char>(c));
            } else if (c != '\r' && !IsDroppedControl(static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(c)))) {
                // Not ASCII, and so only in UTF-8 text: its bytes go out as they are, one by one.
                AppendByte(out, static_cast<char>(c));
            }
            runStart = runEnd + 1;
            runEnd = PlainRunEnd(text, runStart);
        }
    }
    ReserveMore(out, text.size() + text.size() / 32 + 8);
    size_t lineOctets = 0;
    auto emit = [&](const Unit* unit, size_t size) {
        if (lineOctets + size > kMaxLineOctets) {
            AppendUnits(out, "\r\n ", 3);
            lineOctets = 1;
        }
        AppendUnits(out, unit, size);
        lineOctets += size;
    };
    // A run of plain ASCII is copied in pieces up to the next fold: cards and events escape
    // every value through here, and a call per character was most of their writing.
    for (size_t i = 0; i < text.size();) {
        const Unit c = text[i];
        if (IsPlainUnit(c)) {
            const size_t end = i == 0 ? firstRunEnd : PlainRunEnd(text, i + 1);
            while (i < end) {
                if (lineOctets >= kMaxLineOctets) {
                    AppendUnits(out, "\r\n ", 3);
                    lineOctets = 1;
                }
                const size_t piece = std::min(end - i, kMaxLineOctets - lineOctets);
                AppendUnits(out, text.data() + i, piece);
                lineOctets += piece;
                i += piece;
            }
        } else if (c == '\r' || IsDroppedControl(static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(c)))) {
            ++i;
        } else if (c == '\n') {
            static constexpr Unit kNewLine[2] = {'\\', 'n'};
            emit(kNewLine, 2);
            ++i;
        } else if (c == ',' || c == ';' || c == '\\') {
            const Unit escaped[2] = {'\\', c};
            emit(escaped, 2);
            ++i;
        } else {
            // Only UTF-8 text comes here: the UTF-16 text is ASCII.
            size_t length = 1;
            if constexpr (sizeof(Unit) == 1)
                length = CharacterLength(text, i);
            emit(text.data() + i, length);
            i += length;
        }
    }
}

}  // namespace

std::string FoldLongLines(std::string_view utf8)
{
    std::string out;
    AppendFoldedText(out, utf8);
    return out;
}

void AppendFoldedText(std::string& out, std::string_view utf8)
{
    AppendFolded(out, utf8);
}

void AppendFoldedText(TextWriter& out, std::string_view utf8)
{
    AppendFolded(out, utf8);
}

std::string WideToFoldedUTF8(const std::u16string& text)
{
    return FoldLongLines(UTF16ToUTF8(text));
}

void EscapeVCardText(const std::u16string& text, std::string& out)
{
    // ASCII text, which most values are, is folded from its units without a UTF-8 copy first.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; }))
        AppendFolded(out, std::u16string_view(text));
    else
        AppendFoldedText(out, WideToUTF8(text));
}

}  // namespace DraveneStringUtilities
