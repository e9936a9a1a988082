#include "profiles/engine/ProfileSyncStatus.h"

#include <cinttypes>
#include <cstdio>

#include "profiles/engine/HexFields.h"

namespace VMRAppCommon {

std::string ProfileSyncStatus::ToText() const
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02X%08" PRIX64, static_cast<unsigned>(status), time);
    return buffer;
}

bool ProfileSyncStatus::FromText(const std::string& text, int profileKind)
{
    std::string_view rest = text;
    uint64_t readStatus = 0, readTime = 0;
    if (ReadHexField(rest, 2, readStatus) == 0)
        return false;
    ReadHexField(rest, 8, readTime);
    status = static_cast<uint16_t>(readStatus);
    time = readTime;
    kind = profileKind;
    return true;
}

}  // namespace VMRAppCommon
