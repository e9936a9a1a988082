// What team profiles need of the storage spaces: locations built inside a space, the stored
// fields of such a location, and the removal of a space that is to go once nothing uses it. The
// space manager lives with the agents and is published here at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "streams/fs/DVPath.h"

namespace DraveneMIMEEngineCommon {
class ILocationBase;
class StorageLocation;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

// The stored fields of a storage location inside a space (one SpaceLocations row).
struct SpaceLocationFields {
    std::string locationUID;
    std::string spaceUID;
    // The location's folder inside the space.
    std::u16string relativePath;
    uint64_t maxSize = 0;
    int priority = 0;
    int status = 1;
    int replicationModeOverride = 0;
    uint64_t flags = 0;
};

// The two sides of a space as one of its locations sees them: the location's root in the space's
// cloud folder and in its local folder (each empty when the space has no such folder), and the
// space's replication mode.
struct SpaceLocationSides {
    DVFileSystem::DVPath cloudRoot;
    DVFileSystem::DVPath localRoot;
    int replicationMode = 0;
};

class IProfileSpaces {
public:
    virtual ~IProfileSpaces() = default;
    // A location in the space the fields name; empty when there is no such space.
    virtual std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> MakeSpaceLocation(
        const SpaceLocationFields& fields) = 0;
    // True, with its fields, for a location that lies in a space; false for any other.
    virtual bool ReadSpaceLocation(const DraveneMIMEEngineCommon::ILocationBase& location,
                                   SpaceLocationFields& fields) = 0;
    // The sides of the space the fields name for that location; false when there is no such space.
    virtual bool GetLocationSides(const SpaceLocationFields& fields, SpaceLocationSides& sides)
    {
        (void)fields;
        (void)sides;
        return false;
    }
    // Deletes the space when its flags say it goes once nothing uses it; nothing otherwise.
    virtual void ReleaseSpace(const std::string& spaceUID) = 0;
};

// The process-wide spaces; empty until start-up sets them.
std::shared_ptr<IProfileSpaces> GetProfileSpaces();
void SetProfileSpaces(std::shared_ptr<IProfileSpaces> spaces);

}  // namespace VMRAppCommon
