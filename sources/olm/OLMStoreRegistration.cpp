#include "sources/olm/OLMStoreRegistration.h"

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/types/StoreType.h"
#include "sources/olm/MSEAssetStore.h"
#include "sources/olm/OLMArchiveStore.h"

namespace DraveneMIMEEngineCommon {

void RegisterOLMStoreCreators()
{
    RegisterSourceStoreCreator(StoreTypeOLM, [](const SourceStoreArguments& arguments) -> std::shared_ptr<AssetStoreBase> {
        return std::make_shared<OLMArchiveStore>(arguments.storePath, arguments.displayName, arguments.databasePath);
    });
    RegisterSourceStoreCreator(StoreTypeEntourageArchive,
                               [](const SourceStoreArguments& arguments) -> std::shared_ptr<AssetStoreBase> {
                                   return std::make_shared<MSEAssetStore>(arguments.storePath, arguments.displayName,
                                                                          arguments.databasePath);
                               });
}

}  // namespace DraveneMIMEEngineCommon
