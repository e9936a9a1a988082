#include "pst/store/PSTStoreRegistration.h"

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/types/StoreType.h"
#include "pst/store/PSTAssetStore.h"

namespace DraveneMIMEEngineCommon {

namespace {

// The store type follows the file's extension, whichever of the two types asked for it.
std::shared_ptr<AssetStoreBase> CreatePSTSourceStore(const SourceStoreArguments& arguments)
{
    return std::make_shared<PSTAssetStore>(arguments.storePath, arguments.displayName, arguments.textEncoding, 0,
                                           arguments.databasePath);
}

}  // namespace

void RegisterPSTStoreCreators()
{
    RegisterSourceStoreCreator(StoreTypePST, CreatePSTSourceStore);
    RegisterSourceStoreCreator(StoreTypeOST, CreatePSTSourceStore);
}

}  // namespace DraveneMIMEEngineCommon
