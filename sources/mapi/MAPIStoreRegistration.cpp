#include "sources/mapi/MAPIStoreRegistration.h"

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/types/StoreType.h"
#include "sources/mapi/MAPIAssetStore.h"

namespace DraveneMIMEEngineCommon {

void RegisterMAPIStoreCreator()
{
    // The profile is named by the location's path text, whatever its storage.
    RegisterSourceStoreCreator(StoreTypeOutlookMAPI, [](const SourceStoreArguments& arguments) {
        return std::make_shared<MAPIAssetStore>(arguments.firstLocationPath, arguments.displayName,
                                                arguments.databasePath);
    });
}

}  // namespace DraveneMIMEEngineCommon
