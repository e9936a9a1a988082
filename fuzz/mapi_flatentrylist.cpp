// The Reply-To list of an Outlook message (a FLATENTRYLIST of one-off entry ids) on arbitrary
// bytes, read from a block of exactly their size so that any read past the value is seen: every
// text it gives is a name, an address, or both joined, and never longer than the value could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sources/mapi/MAPIReplyRecipients.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(exact.get(), data, size);
    const auto texts = DraveneMIMEEngineCommon::ParseReplyRecipientEntries(size ? exact.get() : nullptr, size);
    // Each text comes from an entry of its own, which takes at least 4 bytes.
    if (texts.size() > size / 4)
        std::abort();
    for (const std::u16string& text : texts) {
        // Two strings of the value joined by " <" and ">" at most.
        if (text.empty() || text.size() > size / 2 + 3)
            std::abort();
    }
    return 0;
}
