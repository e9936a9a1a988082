#include "sources/imap/IMAPStoreRegistration.h"

#include "assets/factories/StoreCreatorRegistry.h"
#include "sources/imap/IMAPAssetStore.h"

namespace DraveneMIMEEngineCommon {

void RegisterIMAPStoreCreators()
{
    const auto create = [](int sourceType, const std::u16string& displayName,
                           std::shared_ptr<ServerConfiguration> configuration,
                           const std::u16string& databasePath) -> std::shared_ptr<ServerAssetStoreBase> {
        return std::make_shared<IMAPAssetStore>(std::move(configuration), displayName, databasePath, sourceType);
    };
    RegisterServerStoreCreator(19, create);
    for (int type = 22; type <= 35; ++type)
        RegisterServerStoreCreator(type, create);
    RegisterServerStoreCreator(44, create);
}

}  // namespace DraveneMIMEEngineCommon
