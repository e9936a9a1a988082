// The space that the client application builds for each row of the Spaces table.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "agents/spaces/ISpace.h"

namespace ClientSpaceLocal {

class ClientSpace : public VMRAppCommon::ISpace {
public:
    // An empty cloud location makes the space the local disk as a whole (replication mode 2
    // whatever was passed); otherwise the provider comes from the location's drive.
    ClientSpace(std::u16string name, std::string uid, DVFileSystem::DVPath cloudLocation, int replicationMode,
                uint64_t flags);

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }
    int Initialize() override;
    int Close() override { return 0; }
    std::u16string GetName() override { return name_; }
    std::string GetUID() override { return uid_; }
    DVFileSystem::DVPath GetLocalDirLocation() override { return {}; }
    DVFileSystem::DVPath GetCloudLocation() override { return cloudLocation_; }
    DVFileSystem::DVPath GetLocalLocation() override { return localLocation_; }
    DVFileSystem::DVPath GetLocation() override;
    int GetCloudProvider() override { return provider_; }
    int GetReplicationMode() override { return replicationMode_; }
    // Atomic: drives report on their own threads while views read it.
    int GetStatus() override { return status_.load(); }
    std::string GetFailureText() override;
    uint64_t GetFlags() override { return flags_; }
    int SetStatus(int status) override;
    void SetName(const std::u16string& name) override { name_ = name; }
    void SetUID(const std::string& uid) override { uid_ = uid; }

private:
    std::u16string name_;
    std::string uid_;
    DVFileSystem::DVPath localLocation_;
    int provider_ = 0;
    DVFileSystem::DVPath cloudLocation_;
    int replicationMode_;
    uint64_t flags_;
    std::atomic<int> status_ {0};
    // The failure text the views were last told of.
    std::mutex failureLock_;
    std::string failureTold_;
};

}  // namespace ClientSpaceLocal
