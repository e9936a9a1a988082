/*
 * Ties the view-cache store to the store factory: the registered creator builds a
 * DVViewCacheAssetStore from the arguments of each request and hands it back as a shared
 * AssetStoreBase.
 */
#include "stores/viewcache/ViewCacheStores.h"

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/types/StoreType.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

void RegisterViewCacheStoreCreator()
{
    RegisterSourceStoreCreator(StoreTypeViewCache, [](const SourceStoreArguments& arguments) {
        return std::static_pointer_cast<AssetStoreBase>(std::make_shared<DVViewCacheAssetStore>(
            arguments.storePath, arguments.displayName, std::u16string(), arguments.databasePath));
    });
}

}  // namespace DraveneMIMEEngineCommon
