#include "tests/support/engine/EngineProfiles.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "assets/AssetStoreBase.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/timer/ScheduleSpec.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/StoreInfo.h"
#include "stores/localmail/LocalMailStores.h"
#include "streams/fs/PathTraits.h"

namespace VelmoorTest {

namespace {

using namespace DraveneMIMEEngineCommon;
using namespace VMRAppCommon;

std::shared_ptr<StoreSetupInfo> Store(const std::string& uid, int type, int role, const std::filesystem::path& where,
                                      bool openNow, bool outsideSpaces)
{
    auto store = std::make_shared<StoreSetupInfo>();
    store->storeName = DVPlatform::FromHostPath(uid);
    store->storeUID = uid;
    store->storeType = type;
    store->storeRole = role;
    store->openNow = openNow;
    auto location = std::make_shared<StorageLocationSetupInfo>();
    location->path = DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                          DVPlatform::FromHostPath(where.string()));
    location->locationUID = Utilities::GetUUID();
    if (!outsideSpaces)
        location->spaceUID = "com.orvane.space.localdisk";
    store->locations.push_back(location);
    return store;
}

}  // namespace

std::map<std::u16string, std::string> MBOXFolderIds(const std::filesystem::path& mail, int sourceType)
{
    std::map<std::u16string, std::string> ids;
    RegisterLocalMailStoreCreators();
    std::shared_ptr<AssetStoreBase> store;
    LocationList locations {MakeLocalStorageLocation(DVPlatform::FromHostPath(mail.string()), 0, 0, 0,
                                                     "8c1f0a52-3b1e-4d0c-9f55-0d6b1c2a7e11", 0)};
    if (CreateSourceStore(sourceType, u"", "", locations, u"", store, 0, 0) != 0 ||
        store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return ids;
    std::function<void(const std::shared_ptr<IAssetFolder>&, const std::u16string&)> walk =
        [&](const std::shared_ptr<IAssetFolder>& folder, const std::u16string& prefix) {
            folder->LoadSubFolders();
            for (const auto& child : folder->GetSubFolders()) {
                const std::u16string name = prefix.empty() ? child->GetName() : prefix + u"/" + child->GetName();
                ids[name] = child->GetFolderId();
                walk(child, name);
            }
        };
    walk(store->GetRootFolder(0), u"");
    store->CloseStore(nullptr, nullptr);
    return ids;
}

std::shared_ptr<VMRProfileSetupInfo> MBOXProfileSetup(const std::filesystem::path& mail,
                                                      const std::filesystem::path& stores,
                                                      const MBOXProfileOptions& options)
{
    auto setup = std::make_shared<VMRProfileSetupInfo>();
    setup->agentUID = "com.orvane.standaloneagent";
    setup->profileUID = options.profileUID;
    setup->profileName = options.name;
    setup->profileType = ProfileKindBackup;
    setup->sourceType = options.sourceType;
    setup->sourceInfo = DVPlatform::FromHostPath(mail.string());
    setup->newFolderMode = false;
    ScheduleSpec manual;
    manual.kind = ScheduleManual;
    manual.flags = 1;
    setup->schedules = {manual};
    for (const auto& [name, id] : MBOXFolderIds(mail, options.sourceType))
        setup->folderQueryStatuses.emplace_back(id, 1);
    setup->stores = {Store("source", options.sourceType, StoreRoleSource, mail, false, options.outsideSpaces),
                     Store(options.backupStoreUID, StoreTypeArchiveCollection, StoreRoleBackup,
                           stores / "backup", true, options.outsideSpaces),
                     Store("viewcache", StoreTypeViewCache, StoreRoleViewCache, stores / "cache", true,
                           options.outsideSpaces)};
    return setup;
}

std::shared_ptr<VMRProfileSetupInfo> IMAPProfileSetup(const std::shared_ptr<ServerConfiguration>& account,
                                                      const std::filesystem::path& stores,
                                                      const MBOXProfileOptions& options)
{
    auto setup = MBOXProfileSetup(stores / "none", stores, options);
    setup->sourceType = account->ServerType;
    setup->sourceInfo = DraveneStringUtilities::UTF8ToWide(account->ServerHostName);
    // Every folder the server lists now is selected, as a user selects them when setting up.
    setup->folderQueryStatuses.clear();
    std::filesystem::create_directories(stores);
    std::shared_ptr<ServerAssetStoreBase> listing;
    if (CreateServerStore(account->ServerType, u"", account,
                          DVPlatform::FromHostPath((stores / "folder-listing.db").string()), listing) == 0 &&
        listing && listing->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) == 0) {
        std::function<void(const std::shared_ptr<IAssetFolder>&)> walk =
            [&](const std::shared_ptr<IAssetFolder>& folder) {
                folder->LoadSubFolders();
                for (const auto& child : folder->GetSubFolders()) {
                    setup->folderQueryStatuses.emplace_back(child->GetFolderId(), 1);
                    walk(child);
                }
            };
        walk(listing->GetRootFolder(0));
        listing->CloseStore(nullptr, nullptr);
    }
    auto source = std::make_shared<StoreSetupInfo>();
    source->storeName = u"source";
    source->storeUID = "source";
    source->storeType = account->ServerType;
    source->storeRole = StoreRoleSource;
    source->serverConfiguration = account;
    setup->stores.front() = source;
    return setup;
}

std::string ProfileLogText(const VMRAppCommon::ProfilePtr& profile)
{
    if (!profile)
        return {};
    std::ifstream in(DVPlatform::ToHostPath(profile->GetDataDirectory()) + "/orvane.profile.log", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

}  // namespace VelmoorTest
