// Server lines through the store's one response reader, as the folder list, the status refresh
// and the EXAMINE reading use it: every response must end, consume bytes, and give names and
// numbers only from bytes it was sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sources/imap/IMAPResponseParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string_view rest = input;
    DVIMAP::IMAPResponse response;
    while (DVIMAP::NextIMAPResponse(rest, response)) {
        if (response.raw.size() > input.size())
            std::abort();
        if (const auto list = DVIMAP::ParseListResponse(response)) {
            if (list->name.size() > input.size() || (list->delimiter && list->delimiter->empty()))
                std::abort();
        }
        if (const auto status = DVIMAP::ParseStatusResponse(response)) {
            DVIMAP::IMAPMailboxStatus pairs;
            (void)DVIMAP::ReadIMAPStatusPairs(status->statusText, pairs);
        }
    }
    DVIMAP::IMAPMailboxStatus status;
    DVIMAP::ReadIMAPExamineResponse(input, status);
    (void)DVIMAP::ReadIMAPStatusPairs(input, status);
    (void)DVIMAP::ParseIMAPCapabilityWords(input);
    return 0;
}
