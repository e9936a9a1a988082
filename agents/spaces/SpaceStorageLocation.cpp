#include "agents/spaces/SpaceStorageLocation.h"

#include "agents/spaces/ISpace.h"

namespace VMRAppCommon {

using DVFileSystem::DVPath;

DVPath ResolveSpaceLocationPath(ISpace& space, const std::u16string& relativePath, int replicationModeOverride,
                                uint64_t flags)
{
    DVPath chosen;
    switch (replicationModeOverride) {
    case ReplicationCloudOnly:
        chosen = space.GetCloudLocation();
        break;
    case ReplicationLocalOnly:
    case ReplicationCloudAndLocal:
        chosen = space.GetLocalLocation();
        break;
    default:
        chosen = space.GetLocation();
        break;
    }
    if ((flags & kLocationPathIsFull) == 0)
        return chosen.Combine(std::u16string_view(relativePath));
    if (!chosen.traits)
        return {};
    return DVPath(chosen.traits, relativePath);
}

SpaceStorageLocation::SpaceStorageLocation(const std::shared_ptr<ISpace>& space, std::u16string relativePath,
                                           uint64_t maxSize, int priority, int status, std::string locationUID,
                                           int replicationModeOverride, uint64_t flags)
    : StorageLocation(ResolveSpaceLocationPath(*space, relativePath, replicationModeOverride, flags), maxSize,
                      priority, status, std::move(locationUID), flags),
      spaceUID_(space->GetUID()),
      relativePath_(std::move(relativePath)),
      replicationModeOverride_(replicationModeOverride)
{
}

SpaceStorageLocation::SpaceStorageLocation(std::string spaceUID, DVPath path, std::u16string relativePath,
                                           uint64_t maxSize, int priority, int status, std::string locationUID,
                                           int replicationModeOverride, uint64_t flags)
    : StorageLocation(std::move(path), maxSize, priority, status, std::move(locationUID), flags),
      spaceUID_(std::move(spaceUID)),
      relativePath_(std::move(relativePath)),
      replicationModeOverride_(replicationModeOverride)
{
}

std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> SpaceStorageLocation::Clone()
{
    return std::make_shared<SpaceStorageLocation>(spaceUID_, GetPath(), relativePath_, maxSize, priority, status,
                                                  locationId, replicationModeOverride_, flags);
}

bool SpaceStorageLocation::IsEqual(const DraveneMIMEEngineCommon::StorageLocation& other)
{
    auto* space = dynamic_cast<const SpaceStorageLocation*>(&other);
    if (space == nullptr)
        return false;
    // GetPath is not const in the base; the copy is cheap.
    DVPath mine = GetPath();
    DVPath theirs = const_cast<SpaceStorageLocation*>(space)->GetPath();
    bool sameTraits = mine.traits == theirs.traits ||
                      (mine.traits && theirs.traits && mine.traits->IsEqual(*theirs.traits));
    return sameTraits && mine.path == theirs.path && maxSize == space->maxSize && priority == space->priority &&
           status == space->status && locationId == space->locationId &&
           replicationModeOverride_ == space->replicationModeOverride_ && flags == space->flags;
}

}  // namespace VMRAppCommon
