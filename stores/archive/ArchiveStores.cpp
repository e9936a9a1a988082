#include "stores/archive/ArchiveStores.h"

#include <cstring>

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/types/StoreType.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveStore.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::shared_ptr<AssetStoreBase> CreateArchiveStore(const SourceStoreArguments& arguments)
{
    auto location = arguments.locations.empty()
                        ? nullptr
                        : std::dynamic_pointer_cast<StorageLocation>(arguments.locations.front());
    if (!location)
        return nullptr;
    ArchivedStorage::UUIDBytes collectionId {};
    std::memcpy(collectionId.data(), arguments.archiveId.data, collectionId.size());
    return std::make_shared<ArchiveStore>(collectionId, location, ArchiveStore::kDefaultMaxArchiveSize,
                                          ArchiveStore::kDefaultMaxItemsPerArchive, arguments.databasePath,
                                          StoreTypeBackupArchive);
}

std::shared_ptr<AssetStoreBase> CreateArchiveCollectionStore(const SourceStoreArguments& arguments)
{
    ArchivedStorage::UUIDBytes collectionId {};
    std::memcpy(collectionId.data(), arguments.archiveId.data, collectionId.size());
    auto store = std::make_shared<ArchiveCollectionStore>(collectionId, std::vector<std::shared_ptr<StorageLocation>>(),
                                                          arguments.displayName, arguments.databasePath);
    store->SetStorageLocations(
        std::vector<std::shared_ptr<ILocationBase>>(arguments.locations.begin(), arguments.locations.end()));
    return store;
}

}  // namespace

void RegisterArchiveStoreCreator()
{
    RegisterSourceStoreCreator(StoreTypeBackupArchive, CreateArchiveStore);
    RegisterSourceStoreCreator(StoreTypeArchiveCollection, CreateArchiveCollectionStore);
}

}  // namespace DraveneMIMEEngineCommon
