// The storage spaces as team profiles reach them: the process-wide space manager and its space
// storage locations behind the profiles' own interface.
#pragma once

#include "profiles/team/ProfileSpaces.h"

namespace VMRAppCommon {

class SpaceManagerProfileSpaces : public IProfileSpaces {
public:
    std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> MakeSpaceLocation(
        const SpaceLocationFields& fields) override;
    bool ReadSpaceLocation(const DraveneMIMEEngineCommon::ILocationBase& location,
                           SpaceLocationFields& fields) override;
    bool GetLocationSides(const SpaceLocationFields& fields, SpaceLocationSides& sides) override;
    void ReleaseSpace(const std::string& spaceUID) override;
};

}  // namespace VMRAppCommon
