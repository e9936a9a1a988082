// A team profile database in a temporary agent folder, with helpers that reach the members the
// tests set up and read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "platform/HostPath.h"
#include "profiles/engine/StoreInfo.h"
#include "profiles/team/ProfileDatabase.h"
#include "profiles/team/VMRTeamProfile.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "streams/fs/PathTraits.h"
#include "tests/support/TempDir.h"

namespace TeamProfileTest {

// A store of a profile's set-up with one location in a local folder, outside any space.
inline std::shared_ptr<VMRAppCommon::StoreSetupInfo> LocalStoreSetup(const std::string& uid, int type, int role,
                                                                    const std::filesystem::path& where, bool openNow)
{
    auto store = std::make_shared<VMRAppCommon::StoreSetupInfo>();
    store->storeName = DraveneStringUtilities::UTF8ToWide(uid);
    store->storeUID = uid;
    store->storeType = type;
    store->storeRole = role;
    store->openNow = openNow;
    auto location = std::make_shared<VMRAppCommon::StorageLocationSetupInfo>();
    location->path = DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                          DVPlatform::FromHostPath(where.string()));
    location->locationUID = Utilities::GetUUID();
    store->locations.push_back(location);
    return store;
}

// Opens the members up for setting the state a setter stores.
class OpenTeamProfile : public VMRAppCommon::VMRTeamProfile {
public:
    using VMRTeamProfile::VMRTeamProfile;
    using VMRTeamProfile::assetCountDays;
    using VMRTeamProfile::dataDirectory;
    using VMRTeamProfile::flags;
    using VMRTeamProfile::schedules;
    using VMRTeamProfile::sourceInfo;
    using VMRTeamProfile::sourceType;
    using VMRTeamProfile::totalAssetCount;
};

class TeamProfileFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(VMRAppCommon::CreateProfileDatabaseTables(db.Db()), 0); }

    std::u16string ManagerFolder() const { return DVPlatform::FromHostPath(agentFolder.Path().string()); }
    int64_t AddRow(const std::string& uid, const std::u16string& name, int kind = 0, int sourceType = 19,
                   uint64_t rowFlags = 0, const std::string& agent = "agent")
    {
        return VMRAppCommon::InsertProfileRow(db.Db(), agent, uid, name, kind, sourceType, rowFlags);
    }
    std::shared_ptr<OpenTeamProfile> Make(int64_t rowId, bool cloudSync = false)
    {
        return std::make_shared<OpenTeamProfile>(db.Db(), static_cast<uint64_t>(rowId), ManagerFolder(), cloudSync);
    }
    // The first row of the query, "<none>" when there is none.
    std::string Cell(const std::string& sql) const
    {
        auto rows = db.Rows(sql);
        return rows.empty() ? "<none>" : rows.front();
    }
    std::string ProfileColumn(const std::string& column, int64_t rowId) const
    {
        return Cell("SELECT " + column + " FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE ROWID=" +
                    std::to_string(rowId));
    }
    size_t CountRows(const std::string& table, const std::string& profileUID) const
    {
        return db.Rows("SELECT 1 FROM 'VMRTeamProfileManager." + table + "' WHERE PROFILEUID='" + profileUID + "'")
            .size();
    }

    VelmoorTest::TempDir agentFolder;
    VelmoorTest::ProfileTestDatabase db;
};

}  // namespace TeamProfileTest
