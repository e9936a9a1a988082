// A property table in either layout, with ids in the full field or the upper half: every id the
// table lists is looked up and read with every typed reader.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "fuzz/OLKFuzzing.h"
#include "sources/olk/OLKPropertyData.h"
#include "streams/ContainerData.h"

using namespace olkintp;
using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool bigEndian = (data[0] & 1) != 0;
    const bool upperHalf = (data[0] & 2) != 0;
    auto bytes = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
    std::shared_ptr<DVDataReadable> stream = std::make_shared<DVContainerData<std::vector<uint8_t>>>(bytes);
    OLKPropertyData table(MakeOLKWrappedData(LockDataStream(stream), bigEndian), upperHalf);
    for (const auto& entry : table.GetEntries()) {
        const OLKWrappedDataPtr value = table.FindProperty(entry.id);
        if (!value)
            std::abort();
        uint8_t u8 = 0;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        uint64_t u64 = 0;
        value->Seek(0, 0);
        OLKStreamReadUInt8(*value, u8);
        value->Seek(0, 0);
        OLKStreamReadUInt16(*value, u16);
        value->Seek(0, 0);
        OLKStreamReadUInt32(*value, u32);
        value->Seek(0, 0);
        OLKStreamReadUInt64(*value, u64);
        std::string narrow;
        std::u16string wide;
        OLKReadNarrowText(*value, narrow);
        OLKReadWideText(*value, wide);
        value->Seek(0, 0);
        OLKStreamReadWideString(*value, entry.length, wide);
        if (narrow.size() > bytes->size() || wide.size() > bytes->size())
            std::abort();
        // A nested table inside the value.
        OLKPropertyData nested(value, upperHalf);
        for (const auto& inner : nested.GetEntries())
            nested.FindProperty(inner.id);
    }
    table.Reload(upperHalf);
    return 0;
}
