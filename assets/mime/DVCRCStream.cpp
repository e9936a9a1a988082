#include "assets/mime/DVCRCStream.h"

#include <zlib.h>

namespace DraveneMIMEEngineCommon {

uint32_t DVCRCStream::Update(uint32_t running, const void* bytes, uint64_t count)
{
    // zlib inverts on the way in and out; undo both so the caller's value runs on raw.
    const uLong crc = crc32_z(~running & 0xFFFFFFFFu, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(count));
    return ~static_cast<uint32_t>(crc);
}

uint64_t DVCRCStream::Write_UnLocked(const void* bytes, uint64_t count)
{
    *running_ = Update(*running_, bytes, count);
    return count;
}

}  // namespace DraveneMIMEEngineCommon
