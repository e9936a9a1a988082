// The set-up records that the set-up, import and security workflows fill and the profile managers
// read to create a profile with its stores and storage locations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/timer/ScheduleSpec.h"
#include "streams/fs/DVPath.h"

namespace DraveneMIMEEngineCommon {
class ServerConfiguration;
}

namespace VMRAppCommon {

struct StorageLocationSetupInfo {
    DVFileSystem::DVPath path;
    uint64_t maxSize = 0;
    std::string locationUID;
    // Empty outside spaces.
    std::string spaceUID;
    int replicationModeOverride = 0;
    uint64_t flags = 0;
};

struct StoreSetupInfo {
    std::u16string storeName;
    int storeType = 0;
    int storeRole = 0;
    std::string storeUID;
    uint32_t codePage = 65001;
    std::vector<std::shared_ptr<StorageLocationSetupInfo>> locations;
    std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> serverConfiguration;
    // The store's key block, and the PEM text of its public key.
    std::shared_ptr<std::vector<uint8_t>> securityData;
    std::shared_ptr<std::string> publicKey;
    uint64_t storeFlags = 0;
    bool openNow = false;
};

struct VMRProfileSetupInfo {
    // Flag value that makes the new profile a placeholder that is not configured.
    static constexpr uint64_t kPlaceholderFlag = 0x20;

    std::string agentUID;
    std::u16string dataFolder;
    std::string profileUID;
    std::u16string profileName;
    // The profile kind: 0 backup, 1 import, 2 archive.
    int profileType = 0;
    int sourceType = 0;
    std::u16string sourceInfo;
    bool newFolderMode = true;
    std::vector<DraveneMIMEEngineCommon::ScheduleSpec> schedules;
    std::vector<std::shared_ptr<StoreSetupInfo>> stores;
    // (folder uid, query status).
    std::vector<std::pair<std::string, int>> folderQueryStatuses;
    uint64_t flags = 0;
};

}  // namespace VMRAppCommon
