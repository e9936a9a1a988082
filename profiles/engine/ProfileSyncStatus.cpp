#include "profiles/engine/ProfileSyncStatus.h"

#include <cinttypes>
#include <cstdio>

namespace VMRAppCommon {

std::string ProfileSyncStatus::ToText() const
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02X%08" PRIX64, static_cast<unsigned>(status), time);
    return buffer;
}

bool ProfileSyncStatus::FromText(const std::string& text, int profileKind)
{
    unsigned short readStatus = 0;
    uint64_t readTime = 0;
    int read = std::sscanf(text.c_str(), "%2hX%8" SCNx64, &readStatus, &readTime);
    if (read < 1)
        return false;
    status = readStatus;
    time = read >= 2 ? readTime : 0;
    kind = profileKind;
    return true;
}

}  // namespace VMRAppCommon
