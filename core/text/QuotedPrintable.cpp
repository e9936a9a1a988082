#include "core/text/QuotedPrintable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DraveneStringUtilities {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
// Longest encoded line before its soft-break '='.
constexpr size_t kLineLimit = 75;

// Printable ASCII other than '=' stands for itself; space and tab do too, except at the very end.
constexpr std::array<bool, 256> kPlainLiteral = [] {
    std::array<bool, 256> table{};
    for (int c = '!'; c <= '~'; ++c)
        table[static_cast<size_t>(c)] = c != '=';
    return table;
}();

#if defined(__SSE2__)
// Of the sixteen bytes of `v`, how many from the first stand for themselves: printable ASCII other
// than '=', and space and tab.
size_t PlainBytesOf(__m128i v)
{
    // Signed: the bytes from 0x80 on compare below the control characters.
    const __m128i printable =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    const __m128i plain = _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('=')), printable), blank);
    return static_cast<size_t>(std::countr_zero(~static_cast<unsigned>(_mm_movemask_epi8(plain)) | 0x10000u));
}
#endif

template <class Sink>
void Encode(std::string_view text, Sink&& sink)
{
    // Carriage returns are dropped, so a space or tab followed only by them still ends the output
    // and must be escaped, or a transport that strips trailing white space would lose it.
    const size_t lastKept = text.find_last_not_of('\r');
    // Output is gathered here and handed on in large writes; every step writes at most a soft
    // break, a six-character escape and another soft break, or a soft break and sixteen bytes.
    char buffer[8192];
    constexpr size_t kMostPerStep = 32;
    size_t used = 0;
    size_t column = 0;
    auto softBreak = [&] {
        std::memcpy(buffer + used, "=\r\n", 3);
        used += 3;
        column = 0;
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
#if defined(__SSE2__)
    // Plain bytes go sixteen at a time up to the last kept byte, which is looked at on its own.
    const size_t blocksEnd = lastKept == std::string_view::npos ? 0 : lastKept;
#endif
    for (size_t i = 0; i < text.size(); ++i) {
        if (used > sizeof(buffer) - kMostPerStep) {
            sink(buffer, used);
            used = 0;
        }
        const unsigned char c = bytes[i];
        const bool space = c == ' ' || c == '\t';
#if defined(__SSE2__)
        // Most of a body is runs of plain bytes, where a test and a step for every byte were most
        // of the encoding's time. The block is stored whole and as much of it kept as is plain and
        // fits the line; a line is broken only when a byte more is to follow it, as byte by byte.
        if ((kPlainLiteral[c] || space) && i < blocksEnd && i + 16 <= text.size()) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            if (column >= kLineLimit)
                softBreak();
            const size_t take = std::min({PlainBytesOf(block), kLineLimit - column, blocksEnd - i});
            _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + used), block);
            used += take;
            column += take;
            i += take - 1;
            continue;
        }
#endif
        if (kPlainLiteral[c] || (space && i != lastKept)) {
            if (column + 1 > kLineLimit)
                softBreak();
            buffer[used++] = static_cast<char>(c);
            ++column;
            continue;
        }
        if (c == '\r')
            continue;
        const size_t length = c == '\n' ? 6 : 3;
        // An escape is never split, and never pushes a line past the limit.
        if (column + length > kLineLimit)
            softBreak();
        if (c == '\n') {
            std::memcpy(buffer + used, "=0D=0A", 6);
        } else {
            buffer[used] = '=';
            buffer[used + 1] = kHexUpper[c >> 4];
            buffer[used + 2] = kHexUpper[c & 0x0F];
        }
        used += length;
        column += length;
        if (column > 71 && i != lastKept)
            softBreak();
    }
    if (used > 0)
        sink(buffer, used);
}

}  // namespace

void QuotedPrintableEncode(std::string_view text, std::string& out)
{
    out.reserve(out.size() + text.size() * 2);
    Encode(text, [&](const char* bytes, size_t count) { out.append(bytes, count); });
}

void EncodeQuotedPrintable(std::string_view text, const std::function<void(const char*, size_t)>& piece)
{
    Encode(text, piece);
}

void WriteQuotedPrintable(std::string_view text, std::ostream& out)
{
    Encode(text, [&](const char* bytes, size_t count) {
        out.write(bytes, static_cast<std::streamsize>(count));
    });
}

}  // namespace DraveneStringUtilities
