#include "core/text/StreamWriters.h"

#include <vector>

#include "core/text/Base64.h"

namespace DraveneStringUtilities {

namespace {

constexpr uint32_t kPlainChunk = 1024;
// A multiple of 57, so base64 lines never straddle two chunks.
constexpr uint32_t kBase64Chunk = 5700;
constexpr uint32_t kBytesPerLine = 57;

}  // namespace

void CopyStreamToOStream(IBytesStream& stream, std::ostream& out)
{
    stream.Seek(0, 0);
    char chunk[kPlainChunk];
    for (;;) {
        uint32_t got = stream.Read(chunk, kPlainChunk);
        if (got == 0)
            break;
        if (got > kPlainChunk)
            got = kPlainChunk;
        out.write(chunk, got);
    }
    out.flush();
}

void WriteStreamBase64Lines(IBytesStream& stream, std::ostream& out, const std::string& separator)
{
    stream.Seek(0, 0);
    std::vector<unsigned char> chunk(kBase64Chunk);
    for (;;) {
        uint32_t got = ReadFullChunk(stream, chunk.data(), kBase64Chunk);
        for (uint32_t offset = 0; offset < got; offset += kBytesPerLine) {
            uint32_t piece = got - offset < kBytesPerLine ? got - offset : kBytesPerLine;
            out << Base64Encode(chunk.data() + offset, piece);
            if (piece == kBytesPerLine)
                out << separator;
        }
        if (got < kBase64Chunk)
            break;
    }
    out.flush();
}

}  // namespace DraveneStringUtilities
