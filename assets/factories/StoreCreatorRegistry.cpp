#include "assets/factories/StoreCreatorRegistry.h"

#include <map>
#include <mutex>

#include "core/types/SourceTypePredicates.h"
#include "core/types/StoreType.h"

namespace DraveneMIMEEngineCommon {

namespace {

struct Registry {
    std::mutex lock;
    std::map<int, SourceStoreCreator> sourceStores;
    std::map<int, ServerStoreCreator> serverStores;
    AppleMailKindDetector appleMailDetector;
    std::map<int, CloudDriveCreator> cloudDrives;
    GMailRefresherCreator gmailRefresher;
    MicrosoftRefresherCreator microsoftRefresher;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// The registry, locked for the life of the object.
class LockedRegistry {
public:
    LockedRegistry() : registry_(TheRegistry()), hold_(registry_.lock) {}
    Registry* operator->() { return &registry_; }

private:
    Registry& registry_;
    std::lock_guard<std::mutex> hold_;
};

template <typename Map>
typename Map::mapped_type FindIn(const Map& map, int key)
{
    auto found = map.find(key);
    return found == map.end() ? typename Map::mapped_type() : found->second;
}

}  // namespace

bool IsSourceStoreType(int sourceType)
{
    switch (sourceType) {
    case StoreTypeAppleMailEnvelopeIndex:
    case StoreTypeAppleMailArchive:
    case StoreTypeEntourageArchive:
    case StoreTypeThunderbird:
    case StoreTypePostbox:
    case StoreTypeMBOX:
    case StoreTypeEML:
    case StoreTypeOLM:
    case StoreTypeOLK2011:
    case StoreTypePST:
    case StoreTypeOutlookMAPI:
    case StoreTypeViewCache:
    case StoreTypeBackupArchive:
    case StoreTypeArchiveCollection:
    case StoreTypeOLK2015:
    case StoreTypeAppleMailFolders:
    case StoreTypeAppleMailFolders2:
    case StoreTypeOST:
        return true;
    default:
        return false;
    }
}

bool RegisterSourceStoreCreator(int sourceType, SourceStoreCreator creator)
{
    if (!IsSourceStoreType(sourceType))
        return false;
    LockedRegistry registry;
    registry->sourceStores[sourceType] = std::move(creator);
    return true;
}

bool RegisterServerStoreCreator(int sourceType, ServerStoreCreator creator)
{
    if (!DraveneCommon::IsIMAPSourceType(sourceType) && !DraveneCommon::IsEWSSourceType(sourceType))
        return false;
    LockedRegistry registry;
    registry->serverStores[sourceType] = std::move(creator);
    return true;
}

void RegisterAppleMailKindDetector(AppleMailKindDetector detector)
{
    LockedRegistry registry;
    registry->appleMailDetector = std::move(detector);
}

bool RegisterCloudDriveCreator(int provider, CloudDriveCreator creator)
{
    if (provider < 1 || provider > 4)
        return false;
    LockedRegistry registry;
    registry->cloudDrives[provider] = std::move(creator);
    return true;
}

void RegisterOAuthRefresherCreators(GMailRefresherCreator gmail, MicrosoftRefresherCreator microsoft)
{
    LockedRegistry registry;
    registry->gmailRefresher = std::move(gmail);
    registry->microsoftRefresher = std::move(microsoft);
}

void ClearStoreCreatorRegistrations()
{
    LockedRegistry registry;
    registry->sourceStores.clear();
    registry->serverStores.clear();
    registry->appleMailDetector = nullptr;
    registry->cloudDrives.clear();
    registry->gmailRefresher = nullptr;
    registry->microsoftRefresher = nullptr;
}

SourceStoreCreator FindSourceStoreCreator(int sourceType)
{
    LockedRegistry registry;
    return FindIn(registry->sourceStores, sourceType);
}

ServerStoreCreator FindServerStoreCreator(int sourceType)
{
    LockedRegistry registry;
    return FindIn(registry->serverStores, sourceType);
}

AppleMailKindDetector FindAppleMailKindDetector()
{
    LockedRegistry registry;
    return registry->appleMailDetector;
}

CloudDriveCreator FindCloudDriveCreator(int provider)
{
    LockedRegistry registry;
    return FindIn(registry->cloudDrives, provider);
}

GMailRefresherCreator FindGMailRefresherCreator()
{
    LockedRegistry registry;
    return registry->gmailRefresher;
}

MicrosoftRefresherCreator FindMicrosoftRefresherCreator()
{
    LockedRegistry registry;
    return registry->microsoftRefresher;
}

}  // namespace DraveneMIMEEngineCommon
