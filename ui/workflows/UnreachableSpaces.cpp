/*
 * Walks the chosen storage locations, looks up the space behind each one, and extends the caller's
 * message with one shared sentence for failed spaces that give no reason and a separate sentence
 * for each that does.
 */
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
    std::string reasons;
    for (const auto& locations : storage) {
        for (const auto& location : locations) {
            auto onSpace = std::dynamic_pointer_cast<SpaceStorageLocation>(location);
            // The insert fails for a UID already seen, so a space used by several locations is
            // mentioned once.
            if (!onSpace || !named.insert(onSpace->GetSpaceUID()).second)
                continue;
            // The space's drive reported what the failed attempt found of its server.
            auto space = manager->GetSpace(onSpace->GetSpaceUID());
            if (!space || space->GetStatus() != SpaceFailed)
                continue;
            const std::string name = "\"" + DVPlatform::ToUTF8(space->GetName()) + "\"";
            // A server that answered but could not be used is not "down": its own reason is given.
            const std::string failure = space->GetFailureText();
            // Each reason starts with a space, so it can be appended directly after any earlier
            // sentence.
            if (!failure.empty())
                reasons += " The storage space " + name + " could not be used. " + failure;
            else
                names += (names.empty() ? "" : ", ") + name;
        }
    }
    std::string text = plain;
    // Two spaces A and B without a reason give "A", "B" in one sentence; with no failed space,
    // plain is returned unchanged.
    if (!names.empty())
        text += " The server of the storage space " + names +
                " could not be reached. Please check that it is running and try again.";
    return text + reasons;
}

}  // namespace VMRAppCommon
