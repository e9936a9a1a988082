// The EWS date-time reader on arbitrary text: a number or an ews::exception, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ews/Exceptions.h"
#include "sources/ews/EWSItemReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes C text: it ends at the first NUL, as a server's text would.
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ews::date_time::to_epoch(text.substr(0, text.find('\0')));
    } catch (const ews::exception&) {
    }
    return 0;
}
