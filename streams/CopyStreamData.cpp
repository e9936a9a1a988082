#include "streams/CopyStreamData.h"

namespace DraveneMIMEEngineCommon {

bool CopyStreamData(const LockedData<DVDataStreamIn>& source, const LockedData<DVDataStreamOut>& destination,
                    const CopyProgress& progress)
{
    if (!source || !destination)
        return false;
    constexpr uint64_t kChunk = 4096;
    unsigned char buffer[kChunk];
    uint64_t total = 0;
    for (;;) {
        const uint64_t got = source->Read_UnLocked(buffer, kChunk);
        if (got == 0) {
            if (!destination->Flush_UnLocked())
                return false;
            const uint64_t size = source->GetSize_UnLocked();
            return size == 0 || size == total;
        }
        total += got;
        if (destination->Write_UnLocked(buffer, got) != got)
            return false;
        if (progress && progress(got))
            return false;
    }
}

}  // namespace DraveneMIMEEngineCommon
