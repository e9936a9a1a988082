// A backup profile of a local source file or folder, set up through the team profile manager as a
// new backup is: every folder of the source chosen, an archive collection and a view cache in the
// agent folder. The profile's own log is read back as text. The fixture runs the manager of the
// stand-alone agent over the test's database.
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
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/text/StringConversions.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/VMRTeamProfile.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "stores/archive/ArchiveStores.h"
#include "stores/viewcache/ViewCacheStores.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/profiles/engine/BackupRunTestSupport.h"
#include "tests/profiles/team/FixedAgent.h"
#include "tests/profiles/team/TeamProfileFixture.h"

namespace TeamProfileTest {

// The stores' UIDs of the profile.
struct LocalBackupStores {
    const char* source = "source";
    const char* collection = "6e2f0c3a-7a1b-4c2d-9e3f-0a1b2c3d4e5f";
    const char* viewCache = "viewcache";
};

// Every folder below the root, parents first.
inline std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> AllFolders(
    const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& root)
{
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> folders, pending {root};
    while (!pending.empty() && pending.back()) {
        auto folder = pending.back();
        pending.pop_back();
        if (folder != root)
            folders.push_back(folder);
        for (auto& child : folder->GetSubFolders())
            pending.push_back(child);
    }
    return folders;
}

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
    for (const auto& folder : AllFolders(store->GetRootFolder(0)))
        ids.push_back(folder->GetFolderId());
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

// The manager with the view cache and the archive collection registered beside the sources'
// stores a test registers in RegisterSources.
class LocalBackupFixture : public TeamProfileFixture {
protected:
    void SetUp() override
    {
        TeamProfileFixture::SetUp();
        DraveneCommon::WriteDBSchemaVersion(db.Db());
        DraveneMIMEEngineCommon::ClearStoreCreatorRegistrations();
        RegisterSources();
        DraveneMIMEEngineCommon::RegisterViewCacheStoreCreator();
        DraveneMIMEEngineCommon::RegisterArchiveStoreCreator();
        VMRAppCommon::SetAppSecurityManager(std::make_shared<ProfileEngineTest::MemorySecurity>());
        manager = std::make_shared<VMRAppCommon::VMRTeamProfileManager>(
            db.Db(), std::make_shared<FixedAgent>("com.orvane.standaloneagent"), ManagerFolder());
        ASSERT_EQ(manager->Initialize(), 0);
    }
    void TearDown() override
    {
        manager->Terminate();
        VMRAppCommon::SetAppSecurityManager(nullptr);
        DraveneMIMEEngineCommon::ClearStoreCreatorRegistrations();
    }
    virtual void RegisterSources() = 0;

    std::shared_ptr<VMRAppCommon::VMRTeamProfile> MakeProfile(const std::string& uid, int type,
                                                              const std::filesystem::path& source)
    {
        return SetUpLocalBackup(*manager, agentFolder.Path(), uid, type, source, stores);
    }
    std::string ProfileLog(const std::shared_ptr<VMRAppCommon::VMRTeamProfile>& profile)
    {
        return ProfileLogText(profile);
    }

    LocalBackupStores stores;
    VelmoorTest::QtThreads threads;
    std::shared_ptr<VMRAppCommon::VMRTeamProfileManager> manager;
};

}  // namespace TeamProfileTest
