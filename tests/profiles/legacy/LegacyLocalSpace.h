// The local-disk space as the agent publishes it: legacy disk locations move into it. Shared by
// the migration tests and the migration benchmark, which run without an agent.
#pragma once

#include <memory>
#include <string>

#include "assets/StorageLocation.h"
#include "profiles/team/ProfileSpaces.h"

namespace LegacyMigrationTest {

class LegacyLocalSpace : public VMRAppCommon::IProfileSpaces {
public:
    struct Location : DraveneMIMEEngineCommon::StorageLocation {
        explicit Location(const VMRAppCommon::SpaceLocationFields& fields)
            : StorageLocation(DraveneMIMEEngineCommon::MakeLocalStorageLocation(fields.relativePath, 0, 0, 1, "", 0)
                                  ->GetPath(),
                              fields.maxSize, fields.priority, fields.status, fields.locationUID, fields.flags),
              fields(fields)
        {
        }
        VMRAppCommon::SpaceLocationFields fields;
    };
    std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> MakeSpaceLocation(
        const VMRAppCommon::SpaceLocationFields& fields) override
    {
        return fields.spaceUID == "com.orvane.space.localdisk" ? std::make_shared<Location>(fields) : nullptr;
    }
    bool ReadSpaceLocation(const DraveneMIMEEngineCommon::ILocationBase& location,
                           VMRAppCommon::SpaceLocationFields& fields) override
    {
        auto* own = dynamic_cast<const Location*>(&location);
        if (own)
            fields = own->fields;
        return own != nullptr;
    }
    void ReleaseSpace(const std::string&) override {}
};

}  // namespace LegacyMigrationTest
