// Contact photos as they come in stored items: any bytes, re-encoded as JPEG under the decoder's
// allocation limit. Checked: a result is a JPEG appended after what the vector held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "converters/contacts/ContactPhoto.h"
#include "core/log/GlobalLog.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    const std::vector<uint8_t> input(data, data + size);
    std::vector<uint8_t> output = {0x42};
    ConvertTIFFToJpeg(input, output);
    if (output.empty() || output[0] != 0x42)
        std::abort();
    if (output.size() > 1 && (output.size() < 3 || output[1] != 0xFF || output[2] != 0xD8))
        std::abort();
    return 0;
}
