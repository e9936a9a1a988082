// The set-up record of a new import profile: the chosen source as its source store, the storage
// chosen on the settings page, and a new view cache in the profile's data folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "profiles/managers/SetupInfo.h"

namespace DraveneMIMEEngineCommon {
class IAssetStore;
class StorageLocation;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

struct ImportSetupChoices {
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> source;
    std::u16string sourceInfo;
    // The key of a protected source and its public key (PEM); both empty otherwise.
    std::vector<uint8_t> storeKey;
    std::string publicKeyPem;
    // (folder UID, 1 ticked / 0 not), in the source page's order.
    std::vector<std::pair<std::string, int>> folderStates;
    std::u16string profileName;
    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule;
    // One entry per storage store, its locations in spanning order.
    std::vector<std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>>> storage;
    // -1: each location keeps its own replication mode.
    int replicationMode = -1;
    // 1: the storage is encrypted with a fresh key under the application's public key.
    int securityMode = 0;
    std::string appPublicKeyPem;
    // Profile flags the source's choosing gives (how an Apple Mail source was chosen).
    uint64_t profileFlags = 0;
};

// The data folder must exist already. An archive collection as the source is opened at set-up,
// located by its parent folder and its folder's name.
std::shared_ptr<VMRProfileSetupInfo> BuildImportProfileSetup(const ImportSetupChoices& choices,
                                                             const std::u16string& dataFolder,
                                                             const std::string& profileUID);

}  // namespace VMRAppCommon
