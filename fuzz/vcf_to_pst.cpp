// vCard text from hostile bytes through the reader that fills PST contacts: every property is
// parsed and gathered (names, phones, addresses, dates, categories, photos decoded and
// re-encoded), without a file to write into.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converters/contacts/VCFToPSTContactConverter.h"
#include "core/log/GlobalLog.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;  // the left-out-value lines would only slow the run
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
    std::shared_ptr<DVDataStreamIn> stream = std::make_shared<DVByteVectorData>(bytes);
    VCFToPSTContactConverter converter(nullptr);
    converter.Parse(LockDataStream(std::move(stream)));
    // Dates alone, as BDAY values arrive.
    int64_t seconds = 0;
    ParseCardDate(std::string(reinterpret_cast<const char*>(data), size), seconds);
    return 0;
}
