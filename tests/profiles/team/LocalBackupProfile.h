// A backup profile of a local source file or folder, set up through the team profile manager as a
// new backup is: every folder of the source chosen, an archive collection and a view cache in the
// agent folder. The profile's own log is read back as text.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "core/text/StringConversions.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/VMRTeamProfile.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "tests/profiles/team/TeamProfileFixture.h"

namespace TeamProfileTest {

// The stores' UIDs of the profile.
struct LocalBackupStores {
    const char* source = "source";
    const char* collection = "6e2f0c3a-7a1b-4c2d-9e3f-0a1b2c3d4e5f";
    const char* viewCache = "viewcache";
};

// The ids of every folder below the source's root, as a user would tick them; none when the
// source cannot be opened.
inline std::vector<std::string> SourceFolderIds(int type, const std::filesystem::path& source)
{
    using namespace DraveneMIMEEngineCommon;
    std::shared_ptr<AssetStoreBase> store;
    LocationList locations {MakeLocalStorageLocation(DVPlatform::FromHostPath(source.string()), 0, 0, 0, "probe", 0)};
    std::vector<std::string> ids;
    if (CreateSourceStore(type, u"", "", locations, u"", store, 0, 0) != 0 ||
        store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return ids;
    auto pending = store->GetRootFolder(0)->GetSubFolders();
    while (!pending.empty()) {
        auto folder = pending.back();
        pending.pop_back();
        ids.push_back(folder->GetFolderId());
        for (auto& child : folder->GetSubFolders())
            pending.push_back(child);
    }
    store->CloseStore(nullptr, nullptr);
    return ids;
}

// A backup profile `uid` of the source of `type` at `source`, its backup stores in `agentFolder`.
inline std::shared_ptr<VMRAppCommon::VMRTeamProfile> SetUpLocalBackup(VMRAppCommon::VMRTeamProfileManager& manager,
                                                                      const std::filesystem::path& agentFolder,
                                                                      const std::string& uid, int type,
                                                                      const std::filesystem::path& source,
                                                                      const LocalBackupStores& uids = {})
{
    using namespace VMRAppCommon;
    auto setup = std::make_shared<VMRProfileSetupInfo>();
    setup->agentUID = "com.orvane.standaloneagent";
    setup->profileUID = uid;
    setup->profileName = DraveneStringUtilities::UTF8ToWide(uid);
    setup->profileType = ProfileKindBackup;
    setup->sourceType = type;
    setup->sourceInfo = DVPlatform::FromHostPath(source.string());
    setup->newFolderMode = false;
    for (const auto& id : SourceFolderIds(type, source))
        setup->folderQueryStatuses.emplace_back(id, 1);
    using DraveneMIMEEngineCommon::StoreTypeArchiveCollection;
    using DraveneMIMEEngineCommon::StoreTypeViewCache;
    setup->stores = {LocalStoreSetup(uids.source, type, StoreRoleSource, source, false),
                     LocalStoreSetup(uids.collection, StoreTypeArchiveCollection, StoreRoleBackup,
                                     agentFolder / ("backup-" + uid), true),
                     LocalStoreSetup(uids.viewCache, StoreTypeViewCache, StoreRoleViewCache,
                                     agentFolder / ("cache-" + uid), true)};
    ProfilePtr made;
    EXPECT_EQ(manager.SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 0);
    return std::dynamic_pointer_cast<VMRTeamProfile>(made);
}

// The profile's log, its zero bytes taken out.
inline std::string ProfileLogText(const std::shared_ptr<VMRAppCommon::VMRTeamProfile>& profile)
{
    std::ifstream in(DVPlatform::ToHostPath(profile->GetDataDirectory()) + "/orvane.profile.log", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

}  // namespace TeamProfileTest
