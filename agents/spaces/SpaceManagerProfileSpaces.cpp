#include "agents/spaces/SpaceManagerProfileSpaces.h"

#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceStorageLocation.h"

namespace VMRAppCommon {

std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> SpaceManagerProfileSpaces::MakeSpaceLocation(
    const SpaceLocationFields& fields)
{
    auto manager = GetSpaceManager();
    auto space = manager ? manager->GetSpace(fields.spaceUID) : nullptr;
    if (!space)
        return nullptr;
    return std::make_shared<SpaceStorageLocation>(space, fields.relativePath, fields.maxSize, fields.priority,
                                                  fields.status, fields.locationUID, fields.replicationModeOverride,
                                                  fields.flags);
}

bool SpaceManagerProfileSpaces::ReadSpaceLocation(const DraveneMIMEEngineCommon::ILocationBase& location,
                                                  SpaceLocationFields& fields)
{
    auto* space = dynamic_cast<const SpaceStorageLocation*>(&location);
    if (space == nullptr)
        return false;
    fields.locationUID = space->locationId;
    fields.spaceUID = space->GetSpaceUID();
    fields.relativePath = space->GetRelativePath();
    fields.maxSize = space->maxSize;
    fields.priority = space->priority;
    fields.status = space->status;
    fields.replicationModeOverride = space->GetReplicationModeOverride();
    fields.flags = space->flags;
    return true;
}

namespace {

// A folder is unset when it has neither traits nor text.
bool IsUnsetSpaceFolder(const DVFileSystem::DVPath& folder)
{
    return !folder.traits && folder.path.empty();
}

}  // namespace

bool SpaceManagerProfileSpaces::GetLocationSides(const SpaceLocationFields& fields, SpaceLocationSides& sides)
{
    auto manager = GetSpaceManager();
    auto space = manager ? manager->GetSpace(fields.spaceUID) : nullptr;
    if (!space)
        return false;
    sides = {};
    if (!IsUnsetSpaceFolder(space->GetCloudLocation()))
        sides.cloudRoot = ResolveSpaceLocationPath(*space, fields.relativePath, ReplicationCloudOnly, fields.flags);
    if (!IsUnsetSpaceFolder(space->GetLocalLocation()))
        sides.localRoot = ResolveSpaceLocationPath(*space, fields.relativePath, ReplicationLocalOnly, fields.flags);
    sides.replicationMode = space->GetReplicationMode();
    return true;
}

void SpaceManagerProfileSpaces::ReleaseSpace(const std::string& spaceUID)
{
    auto manager = GetSpaceManager();
    auto space = manager ? manager->GetSpace(spaceUID) : nullptr;
    if (space && (space->GetFlags() & kSpaceDeleteWhenUnused) != 0)
        manager->DeleteSpace(spaceUID);
}

}  // namespace VMRAppCommon
