// The reply-to FlatEntryList of a PST message read alone: any bytes, no read outside them.
#include <cstdint>
#include <vector>

#include "pst/store/PSTFlatEntryList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> value(data, data + size);
    DraveneMIMEEngineCommon::ParsePSTFlatEntryList(value);
    return 0;
}
