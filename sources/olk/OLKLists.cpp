#include "sources/olk/OLKLists.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;

std::vector<OLKWrappedDataPtr> ReadOLKRecipientEntries(const OLKWrappedDataPtr& data)
{
    std::vector<OLKWrappedDataPtr> entries;
    if (!data || !data->handle)
        return entries;
    const uint64_t size = data->Size();
    data->Seek(0, DVSeekBegin);
    uint32_t count = 0;
    OLKStreamReadUInt32(*data, count);
    if (count == 0)
        return entries;
    uint64_t position = data->Position() + 1;
    // Every entry takes at least its two length bytes, so the walk ends at the value's end
    // whatever the count says.
    for (uint32_t i = 0; i < count; ++i) {
        data->Seek(static_cast<int64_t>(position), DVSeekBegin);
        uint16_t length = 0;
        if (data->Position() != position || !OLKStreamReadUInt16(*data, length) || size < position + 2 + length) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: Corrupt data while reading recipient list, returing empty list.\n");
            break;
        }
        entries.push_back(MakeOLKSubData(*data, position + 2, length));
        position += 2 + uint64_t(length);
    }
    return entries;
}

}  // namespace olkintp
