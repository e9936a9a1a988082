#include "core/text/BytesStream.h"

namespace DraveneStringUtilities {

uint32_t ReadFullChunk(IBytesStream& stream, void* buffer, uint32_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        uint32_t got = stream.Read(out + total, count - total);
        if (got == 0)
            break;
        // A source that claims more than it was asked for is not trusted past the buffer.
        total += got < count - total ? got : count - total;
    }
    return total;
}

}  // namespace DraveneStringUtilities
