// SEARCH answers through the parser: it ends, and every UID it gives is a number the answer holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sources/imap/IMAPResponseParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const uint32_t uid : DVIMAP::ParseSearchResponse(input)) {
        if (input.find(std::to_string(uid)) == std::string::npos)
            std::abort();
    }
    return 0;
}
