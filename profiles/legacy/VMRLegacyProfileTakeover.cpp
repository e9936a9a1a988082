// The set-up record that carries a loaded legacy profile into a team profile.
#include <memory>

#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "profiles/legacy/VMRLegacyProfile.h"
#include "profiles/managers/SetupInfo.h"
#include "streams/security/RSAEncryption.h"

namespace VMRAppCommon {

std::shared_ptr<VMRProfileSetupInfo> VMRLegacyProfile::MakeSetupInfo()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    auto setup = std::make_shared<VMRProfileSetupInfo>();
    setup->profileUID = profileUID;
    setup->profileName = profileName;
    setup->profileType = profileType;
    setup->sourceType = sourceType;
    setup->sourceInfo = sourceInfo;
    setup->newFolderMode = autoBackupNewFolders;
    setup->schedules = schedules;
    // Marked-for-deletion and placeholder would make the new profile one that is removed at the
    // next start or never configured: neither describes a profile that is being carried over.
    setup->flags = flags & ~(uint64_t(ProfileMarkedForDeletion) | VMRProfileSetupInfo::kPlaceholderFlag);
    for (const auto& [uid, row] : stores) {
        if (!row)
            continue;
        auto store = std::make_shared<StoreSetupInfo>();
        store->storeName = row->storeName;
        store->storeType = row->storeType;
        store->storeRole = row->storeRole;
        store->storeUID = row->storeUID;
        store->codePage = static_cast<uint32_t>(row->codePage);
        store->storeFlags = row->flags;
        if (row->storeKey && !row->storeKey->empty())
            store->securityData = std::make_shared<std::vector<uint8_t>>(*row->storeKey);
        if (row->storePublicKey)
            store->publicKey = std::make_shared<std::string>(
                DraveneMIMEEngineCommon::RSAEncryption::WritePEMPublicKey(row->storePublicKey));
        for (const auto& location : row->locations) {
            if (auto server = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ServerConfiguration>(location)) {
                store->serverConfiguration = server;
                continue;
            }
            auto storage = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::StorageLocation>(location);
            if (!storage)
                continue;
            auto locationSetup = std::make_shared<StorageLocationSetupInfo>();
            locationSetup->path = storage->GetPath();
            locationSetup->maxSize = storage->maxSize;
            locationSetup->locationUID = storage->locationId;
            locationSetup->flags = storage->flags;
            store->locations.push_back(locationSetup);
        }
        setup->stores.push_back(store);
    }
    for (const auto& [folderUID, status] : GetFolderQueryStatuses())
        setup->folderQueryStatuses.emplace_back(folderUID, status);
    return setup;
}

}  // namespace VMRAppCommon
