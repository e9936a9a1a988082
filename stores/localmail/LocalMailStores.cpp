#include "stores/localmail/LocalMailStores.h"

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/types/StoreType.h"
#include "stores/localmail/AppleMailDBStoreSQLITE.h"
#include "stores/localmail/AppleMailDBStoreV1.h"
#include "stores/localmail/AppleMailStoreHelper.h"
#include "stores/localmail/EMLAssetStore.h"
#include "stores/localmail/MBOXAssetStore.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::shared_ptr<AssetStoreBase> CreateMBOXSourceStore(const SourceStoreArguments& arguments)
{
    return std::make_shared<MBOXAssetStore>(arguments.storePath, arguments.displayName, arguments.databasePath,
                                            arguments.sourceType);
}

std::shared_ptr<AssetStoreBase> CreateEMLSourceStore(const SourceStoreArguments& arguments)
{
    return std::make_shared<EMLAssetStore>(arguments.storePath, arguments.displayName, 1, arguments.databasePath);
}

std::shared_ptr<AssetStoreBase> CreateAppleMailEnvelopeIndexStore(const SourceStoreArguments& arguments)
{
    return std::make_shared<AppleMailDBStoreSQLITE>(arguments.storePath, arguments.displayName, 0,
                                                    arguments.databasePath);
}

std::shared_ptr<AssetStoreBase> CreateAppleMailFoldersStore(const SourceStoreArguments& arguments)
{
    return std::make_shared<AppleMailDBStoreV1>(arguments.storePath, arguments.displayName, arguments.databasePath);
}

std::shared_ptr<AssetStoreBase> CreateAppleMailFolders2Store(const SourceStoreArguments& arguments)
{
    return std::make_shared<AppleMailDBStoreV2>(arguments.storePath, arguments.displayName, arguments.databasePath);
}

int DetectAppleMailKind(const std::u16string& dataFolder, int& sourceType)
{
    return AppleMailStoreHelper::DetermineStoreType(dataFolder, nullptr, sourceType);
}

}  // namespace

void RegisterLocalMailStoreCreators()
{
    RegisterSourceStoreCreator(StoreTypeMBOX, CreateMBOXSourceStore);
    RegisterSourceStoreCreator(StoreTypeAppleMailArchive, CreateMBOXSourceStore);
    RegisterSourceStoreCreator(StoreTypeEML, CreateEMLSourceStore);
    RegisterSourceStoreCreator(StoreTypeAppleMailEnvelopeIndex, CreateAppleMailEnvelopeIndexStore);
    RegisterSourceStoreCreator(StoreTypeAppleMailFolders, CreateAppleMailFoldersStore);
    RegisterSourceStoreCreator(StoreTypeAppleMailFolders2, CreateAppleMailFolders2Store);
    RegisterAppleMailKindDetector(DetectAppleMailKind);
}

}  // namespace DraveneMIMEEngineCommon
