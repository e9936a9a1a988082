#include "profiles/team/ProfileSpaces.h"

#include <mutex>

namespace VMRAppCommon {

namespace {

std::mutex& ProfileSpacesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IProfileSpaces>& ProfileSpacesSlot()
{
    static std::shared_ptr<IProfileSpaces> slot;
    return slot;
}

}  // namespace

std::shared_ptr<IProfileSpaces> GetProfileSpaces()
{
    std::lock_guard<std::mutex> lock(ProfileSpacesMutex());
    return ProfileSpacesSlot();
}

void SetProfileSpaces(std::shared_ptr<IProfileSpaces> spaces)
{
    std::lock_guard<std::mutex> lock(ProfileSpacesMutex());
    ProfileSpacesSlot() = std::move(spaces);
}

}  // namespace VMRAppCommon
