#include "profiles/engine/ProfileSyncStatus.h"

#include <cinttypes>
#include <cstdio>

#include "profiles/engine/HexFields.h"

namespace VMRAppCommon {

std::string ProfileSyncStatus::ToText() const
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02X%08" PRIX64, static_cast<unsigned>(status), time);
    std::string text = buffer;
    if (warnings != 0) {
        std::snprintf(buffer, sizeof buffer, "%08" PRIX32, warnings);
        text += buffer;
    }
    return text;
}

bool ProfileSyncStatus::FromText(const std::string& text, int profileKind)
{
    std::string_view rest = text;
    uint64_t readStatus = 0, readTime = 0;
    if (ReadHexField(rest, 2, readStatus) == 0)
        return false;
    uint64_t readWarnings = 0;
    if (ReadHexField(rest, 8, readTime) == 8)
        ReadHexField(rest, 8, readWarnings);
    status = static_cast<uint16_t>(readStatus);
    time = readTime;
    warnings = static_cast<uint32_t>(readWarnings);
    kind = profileKind;
    return true;
}

unsigned ProfileSyncStatus::GetLevel() const
{
    return status == SyncCompletedWithWarnings ? unsigned(SyncCanceled) : status;
}

}  // namespace VMRAppCommon
