#include "ui/workflows/UnreachableSpaces.h"

#include <set>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "platform/WideString.h"

namespace VMRAppCommon {

std::string SetupFailureText(
    const std::string& plain,
    const std::vector<std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>>>& storage)
{
    auto manager = GetSpaceManager();
    if (!manager)
        return plain;
    std::set<std::string> named;
    std::string names;
    for (const auto& locations : storage) {
        for (const auto& location : locations) {
            auto onSpace = std::dynamic_pointer_cast<SpaceStorageLocation>(location);
            if (!onSpace || !named.insert(onSpace->GetSpaceUID()).second)
                continue;
            // The space's drive reported what the failed attempt found of its server.
            auto space = manager->GetSpace(onSpace->GetSpaceUID());
            if (!space || space->GetStatus() != SpaceFailed)
                continue;
            names += (names.empty() ? "\"" : ", \"") + DVPlatform::ToUTF8(space->GetName()) + "\"";
        }
    }
    if (names.empty())
        return plain;
    return plain + " The server of the storage space " + names +
           " could not be reached. Please check that it is running and try again.";
}

}  // namespace VMRAppCommon
