#pragma once

#include <cstdint>
#include <functional>

#include "streams/DataStream.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

// Called with the byte count of each chunk; returning true stops the copy (cancelled).
using CopyProgress = std::function<bool(uint64_t)>;

// Copies in 4096-byte chunks while both handles hold their locks. False when a handle is empty,
// the destination takes fewer bytes or fails to flush, the progress callable asks to stop, or a
// source of known size delivered a different number of bytes.
bool CopyStreamData(const LockedData<DVDataStreamIn>& source, const LockedData<DVDataStreamOut>& destination,
                    const CopyProgress& progress = {});

}  // namespace DraveneMIMEEngineCommon
