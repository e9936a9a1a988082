// A storage location inside a storage space: the space it belongs to, its path relative to the
// space and which of the space's locations it uses. The full path is resolved once, when the
// location is built from the space.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/StorageLocation.h"

namespace VMRAppCommon {

class ISpace;

// Flag bit 36: the relative path is a full path in the scheme of the chosen space location.
constexpr uint64_t kLocationPathIsFull = 0x1000000000ull;

class SpaceStorageLocation : public DraveneMIMEEngineCommon::StorageLocation {
public:
    // Override 1 uses the space's cloud location, 2 and 3 its local location, anything else its
    // location.
    SpaceStorageLocation(const std::shared_ptr<ISpace>& space, std::u16string relativePath, uint64_t maxSize,
                         int priority, int status, std::string locationUID, int replicationModeOverride,
                         uint64_t flags);
    // From stored values; nothing is resolved.
    SpaceStorageLocation(std::string spaceUID, DVFileSystem::DVPath path, std::u16string relativePath,
                         uint64_t maxSize, int priority, int status, std::string locationUID,
                         int replicationModeOverride, uint64_t flags);

    std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> Clone() override;
    // False for any location that is not a space location. The space UID and the relative path
    // take no part.
    bool IsEqual(const DraveneMIMEEngineCommon::StorageLocation& other) override;

    const std::string& GetSpaceUID() const { return spaceUID_; }
    const std::u16string& GetRelativePath() const { return relativePath_; }
    int GetReplicationModeOverride() const { return replicationModeOverride_; }

private:
    std::string spaceUID_;
    std::u16string relativePath_;
    int replicationModeOverride_;
};

// The full path of a location of the space (the resolution the constructor does).
DVFileSystem::DVPath ResolveSpaceLocationPath(ISpace& space, const std::u16string& relativePath,
                                              int replicationModeOverride, uint64_t flags);

}  // namespace VMRAppCommon
