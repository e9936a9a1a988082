// A cloud drive that answers every request with nothing and never contacts anything. Tests derive
// from it and override only what they look at.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "streams/fs/CloudDrive.h"

namespace VelmoorTest {

class IdleCloudDrive : public CloudDrive {
public:
    using CloudDrive::CloudDrive;
    bool GetQuota(uint64_t&, uint64_t&) override { return false; }
    std::shared_ptr<CloudDriveFolder> GetRootFolder() override { return {}; }
    std::shared_ptr<CloudDriveFolder> CreateFolder(const std::shared_ptr<CloudDriveEntity>&, const std::string&) override
    {
        return {};
    }
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>&, std::string&,
                                                                CloudCallResult*) override
    {
        return {};
    }
    std::shared_ptr<CloudDriveEntity> GetEntityById(const std::string&, CloudCallResult*) override { return {}; }
    std::shared_ptr<CloudDriveEntity> GetEntityByPath(const std::u16string&, CloudCallResult*) override { return {}; }
    bool Rename(const std::u16string&, const std::u16string&) override { return false; }
    bool DeleteFile(const std::string&) override { return false; }
};

}  // namespace VelmoorTest
