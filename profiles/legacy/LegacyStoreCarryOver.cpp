#include "profiles/legacy/LegacyStoreCarryOver.h"

#include <memory>
#include <vector>

#include "core/log/GlobalLog.h"
#include "core/text/UUID.h"
#include "profiles/engine/LocationFolders.h"
#include "profiles/managers/SetupInfo.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/SecureStorage.h"

namespace VMRAppCommon {

void CarryOverLegacyLocations(StoreSetupInfo& store, const std::u16string& oldDataFolder,
                              const std::u16string& newDataFolder)
{
    std::vector<std::shared_ptr<StorageLocationSetupInfo>> kept;
    for (const auto& location : store.locations) {
        if (!location || !location->path.traits)
            continue;
        auto carried = std::make_shared<StorageLocationSetupInfo>(*location);
        carried->flags = 0;
        carried->replicationModeOverride = 0;
        switch (location->path.GetScheme()) {
        case DVFileSystem::File: {
            std::u16string below;
            if (IsLocalPathWithinFolder(oldDataFolder, location->path.path, below))
                carried->path = DVFileSystem::DVPath(location->path.traits,
                                                     below.empty() ? newDataFolder : newDataFolder + u"\\" + below);
            if (carried->locationUID.empty())
                carried->locationUID = Utilities::GetUUID();
            carried->spaceUID = kLegacyLocalDiskSpaceUID;
            break;
        }
        case DVFileSystem::FTP:
            carried->spaceUID.clear();
            break;
        default:
            // Cloud drives of that time signed in differently; the user adds them again.
            continue;
        }
        kept.push_back(std::move(carried));
    }
    store.locations = std::move(kept);
}

int MoveLegacyCredential(DraveneMIMEEngineCommon::ISecureStorage& legacy,
                         DraveneMIMEEngineCommon::ISecureStorage& keychain, const std::string& key)
{
    std::string readKey = key;
    std::string secret;
    const int read = legacy.GetValue(readKey, secret, nullptr, false, false, nullptr, nullptr);
    if (read == 1)
        return 1;
    if (read != 0)
        return 0;
    if (keychain.SetValue(key, secret) != 0) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to move a legacy account secret into the key chain\n");
        return 2;
    }
    return 0;
}

}  // namespace VMRAppCommon
