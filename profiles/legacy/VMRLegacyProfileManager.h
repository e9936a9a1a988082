// The list of profiles that earlier versions kept in a manager database of their own
// ("orvane.profile.mgr.legacy" in the application-data folder). It is created only to move those
// profiles into the team profile tables at start-up and released afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "profiles/managers/USBConfigInfo.h"
#include "profiles/managers/VMRProfileManagerBase.h"

struct sqlite3;

namespace VMRAppCommon {

class VMRLegacyProfile;

// The name of the manager database in the application-data folder, once start-up renamed it.
inline constexpr char16_t kLegacyProfileManagerFile[] = u"orvane.profile.mgr.legacy";
// The file name of every legacy profile database inside its data folder.
inline constexpr char16_t kLegacyProfileFile[] = u"orvane.profile";

class VMRLegacyProfileManager : public VMRProfileManagerBase {
public:
    explicit VMRLegacyProfileManager(std::u16string databasePath);
    ~VMRLegacyProfileManager() override;

    // 0 loaded; 2 the database cannot be opened or its list cannot be read.
    int Initialize() override;
    int Terminate() override;
    // Creates import and archive profiles only: 2 for a backup profile or a name in use.
    int SetupProfile(std::shared_ptr<VMRProfileSetupInfo> setup,
                     std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                     std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                     bool notify, ProfilePtr& profile) override;
    int RenameProfile(std::string profileUID, std::u16string newName) override;
    // The folder that holds the database file.
    std::u16string GetDataDirectory() override;
    std::string GetUID() override { return managerUID; }

    std::vector<USBConfigInfo> GetUSBConfigurations(std::string profileUID);
    const std::u16string& GetDatabasePath() const { return databasePath; }

    // The listed profiles that were not loaded: a location that is not a folder of its own, a file
    // that is missing, a profile that does not load. Each was logged; the migration keeps the
    // database when there is any.
    const std::vector<std::string>& GetUnloadedProfiles() const { return unloaded; }

    // The data folder name of a PROFILEURL: the one plain folder name before "\orvane.profile";
    // empty for anything else (a bare file name, "..", a path of several folders, an absolute one).
    static std::u16string DataFolderNameOfURL(const std::u16string& profileURL);

private:
    struct ListRow {
        std::u16string name;
        std::string uid;
        std::u16string url;
        int type = 0;
        bool valid = true;
    };
    int ReadProfileList(std::vector<ListRow>& rows);
    // The tables, the manager UID and the schema version; existed: the file was there before.
    void WriteTables(bool existed);
    void UpgradeOldTables();
    void LoadListedProfile(const ListRow& row);

    sqlite3* database = nullptr;
    std::string managerUID;
    std::u16string databasePath;
    std::vector<std::string> unloaded;
};

}  // namespace VMRAppCommon
