#include "core/text/FromLineQuoting.h"

#include <cstring>
#include <vector>

namespace DraveneStringUtilities {

namespace {

constexpr uint32_t kChunkSize = 5700;

void WriteLine(EscapeFromLineState& state, std::ostream& out, bool withLineEnd)
{
    if (state.quoteNeeded) {
        out.put('>');
        state.quoteNeeded = false;
    }
    out.write(state.lineBuffer.data(), static_cast<std::streamsize>(state.lineBuffer.size()));
    state.lineBuffer.clear();
    if (withLineEnd)
        out.put('\n');
}

}  // namespace

void EscapeFromLines(const void* bytes, size_t count, bool final, EscapeFromLineState& state,
                     std::ostream& out)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        unsigned char c = in[i];
        if (state.lineEnded) {
            WriteLine(state, out, true);
            state.atLineStart = true;
            state.lineEnded = false;
        }
        // Once a line can no longer become a "From " line, the rest of it up to its end goes
        // out in one piece, straight from the input: only a line's undecided start is held.
        if (!state.atLineStart && c != '\r' && c != '\n') {
            size_t end = i + 1;
            while (end < count && in[end] != '\r' && in[end] != '\n')
                ++end;
            size_t start = i;
            const size_t held = state.lineBuffer.size();
            // The held start is most often the bytes just before, in this same input: written
            // from there, the line takes one write.
            if (!state.quoteNeeded && held > 0 && held <= i &&
                std::memcmp(in + i - held, state.lineBuffer.data(), held) == 0) {
                start = i - held;
                state.lineBuffer.clear();
            } else if (held > 0) {
                WriteLine(state, out, false);
            }
            // An LF that ends the line stays pending like any line end: a text that is never
            // finished (the MAPI writers' streams) keeps its last line end unwritten.
            if (end < count && in[end] == '\n') {
                out.write(reinterpret_cast<const char*>(in + start), static_cast<std::streamsize>(end - start));
                state.lineEnded = true;
                state.previous = '\n';
                i = end;
                continue;
            }
            out.write(reinterpret_cast<const char*>(in + start), static_cast<std::streamsize>(end - start));
            state.previous = in[end - 1];
            i = end - 1;
            continue;
        }
        unsigned char previous = state.previous;
        switch (c) {
        case '\n':
            if (previous != '\r')
                state.lineEnded = true;
            break;
        case '\r':
            state.lineEnded = true;
            break;
        case 'F':
        case '>':
            if (previous != '\n' && previous != '\r' && previous != '>')
                state.atLineStart = false;
            break;
        case 'r':
            if (previous != 'F')
                state.atLineStart = false;
            break;
        case 'o':
            if (previous != 'r')
                state.atLineStart = false;
            break;
        case 'm':
            if (previous != 'o')
                state.atLineStart = false;
            break;
        case ' ':
            if (previous == 'm' && state.atLineStart)
                state.quoteNeeded = true;
            state.atLineStart = false;
            break;
        default:
            state.atLineStart = false;
            break;
        }
        if (c != '\r' && c != '\n')
            state.lineBuffer.push_back(static_cast<char>(c));
        state.previous = c;
    }
    if (!state.lineBuffer.empty() && (final || !state.atLineStart))
        WriteLine(state, out, false);
    if (final && state.lineEnded) {
        WriteLine(state, out, true);
        state.atLineStart = true;
        state.lineEnded = false;
    }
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
    // The text ended exactly on a chunk boundary: what is still buffered (a line that could
    // have become "From ", a pending line end) is written now rather than lost.
    EscapeFromLines(nullptr, 0, true, state, out);
}

}  // namespace DraveneStringUtilities
