// Backup runs end to end over the real stores: an MBOX source, the view cache and an archive
// collection, in a team profile set up through its manager; the result checked against Python's
// mailbox module and the profile's stored history and counts.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/AssetStoreBase.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/VMRTeamProfile.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "stores/archive/ArchiveStores.h"
#include "stores/localmail/LocalMailStores.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheStores.h"
#include "tests/profiles/engine/BackupRunTestSupport.h"
#include "tests/profiles/team/FixedAgent.h"
#include "tests/profiles/team/TeamProfileFixture.h"
#include "tests/support/SystemPath.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace BackupRunStoresTest {

using TeamProfileTest::LocalStoreSetup;

// Also the name of the collection's folder inside the profile's data directory, where the
// refusing-table test finds its database.
constexpr char kCollectionUID[] = "5e1f0c3a-7a1b-4c2d-9e3f-0a1b2c3d4e5f";
constexpr char kViewCacheUID[] = "viewcache";
constexpr char kSourceUID[] = "source";


// Builds one mbox entry: a "From " separator line, the headers, an empty line, the body and a
// closing empty line. That last empty line lets entries be joined by plain concatenation. The date
// is the same in each entry, so messages differ only by id, subject and body.
std::string Message(const std::string& id, const std::string& subject, const std::string& body)
{
    return "From sender@example.org Tue Jan  2 10:00:00 2024\nFrom: Sender <sender@example.org>\nTo: "
           "you@example.org\nSubject: " +
           subject + "\nDate: Tue, 02 Jan 2024 10:00:00 +0000\nMessage-ID: <" + id + ">\n\n" + body + "\n\n";
}

// Creates missing parent folders and replaces an existing file. Binary mode keeps the line ends as
// written, and the stream is flushed and closed on return.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Returns what the command wrote to standard output, or an empty string if it could not be
// started. The exit status is not passed on, so a caller has to judge success by the output.
std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

// Drops empty lines and sorts the rest, so the result can be compared directly with
// CachedMessageIds, which is sorted too.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Sets up a manager on the fixture's database and a mail folder with two mbox files. A test calls
// MakeProfile, which has the manager build a profile with an MBOX source, an archive collection
// and a view cache, then runs SyncWithSource and reads the outcome from outside: the profile's log
// file, the cache's SQLite file and the stored profile row.
class BackupRunStores : public TeamProfileTest::TeamProfileFixture {
protected:
    void SetUp() override
    {
        TeamProfileFixture::SetUp();
        DraveneCommon::WriteDBSchemaVersion(db.Db());
        // The creator registry is shared by the whole process, so it is emptied before the three
        // kinds of store used here are registered. This has to happen before a profile is set up,
        // since its stores are made through these creators.
        DraveneMIMEEngineCommon::ClearStoreCreatorRegistrations();
        DraveneMIMEEngineCommon::RegisterLocalMailStoreCreators();
        DraveneMIMEEngineCommon::RegisterViewCacheStoreCreator();
        DraveneMIMEEngineCommon::RegisterArchiveStoreCreator();
        SetAppSecurityManager(std::make_shared<ProfileEngineTest::MemorySecurity>());
        // The agent id has to be the one SetupOf writes into agentUID.
        manager = std::make_shared<VMRTeamProfileManager>(db.Db(), std::make_shared<TeamProfileTest::FixedAgent>("com.orvane.standaloneagent"),
                                                          ManagerFolder());
        ASSERT_EQ(manager->Initialize(), 0);
        // Three messages in Inbox and one in Work. The log reports per folder, so tests look for
        // counts of 3 and 1 there, and for 4 in the profile's totals.
        Write(mail / "Inbox.mbox", Message("m1@example.org", "first", "one") +
                                       Message("m2@example.org", "second", "two") +
                                       Message("m3@example.org", "third", "three"));
        Write(mail / "Work.mbox", Message("w1@example.org", "work", "w"));
    }
    void TearDown() override
    {
        manager->Terminate();
        // The security manager and the store creators are global, so both are cleared once the
        // manager has terminated, and later tests do not inherit them.
        SetAppSecurityManager(nullptr);
        DraveneMIMEEngineCommon::ClearStoreCreatorRegistrations();
    }
    // The folder ids the MBOX store gives its folders, by name.
    std::map<std::u16string, std::string> SourceFolderIds()
    {
        // A separate store opened on the mail folder only to learn the ids, since the setup needs
        // them before the profile exists. If it cannot be created or opened, the map comes back
        // empty.
        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
        DraveneMIMEEngineCommon::LocationList locations {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            DVPlatform::FromHostPath(mail.string()), 0, 0, 0, "probe", 0)};
        std::map<std::u16string, std::string> ids;
        if (DraveneMIMEEngineCommon::CreateSourceStore(DraveneMIMEEngineCommon::StoreTypeMBOX, u"", "", locations,
                                                       u"", store, 0, 0) != 0 ||
            store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
            return ids;
        auto root = store->GetRootFolder(0);
        // The subfolders have to be loaded before GetSubFolders can list them.
        root->LoadSubFolders();
        for (const auto& folder : root->GetSubFolders())
            ids[folder->GetName()] = folder->GetFolderId();
        // Closed before the profile opens its own store on the same files.
        store->CloseStore(nullptr, nullptr);
        return ids;
    }
    // Returns null if the setup made no profile or one of another type. The check inside is an
    // EXPECT because ASSERT cannot be used in a function that returns a value, so callers test the
    // pointer themselves.
    std::shared_ptr<VMRTeamProfile> MakeProfile(const std::string& uid, int kind)
    {
        auto setup = SetupOf(uid, kind);
        ProfilePtr made;
        EXPECT_EQ(manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 0);
        return std::dynamic_pointer_cast<VMRTeamProfile>(made);
    }
    // Reads the mail member when called, and scans that folder for its ids, so the mbox files must
    // already be written and mail must point to them.
    std::shared_ptr<VMRProfileSetupInfo> SetupOf(const std::string& uid, int kind)
    {
        auto setup = std::make_shared<VMRProfileSetupInfo>();
        setup->agentUID = "com.orvane.standaloneagent";
        setup->profileUID = uid;
        setup->profileName = DraveneStringUtilities::UTF8ToWide(uid);
        setup->profileType = kind;
        setup->sourceType = DraveneMIMEEngineCommon::StoreTypeMBOX;
        setup->sourceInfo = DVPlatform::FromHostPath(mail.string());
        setup->newFolderMode = false;
        // Every folder found in the source is listed, so both Inbox and Work take part in the
        // backup.
        for (const auto& [name, id] : SourceFolderIds())
            setup->folderQueryStatuses.emplace_back(id, 1);
        using DraveneMIMEEngineCommon::StoreTypeArchiveCollection;
        using DraveneMIMEEngineCommon::StoreTypeViewCache;
        // The source must stay at index 0, because the import test replaces stores[0]. The backup
        // and cache folders contain the profile UID, so profiles made in one test do not share
        // them.
        setup->stores = {
            LocalStoreSetup(kSourceUID, DraveneMIMEEngineCommon::StoreTypeMBOX, StoreRoleSource, mail, false),
            LocalStoreSetup(kCollectionUID, StoreTypeArchiveCollection, StoreRoleBackup,
                            agentFolder / ("backup-" + uid), true),
            LocalStoreSetup(kViewCacheUID, StoreTypeViewCache, StoreRoleViewCache, agentFolder / ("cache-" + uid),
                            true)};
        return setup;
    }
    // Returns the whole log so far, covering all runs of the profile, or an empty string if there
    // is no file. To look at one run alone, callers note the length before it and cut the text
    // there; this works because both lengths are taken after the zero bytes are removed.
    std::string ProfileLog(const std::shared_ptr<VMRTeamProfile>& profile)
    {
        std::ifstream in(DVPlatform::ToHostPath(profile->GetDataDirectory()) + "/orvane.profile.log",
                         std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The log file is UTF-16 or UTF-8 depending on the logger: keep the ASCII letters only.
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        return text;
    }
    // Reads the cache's database file through its own read-only connection, so it checks what was
    // really stored and not what the store object remembers. Only rows without an expiry date
    // count. A profile without a view cache, or a file that cannot be opened, gives an empty list.
    std::vector<std::string> CachedMessageIds(const std::shared_ptr<VMRTeamProfile>& profile)
    {
        auto cache = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetStore>(
            profile->GetStoreByUID(kViewCacheUID));
        if (!cache)
            return {};
        sqlite3* handle = nullptr;
        std::vector<std::string> ids;
        if (sqlite3_open_v2(DVPlatform::ToHostPath(cache->GetStorePath()).c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(handle, "SELECT MESSAGEID FROM MessageDetailsV1 WHERE DATEEXPIRED IS NULL", -1,
                               &select, nullptr);
            // The statement is still null if preparing it failed, in which case the loop is
            // skipped and the list stays empty.
            while (select && sqlite3_step(select) == SQLITE_ROW) {
                std::string id = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
                // The angle brackets are removed because Python's output and the expected lists
                // are without them.
                id.erase(std::remove(id.begin(), id.end(), '<'), id.end());
                id.erase(std::remove(id.begin(), id.end(), '>'), id.end());
                ids.push_back(id);
            }
            sqlite3_finalize(select);
        }
        // SQLite can hand back a handle even when opening fails, so it is closed on both paths;
        // closing a null handle does nothing.
        sqlite3_close_v2(handle);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Declared before the manager, so it is destroyed after it.
    VelmoorTest::QtThreads threads;
    std::shared_ptr<VMRTeamProfileManager> manager;
    // A test may point this to another folder, as long as it does so before calling SetupOf or
    // MakeProfile.
    fs::path mail = agentFolder / "mail";
};


TEST_F(BackupRunStores, TwoRunsOfAnMBOXProfileMatchPythonsMailbox)
{
    if (!fs::exists("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    auto profile = MakeProfile("mboxprofile", ProfileKindBackup);
    ASSERT_TRUE(profile);
    // Attached before the first run so that the end of both runs is counted.
    BackupRunTest::NotificationCounter notes(profile);
    ASSERT_EQ(profile->GetStatus(), ProfileReady);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);

    // The line breaks and leading spaces are part of the Python program, whose nested loops depend
    // on them. The program sits in single quotes for the shell, which lets it use double quotes
    // inside; the two file paths follow as its arguments.
    const std::string python = RunCommand(
        "/usr/bin/python3 -c 'import mailbox,sys\nfor p in sys.argv[1:]:\n for m in mailbox.mbox(p):\n  "
        "print(m[\"Message-ID\"].strip(\"<>\"))' '" +
        (mail / "Inbox.mbox").string() + "' '" + (mail / "Work.mbox").string() + "'");
    const auto expected = Lines(python);
    // Also catches a Python call that failed, which would give an empty list.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(CachedMessageIds(profile), expected);
    EXPECT_EQ(profile->GetTotalAssetCount(), 4u);
    EXPECT_EQ(profile->GetDayAssetCount(), 4u);
    // After this single run the history starts with the two-digit result of the run: 00 here, and
    // 02 for a run that returned 2.
    EXPECT_EQ(ProfileColumn("SYNCHISTORY", profile->GetRowId()).substr(0, 2), "00");
    EXPECT_NE(ProfileLog(profile).find("New Items backed up : 3"), std::string::npos);

    // Nothing new: nothing copied, nothing counted again.
    ASSERT_EQ(profile->SyncWithSource(false), 0);
    EXPECT_EQ(CachedMessageIds(profile), expected);
    // An mbox keeps no record of what was read: the second pass offers every message again and
    // the view cache recognises each one.
    const std::string second = ProfileLog(profile);
    EXPECT_NE(second.find("New Items backed up : 0"), std::string::npos);
    EXPECT_NE(second.find("Number of duplicate items skipped: 3"), std::string::npos);
    // Still 4 and not 8: messages recognised as duplicates are not added to the day's count.
    EXPECT_EQ(profile->GetDayAssetCount(), 4u);
    // Notifications arrive on another thread, so the queue is emptied before they are counted.
    threads.DrainNotificationThread();
    EXPECT_EQ(notes.Count(VMRProfileSyncEndNotification::TypeId()), 2);
    EXPECT_EQ(notes.Ends(), (std::vector<uint16_t> {SyncCompleted, SyncCompleted}));
}

TEST_F(BackupRunStores, CopiesTheArchiveCouldNotRecordAreReportedFailedAndCopiedByTheNextRun)
{
    auto profile = MakeProfile("refusingprofile", ProfileKindBackup);
    ASSERT_TRUE(profile);
    // The collection's item table refuses rows: each folder's copies are pushed, but their group
    // cannot be recorded, so the view cache keeps none of them.
    const fs::path collectionDb =
        fs::path(DVPlatform::ToHostPath(profile->GetDataDirectory())) / kCollectionUID / "orvane.profile.store";
    ASSERT_TRUE(fs::exists(collectionDb));
    // Runs SQL on the collection's file through a connection of its own. The conditions stop at
    // the first failure, and the handle is closed either way.
    auto exec = [&collectionDb](const std::string& sql) {
        sqlite3* handle = nullptr;
        // The profile's own connection may hold the file a moment (the purge after a run).
        bool done = sqlite3_open_v2(collectionDb.string().c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_busy_timeout(handle, 10000) == SQLITE_OK &&
                    sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close_v2(handle);
        return done;
    };
    // The trigger aborts each insert into the item table, so the store itself stays usable and
    // only the recording of items fails.
    ASSERT_TRUE(exec("CREATE TRIGGER refuse_rows BEFORE INSERT ON `ArchiveCollectionStore.ItemRecords` BEGIN SELECT "
                     "RAISE(ABORT, 'refused'); END;"));
    EXPECT_NE(profile->SyncWithSource(true), 0);
    const std::string first = ProfileLog(profile);
    EXPECT_NE(first.find("New Items backed up : 0"), std::string::npos) << first;
    // Failures are counted per folder: 3 for Inbox and 1 for Work.
    EXPECT_NE(first.find("Number of Items failed: 3"), std::string::npos) << first;
    EXPECT_NE(first.find("Number of Items failed: 1"), std::string::npos) << first;
    // The cache decides what counts as a duplicate. Had it kept these messages, the next run would
    // skip them although the archive has no record of them.
    EXPECT_TRUE(CachedMessageIds(profile).empty());

    // Once the rows can be written, the next run copies all of them.
    ASSERT_TRUE(exec("DROP TRIGGER refuse_rows;"));
    ASSERT_EQ(profile->SyncWithSource(false), 0) << ProfileLog(profile);
    EXPECT_EQ(CachedMessageIds(profile),
              (std::vector<std::string> {"m1@example.org", "m2@example.org", "m3@example.org", "w1@example.org"}));
    // Only the text added after the first run is searched, so the count of 3 must come from the
    // second run.
    EXPECT_NE(ProfileLog(profile).substr(first.size()).find("New Items backed up : 3"), std::string::npos);
}

// An import from an archive collection straight from its profile, as a stored import runs with no
// workflow page before it: the run itself reads the collection's index, so every item is filed
// under its folder; a run that left the index unread would copy empty folders.
TEST_F(BackupRunStores, AnImportFromAnArchiveCollectionCopiesEveryItem)
{
    auto backup = MakeProfile("backedup", ProfileKindBackup);
    ASSERT_TRUE(backup);
    ASSERT_EQ(backup->SyncWithSource(true), 0) << ProfileLog(backup);
    ASSERT_EQ(CachedMessageIds(backup).size(), 4u);
    // With false as second argument the collection's files stay on disk, and the rest of the test
    // imports from them.
    ASSERT_EQ(manager->RemoveProfile("backedup", false), 0);
    // Drops the test's own reference to the removed profile before its collection is opened as a
    // source.
    backup.reset();

    // The collection's folder is found by its name inside the folder that holds it, as the import
    // set-up names it.
    fs::path collection;
    // A UUID in text form has 36 characters, 32 digits and 4 hyphens, which tells the collection's
    // folder from other entries.
    for (const auto& entry : fs::directory_iterator(agentFolder / "backup-backedup"))
        if (entry.is_directory() && entry.path().filename().string().size() == 36)
            collection = entry.path();
    ASSERT_FALSE(collection.empty());
    // Starts from the usual MBOX setup and then replaces the source: its type, its path and the
    // first store entry. The backup and cache entries stay as SetupOf made them.
    auto setup = SetupOf("fromcollection", ProfileKindImport);
    setup->sourceType = DraveneMIMEEngineCommon::StoreTypeArchiveCollection;
    setup->sourceInfo = DVPlatform::FromHostPath(collection.string());
    setup->newFolderMode = true;
    setup->stores[0] = LocalStoreSetup(Utilities::GetUUID(), DraveneMIMEEngineCommon::StoreTypeArchiveCollection,
                                       StoreRoleSource, collection.parent_path(), true);
    // The location is given as the parent folder plus a UID, so the UID has to be the folder's own
    // name for the store to find its files.
    setup->stores[0]->locations.front()->locationUID = collection.filename().string();
    ProfilePtr made;
    ASSERT_EQ(manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 0);
    auto profile = std::dynamic_pointer_cast<VMRTeamProfile>(made);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    EXPECT_EQ(CachedMessageIds(profile),
              (std::vector<std::string> {"m1@example.org", "m2@example.org", "m3@example.org", "w1@example.org"}))
        << ProfileLog(profile);
}

TEST_F(BackupRunStores, AnImportProfileRunsOnceAndLosesItsSource)
{
    auto profile = MakeProfile("importprofile", ProfileKindImport);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    EXPECT_EQ(CachedMessageIds(profile).size(), 4u);
    // After an import the source is gone in three places: the list by role, the lookup by UID, and
    // the stored row in the database.
    EXPECT_TRUE(profile->GetStores(StoreRoleSource).empty());
    EXPECT_FALSE(profile->GetStoreByUID(kSourceUID));
    EXPECT_EQ(Cell("SELECT COUNT(*) FROM 'VMRTeamProfileManager.StoreInfo' WHERE PROFILEUID='importprofile' AND "
                   "STOREUID='source'"),
              "0");
    // With its source removed the profile has nothing left to read, so a second run returns 2.
    EXPECT_EQ(profile->SyncWithSource(true), 2);
}

}  // namespace BackupRunStoresTest

namespace BackupRunStoresTest {

// An unchanged source backed up again: every item is met and recognised. The log says so once per
// folder, so what a re-run adds does not grow with the number of items.
TEST_F(BackupRunStores, AnUnchangedRerunLogsEachFolderOnceWhateverItsSize)
{
    // Backs up a new mailbox of the given size twice and returns how many characters the second
    // run added to the log, or 0 if the profile could not be made.
    auto rerunGrowth = [&](const std::string& uid, int inboxItems, int workItems) -> size_t {
        // Set before MakeProfile, which reads the folder ids from here. The UID is part of the
        // folder name and of the message ids, so the two mailboxes have nothing in common.
        mail = agentFolder / ("mail-" + uid);
        std::string inbox, work;
        for (int i = 0; i < inboxItems; ++i)
            inbox += Message("i" + std::to_string(i) + "-" + uid + "@example.org", "inbox " + std::to_string(i), "in");
        for (int i = 0; i < workItems; ++i)
            work += Message("w" + std::to_string(i) + "-" + uid + "@example.org", "work " + std::to_string(i), "wk");
        Write(mail / "Inbox.mbox", inbox);
        Write(mail / "Work.mbox", work);
        auto profile = MakeProfile(uid, ProfileKindBackup);
        if (!profile)
            return 0;
        EXPECT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
        const size_t before = ProfileLog(profile).size();
        EXPECT_EQ(profile->SyncWithSource(false), 0);
        const std::string rerun = ProfileLog(profile).substr(before);
        EXPECT_NE(rerun.find("Number of duplicate items skipped: " + std::to_string(inboxItems)), std::string::npos)
            << rerun;
        EXPECT_NE(rerun.find("Number of duplicate items skipped: " + std::to_string(workItems)), std::string::npos)
            << rerun;
        // No line per item: duplicates appear only in the folder's count.
        EXPECT_EQ(rerun.find("Following item is duplicate"), std::string::npos) << rerun;
        return rerun.size();
    };
    // Both names have five letters, so paths and ids in the log have the same length and do not
    // affect the comparison.
    const size_t small = rerunGrowth("small", 3, 1);
    const size_t large = rerunGrowth("large", 300, 100);
    // Rules out the 0 of a failed setup. Going from 3 to 300 or from 1 to 100 adds two digits, so
    // the allowance of 8 below covers four such counts, while one extra line per item would exceed
    // it by far.
    ASSERT_GT(small, 0u);
    // Only the counts' digits may differ (and the time stamps' width, which does not).
    EXPECT_LE(large, small + 8) << small << " bytes for 4 items, " << large << " for 400";
}

// Taking away the view cache is enough for the run to report that it has no backup store, even
// though the collection's row is still in the profile.
TEST_F(BackupRunStores, ARunWithoutASourceOrBackupStoreFailsAndSaysWhy)
{
    const struct {
        const char* storeUID;
        const char* line;
    } cases[] = {
        {kSourceUID, "[Error] Backup failed as the profile has no source store to back up from."},
        {kViewCacheUID, "[Error] Backup failed as the profile has no backup store to back up into."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storeUID);
        // Each case gets its own profile, lacking1 and lacking2, so the log and the history hold
        // only that case's run.
        auto profile = MakeProfile("lacking" + std::to_string(++n), ProfileKindBackup);
        ASSERT_TRUE(profile);
        ASSERT_EQ(profile->RemoveStore(c.storeUID), 0);
        EXPECT_EQ(profile->SyncWithSource(true), 2);
        const std::string log = ProfileLog(profile);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // The failed run is still written to the history, with its result 2 as the leading 02.
        EXPECT_EQ(ProfileColumn("SYNCHISTORY", profile->GetRowId()).substr(0, 2), "02");
        EXPECT_TRUE(CachedMessageIds(profile).empty());
    }
}

}  // namespace BackupRunStoresTest
