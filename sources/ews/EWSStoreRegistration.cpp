#include "sources/ews/EWSStoreRegistration.h"

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/types/StoreType.h"
#include "sources/ews/EWSAssetStore.h"

namespace DraveneMIMEEngineCommon {

void RegisterEWSStoreCreators()
{
    const auto create = [](int sourceType, const std::u16string& displayName,
                           std::shared_ptr<ServerConfiguration> configuration,
                           const std::u16string& databasePath) -> std::shared_ptr<ServerAssetStoreBase> {
        return std::make_shared<EWSAssetStore>(displayName, databasePath, sourceType, std::move(configuration));
    };
    RegisterServerStoreCreator(StoreTypeEWSOffice365, create);
    RegisterServerStoreCreator(StoreTypeEWSExchange, create);
    RegisterServerStoreCreator(StoreTypeEWSOutlookCom, create);
}

}  // namespace DraveneMIMEEngineCommon
