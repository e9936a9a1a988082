#include "core/text/FromLineQuoting.h"

#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DraveneStringUtilities {

namespace {

constexpr uint32_t kChunkSize = 5700;
constexpr char kFrom[] = "From";

// The first CR or LF from `from` on, or `end`: the rest of a line that can no longer become a
// "From " line is copied whole, sixteen bytes looked at a time.
const unsigned char* FindLineEnd(const unsigned char* from, const unsigned char* end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (ends != 0)
            return from + std::countr_zero(static_cast<unsigned>(ends));
        from += 16;
    }
#endif
    while (from < end && *from != '\r' && *from != '\n')
        ++from;
    return from;
}

char* WriteHeldFrom(EscapeFromLineState& state, char* to)
{
    if (state.heldFrom > 0) {
        std::memcpy(to, kFrom, static_cast<size_t>(state.heldFrom));
        to += state.heldFrom;
    }
    state.heldFrom = -1;
    return to;
}

}  // namespace

void EscapeFromLines(const void* bytes, size_t count, bool final, EscapeFromLineState& state,
                     std::ostream& out)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    const unsigned char* const end = in + count;
    // Never more out than in, but for a '>' per "From " line (five bytes in at least), a held
    // "From" and a line end from the chunk before.
    const size_t room = count + count / 5 + 8;
    if (state.room.size() < room)
        state.room.resize(room);
    char* const start = state.room.data();
    char* to = start;
    for (const unsigned char* at = in; at < end;) {
        const unsigned char c = *at;
        if (c == '\n' && state.afterCR) {
            state.afterCR = false;
            ++at;
            continue;
        }
        state.afterCR = false;
        // A line end is written once a byte of the next line comes: the MAPI writers never finish
        // their text, and so never write the break that ends it.
        if (state.lineEnded) {
            *to++ = '\n';
            state.lineEnded = false;
            state.heldFrom = 0;
        }
        if (c == '\r' || c == '\n') {
            to = WriteHeldFrom(state, to);
            state.lineEnded = true;
            state.afterCR = c == '\r';
            ++at;
            continue;
        }
        if (state.heldFrom >= 0) {
            if (c == '>' && state.heldFrom == 0) {
                *to++ = '>';
                ++at;
                continue;
            }
            if (state.heldFrom < 4 && c == static_cast<unsigned char>(kFrom[state.heldFrom])) {
                ++state.heldFrom;
                ++at;
                continue;
            }
            if (state.heldFrom == 4 && c == ' ') {
                std::memcpy(to, ">From ", 6);
                to += 6;
                state.heldFrom = -1;
                ++at;
                continue;
            }
            to = WriteHeldFrom(state, to);
        }
        const unsigned char* const lineEnd = FindLineEnd(at, end);
        std::memcpy(to, at, static_cast<size_t>(lineEnd - at));
        to += lineEnd - at;
        at = lineEnd;
    }
    if (final) {
        to = WriteHeldFrom(state, to);
        if (state.lineEnded) {
            *to++ = '\n';
            state.lineEnded = false;
            state.heldFrom = 0;
        }
    }
    out.write(start, static_cast<std::streamsize>(to - start));
    out.flush();
}

void CopyStreamEscapingFromLines(IBytesStream& stream, std::ostream& out)
{
    stream.Seek(0, 0);
    EscapeFromLineState state;
    std::vector<unsigned char> chunk(kChunkSize);
    for (;;) {
        uint32_t got = ReadFullChunk(stream, chunk.data(), kChunkSize);
        if (got == 0)
            break;
        EscapeFromLines(chunk.data(), got, got < kChunkSize, state, out);
        if (got < kChunkSize)
            return;
    }
    // The text ended exactly on a chunk boundary: what is still held (a line that could have
    // become "From ", a pending line end) is written now rather than lost.
    EscapeFromLines(nullptr, 0, true, state, out);
}

}  // namespace DraveneStringUtilities
