#include "sources/olk/OLKStoreRegistration.h"

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/types/StoreType.h"
#include "sources/olk/OLKDatabaseStore.h"

namespace DraveneMIMEEngineCommon {

void RegisterOLKStoreCreators()
{
    const auto create = [](const SourceStoreArguments& arguments) -> std::shared_ptr<AssetStoreBase> {
        return std::make_shared<OLKDatabaseStore>(arguments.sourceType, arguments.storePath, arguments.displayName,
                                                  arguments.databasePath);
    };
    RegisterSourceStoreCreator(StoreTypeOLK2011, create);
    RegisterSourceStoreCreator(StoreTypeOLK2015, create);
}

}  // namespace DraveneMIMEEngineCommon
