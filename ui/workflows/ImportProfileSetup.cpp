#include "ui/workflows/ImportProfileSetup.h"

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "assets/AssetStore.h"
#include "assets/StorageLocation.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "streams/AESKeys.h"
#include "streams/fs/PathTraits.h"

namespace VMRAppCommon {

namespace {

constexpr int kSetupImportProfile = 1;
constexpr int kSetupArchiveCollectionStore = 21;
constexpr int kSetupViewCacheStore = 17;
constexpr int kSetupSourceRole = 0;
constexpr int kSetupStorageRole = 1;
constexpr int kSetupPreviewRole = 2;
constexpr uint64_t kSetupEncryptedStoreFlag = 1;

DVFileSystem::DVPath SetupLocalPath(const std::u16string& text)
{
    return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), text);
}

std::u16string SetupLastComponent(std::u16string text)
{
    while (!text.empty() && text.back() == u'\\')
        text.pop_back();
    const size_t slash = text.rfind(u'\\');
    return slash == std::u16string::npos ? text : text.substr(slash + 1);
}

std::shared_ptr<StoreSetupInfo> SetupNewStore(const char16_t* name, int type, int role, bool openNow)
{
    auto store = std::make_shared<StoreSetupInfo>();
    store->storeName = name;
    store->storeType = type;
    store->storeRole = role;
    store->storeUID = Utilities::GetUUID();
    store->codePage = 0;
    store->storeFlags = 0;
    store->openNow = openNow;
    return store;
}

std::shared_ptr<StoreSetupInfo> SetupSourceStore(const ImportSetupChoices& choices)
{
    const int type = choices.source->GetStoreType();
    auto store = SetupNewStore(u"Backup Source", type, kSetupSourceRole, false);
    if (!choices.storeKey.empty() || !choices.publicKeyPem.empty()) {
        store->securityData = std::make_shared<std::vector<uint8_t>>(choices.storeKey);
        store->publicKey = std::make_shared<std::string>(choices.publicKeyPem);
    }
    auto location = std::make_shared<StorageLocationSetupInfo>();
    const DVFileSystem::DVPath path = SetupLocalPath(choices.source->GetStorePath());
    location->path = path;
    location->locationUID = Utilities::GetUUID();
    location->spaceUID = kLocalDiskSpaceUID;
    location->replicationModeOverride = 0;
    location->maxSize = 0;
    if (type == kSetupArchiveCollectionStore) {
        // A collection is found by its folder's name inside the folder that holds it.
        location->path = path.ParentPath();
        location->locationUID = DraveneStringUtilities::WideToUTF8(SetupLastComponent(path.path));
        store->openNow = true;
    }
    store->locations.push_back(location);
    return store;
}

std::shared_ptr<StoreSetupInfo> SetupStorageStore(const ImportSetupChoices& choices,
                                             const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>>& locations)
{
    auto store = SetupNewStore(u"Backup Storage", kSetupArchiveCollectionStore, kSetupStorageRole, true);
    for (const auto& location : locations) {
        if (!location)
            continue;
        auto setup = std::make_shared<StorageLocationSetupInfo>();
        setup->path = location->GetPath();
        setup->locationUID = Utilities::GetUUID();
        setup->maxSize = location->maxSize;
        int ownMode = 0;
        if (auto inSpace = std::dynamic_pointer_cast<SpaceStorageLocation>(location)) {
            setup->spaceUID = inSpace->GetSpaceUID();
            ownMode = inSpace->GetReplicationModeOverride();
            setup->flags = inSpace->flags;
        } else {
            setup->spaceUID = kLocalDiskSpaceUID;
        }
        setup->replicationModeOverride = choices.replicationMode == -1 ? ownMode : choices.replicationMode;
        store->locations.push_back(setup);
    }
    if (choices.securityMode == 1) {
        store->securityData = DraveneMIMEEngineCommon::GenerateRandomKey();
        store->publicKey = std::make_shared<std::string>(choices.appPublicKeyPem);
        store->storeFlags |= kSetupEncryptedStoreFlag;
    }
    return store;
}

std::shared_ptr<StoreSetupInfo> SetupPreviewStore(const std::u16string& dataFolder)
{
    auto store = SetupNewStore(u"Preview Store", kSetupViewCacheStore, kSetupPreviewRole, true);
    auto cache = std::make_shared<StorageLocationSetupInfo>();
    cache->path = SetupLocalPath(dataFolder).Combine(store->storeUID).Combine("orvane.previewcache");
    cache->locationUID = Utilities::GetUUID();
    cache->spaceUID = kLocalDiskSpaceUID;
    store->locations.push_back(cache);
    return store;
}

}  // namespace

std::shared_ptr<VMRProfileSetupInfo> BuildImportProfileSetup(const ImportSetupChoices& choices,
                                                             const std::u16string& dataFolder,
                                                             const std::string& profileUID)
{
    if (!choices.source)
        return nullptr;
    auto setup = std::make_shared<VMRProfileSetupInfo>();
    setup->dataFolder = dataFolder;
    setup->profileUID = profileUID;
    setup->profileName = choices.profileName;
    setup->profileType = kSetupImportProfile;
    setup->sourceType = choices.source->GetStoreType();
    setup->sourceInfo = choices.sourceInfo;
    setup->newFolderMode = true;
    setup->flags = choices.profileFlags;
    if (choices.schedule)
        setup->schedules.push_back(*choices.schedule);
    setup->stores.push_back(SetupSourceStore(choices));
    for (const auto& locations : choices.storage)
        setup->stores.push_back(SetupStorageStore(choices, locations));
    setup->stores.push_back(SetupPreviewStore(dataFolder));
    setup->folderQueryStatuses = choices.folderStates;
    return setup;
}

}  // namespace VMRAppCommon
