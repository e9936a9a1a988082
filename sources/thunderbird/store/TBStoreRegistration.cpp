#include "sources/thunderbird/store/TBStoreRegistration.h"

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/text/StringConversions.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "sources/thunderbird/store/TBAssetStore.h"

namespace DraveneMIMEEngineCommon {

namespace {

// The profile folder is the first location. The store reads the profile with the host's own path
// text ("/" separators, UTF-8), as its settings files record it, so the location's system form is
// turned into that first. Open mode 1 lets a profile without settings files be read by walking its
// mail directories.
std::shared_ptr<AssetStoreBase> CreateThunderbirdSourceStore(const SourceStoreArguments& arguments)
{
    const std::u16string profile =
        arguments.storePath.empty()
            ? std::u16string()
            : DraveneStringUtilities::UTF8ToWide(DVPlatform::ToHostPath(arguments.storePath));
    return std::make_shared<TBAssetStore>(profile, arguments.displayName, arguments.databasePath,
                                          arguments.sourceType == StoreTypePostbox, arguments.openMode == 1);
}

}  // namespace

void RegisterThunderbirdStoreCreators()
{
    RegisterSourceStoreCreator(StoreTypeThunderbird, CreateThunderbirdSourceStore);
    RegisterSourceStoreCreator(StoreTypePostbox, CreateThunderbirdSourceStore);
}

}  // namespace DraveneMIMEEngineCommon
