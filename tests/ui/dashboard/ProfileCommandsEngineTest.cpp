// The commands of "My Backup Profiles" against the real engine: MBOX backup profiles after their
// first backup, an import profile and a protected profile, made as the program makes them; the
// runs they start and cancel, what the profile manager's database holds after a delete or an
// archive, the stores a "View Data" opens and closes, and the key file that unlocks a profile
// again. A wrapper of the profile manager forces the one failure the engine gives no way to.
#include "ui/dashboard/ProfilesListViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "agents/usb/AutoSnapshotUSBManager.h"
#include "agents/usb/SnapshotAgent.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "core/threads/WorkerQueue.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "profiles/engine/VMRProfileBase.h"
#include "streams/security/RSAEncryption.h"
#include "tests/agents/usb/AgentDoubles.h"
#include "tests/agents/usb/USBTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/dashboard/CommandWindows.h"
#include "tests/ui/dashboard/OpenArchiveFixture.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "tests/ui/workflows/SecurityWorkflowTestSupport.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/dashboard/ProfileDataOpening.h"
#include "ui/dashboard/ProfileInfoItem.h"
#include "ui/dashboard/ProfileKeyExport.h"
#include "ui/dashboard/ProfileKeyFile.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/OpenArchiveWorkflow.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/dashboard/OpenArchiveViewModel.h"

// Named: the test files of one program are compiled together, and their own helpers must not meet.
namespace ProfileCommandsOverEngine {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using DashboardTest::TextOf;
using OpenArchiveTest::ArchiveFolderIn;
using OpenArchiveTest::WriteMbox;
using DashboardTest::TopOf;
using DashboardTest::TopViewOf;
using VelmoorUiTest::UiTest;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

constexpr char kBanner[] = "Re-indexing: Building Profile View Cache.";
constexpr char kRunStarted[] = "Backup started from following source";
constexpr char kPassword[] = "Secret-Password-1";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountLines(const fs::path& log, const std::string& text)
{
    std::ifstream in(log, std::ios::binary);
    int found = 0;
    for (std::string line; std::getline(in, line);)
        found += line.find(text) != std::string::npos ? 1 : 0;
    return found;
}

fs::path LogOf(const ProfilePtr& profile)
{
    return fs::path(DVPlatform::ToHostPath(profile->GetDataDirectory())) / "orvane.profile.log";
}

// Rows of a query on an SQLite file opened read-only, each row's columns joined by "|".
std::vector<std::string> Rows(const std::string& file, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) == SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW) {
                std::string row;
                for (int column = 0; column < sqlite3_column_count(select); ++column) {
                    const auto* text = sqlite3_column_text(select, column);
                    row += (column ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
                }
                rows.push_back(row);
            }
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return rows;
}

// Runs the statement on every SQLite file under the folder that has the statement's table; the
// number of files it ran on.
// The number of SQLite files under `folder` that took `sql`; why each of the others refused it
// goes into `refusals` when given.
// One pass over the folder's databases: how many took the statement.
int UpdateDatabasesOnce(const fs::path& folder, const std::string& sql, std::string* refusals)
{
    // The engine's journals come and go meanwhile: the files are listed first, and any that went
    // are passed over.
    std::vector<fs::path> files;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::recursive_directory_iterator();
         entry.increment(error))
        if (entry->is_regular_file(error))
            files.push_back(entry->path());
    int updated = 0;
    for (const auto& file : files) {
        char head[16] = {};
        std::ifstream(file, std::ios::binary).read(head, sizeof head);
        if (std::string(head, sizeof head).rfind("SQLite format 3", 0) != 0) {
            if (refusals && fs::file_size(file, error) < sizeof head)
                *refusals += file.string() + ": no database header yet\n";
            continue;
        }
        sqlite3* db = nullptr;
        // The engine may still be writing the database it has just opened or re-indexed: wait for
        // its lock as the engine's own connections do, rather than count the database as missing.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
            ++updated;
        else if (refusals)
            *refusals += file.string() + ": " + (db ? sqlite3_errmsg(db) : "not opened") + "\n";
        sqlite3_close(db);
    }
    return updated;
}

// The statement run on every database under the folder; how many took it. Until one does, the
// pass is made again for a while: one run under load found no database but the preview cache the
// engine had put aside (".old"), while it wrote the others anew. `refusals` tells why each database
// of the last pass refused.
int UpdateEveryDatabase(const fs::path& folder, const std::string& sql, std::string* refusals = nullptr)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::string last;
        const int updated = UpdateDatabasesOnce(folder, sql, &last);
        if (updated > 0 || std::chrono::steady_clock::now() >= until) {
            if (refusals)
                *refusals = last;
            return updated;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// How often the profile's stores are open at this moment, and the lock its openings take.
struct OpenCountPeek : VMRProfileBase {
    static int64_t Of(VMRProfileBase& profile) { return profile.*(&OpenCountPeek::openCount); }
    static std::recursive_mutex& OpeningOf(VMRProfileBase& profile) { return profile.*(&OpenCountPeek::storeOpenMutex); }
};

// Holds a lock on a thread of its own until released, so that the thread under test really waits.
class HeldOnOtherThread {
public:
    template <class Lock, class Unlock>
    HeldOnOtherThread(Lock lock, Unlock unlock)
    {
        thread_ = std::thread([this, lock, unlock] {
            lock();
            std::unique_lock<std::mutex> hold(gate_);
            taken_ = true;
            changed_.notify_all();
            changed_.wait(hold, [this] { return released_; });
            unlock();
        });
        std::unique_lock<std::mutex> hold(gate_);
        changed_.wait(hold, [this] { return taken_; });
    }
    ~HeldOnOtherThread() { Release(); }
    void Release()
    {
        {
            std::lock_guard<std::mutex> hold(gate_);
            released_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
    std::mutex gate_;
    std::condition_variable changed_;
    bool taken_ = false;
    bool released_ = false;
};

// The real profile manager, but for removals: those are recorded, and the one of `failing` fails.
class FailingRemovals : public AgentDoubles::ProfileManager {
public:
    explicit FailingRemovals(std::shared_ptr<IVMRProfileManager> real) : real_(std::move(real)) {}
    ProfileList GetProfiles(std::function<bool(ProfilePtr)> filter) override { return real_->GetProfiles(filter); }
    ProfilePtr GetProfile(std::string uid) override { return real_->GetProfile(uid); }
    int RemoveProfile(std::string uid, bool deleteData) override
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            removals_.push_back(uid);
        }
        return uid == failing ? 2 : real_->RemoveProfile(uid, deleteData);
    }
    std::vector<std::string> Removals()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return removals_;
    }
    std::string failing;

private:
    std::shared_ptr<IVMRProfileManager> real_;
    std::mutex lock_;
    std::vector<std::string> removals_;
};

class EngineCommands : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        fs::create_directories(temp.Path() / "mail");
        WriteMbox(temp.Path() / "mail" / "Inbox.mbox", 3);
        SetActivityShell(shell);
    }
    void TearDown() override
    {
        Drain();
        EXPECT_TRUE(Until([] { return ProfileSyncQueue().PendingCount() == 0; }));
        EXPECT_TRUE(Until([&] { return seen_.ClosedOnesGone(shell->main); })) << "a closed window is still held";
        DraveneCommon::ProfilePurgeQueue().Post([] {}, true);
        Drain();
        SetActivityShell(nullptr);
        made.clear();
        engine.Stop();
        UiTest::TearDown();
    }
    void Start(const VelmoorTest::EngineOptions& options = {}) { ASSERT_EQ(engine.Start(options), 0); }
    // A backup profile of its own mail folder after its first backup; or, for an import, set up only.
    ProfilePtr Make(const std::u16string& name, int type = ProfileKindBackup, bool encrypted = false)
    {
        const std::string n = std::to_string(made.size());
        VelmoorTest::MBOXProfileOptions options;
        options.name = name;
        options.profileUID = "3f2504e0-4f89-41d3-9a0c-00000000000" + n;
        options.backupStoreUID = "7c9e6679-7425-40de-944b-00000000000" + n;
        const fs::path mail = temp.Path() / ("mail" + n);
        fs::create_directories(mail);
        WriteMbox(mail / "Inbox.mbox", 3);
        auto setup = VelmoorTest::MBOXProfileSetup(mail, temp.Path() / ("stores" + n), options);
        setup->profileType = type;
        if (encrypted) {
            for (const auto& store : setup->stores) {
                if (!store || store->storeRole != StoreRoleBackup)
                    continue;
                store->securityData = std::make_shared<std::vector<uint8_t>>(storeKey);
                store->publicKey = std::make_shared<std::string>(publicPEM);
                store->storeFlags |= 1;
            }
        }
        ProfilePtr profile;
        EXPECT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);
        if (!profile)
            return nullptr;
        if (type == ProfileKindBackup)
            EXPECT_EQ(profile->SyncWithSource(true), 0);
        made.push_back(profile);
        return profile;
    }
    void Secure(std::shared_ptr<AppSecurityManager> security = nullptr)
    {
        if (!security)
            security = engine.Security();
        ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(appPublicPEM, appPrivatePEM));
        ASSERT_EQ(security->SetPublicKey(appPublicPEM), 0);
        ASSERT_EQ(security->SetPassword("", kPassword), 0);
        ASSERT_TRUE(security->IsSecured());
    }
    std::shared_ptr<ProfilesListViewModel> Open()
    {
        auto model = MakeViewModel<ProfilesListViewModel>(
            [](std::shared_ptr<IVMRAgent>, std::shared_ptr<IVMRProfile>) { return true; });
        Drain();
        return model;
    }
    QString Agent() const { return QString::fromStdString(engine.Agent()->GetUID()); }
    static QString Uid(const ProfilePtr& profile) { return QString::fromStdString(profile->GetProfileUID()); }
    static QObject* CardOf(const std::shared_ptr<ProfilesListViewModel>& list, const ProfilePtr& profile)
    {
        for (qint64 at = 0; at < list->ProfileItems()->GetCount(); ++at) {
            auto* item = qobject_cast<ProfileInfoItem*>(list->ProfileItems()->getObjectAtIndex(at));
            if (item && item->GetProfile() && item->GetProfile()->GetProfileUID() == profile->GetProfileUID())
                return item;
        }
        return nullptr;
    }
    std::vector<std::shared_ptr<DVWorkflowViewModel>> Windows()
    {
        return seen_.Record(DashboardTest::WindowsOn(shell->main));
    }
    // Ends the top window and waits until it has left the stack.
    void EndTop(Status status)
    {
        auto windows = Windows();
        ASSERT_FALSE(windows.empty());
        windows.back()->EndWorkflow(status);
        const size_t before = windows.size();
        windows.clear();
        EXPECT_TRUE(Until([&] { return Windows().size() < before; }));
    }
    std::string Database() const { return sqlite3_db_filename(engine.AgentManager()->GetDatabase(), "main"); }
    std::vector<std::string> Stored()
    {
        return Rows(Database(), "SELECT PROFILENAME || ' ' || (FLAGS & 2) FROM 'VMRTeamProfileManager.ProfileInfoV1' "
                                "WHERE (FLAGS & 4) = 0 ORDER BY PROFILENAME");
    }
    // The profiles deleted: their rows stay, marked, until the last holder of the profile lets go.
    std::vector<std::string> MarkedForDeletion()
    {
        return Rows(Database(), "SELECT PROFILENAME FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE (FLAGS & 4) != 0 "
                                "ORDER BY PROFILENAME");
    }
    // Waits until no run is queued or running for the profile.
    bool Idle(const ProfilePtr& profile)
    {
        return Until([&] {
            return ProfileSyncQueue().PendingCount() == 0 && profile->GetStatus() == ProfileReady;
        });
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::TempDir temp;
    VelmoorTest::EngineStart engine {temp.Path() / "data"};
    std::shared_ptr<VelmoorUiTest::RecordingShell> shell = std::make_shared<VelmoorUiTest::RecordingShell>();
    std::vector<ProfilePtr> made;
    std::vector<uint8_t> storeKey = std::vector<uint8_t>(32, 0);
    std::string publicPEM;
    std::string privatePEM;
    std::string appPublicPEM;
    std::string appPrivatePEM;

private:
    DashboardTest::SeenWindows seen_;
};

TEST_F(EngineCommands, BackupAllTheSelectionAndBackupNowRunTheRightProfiles)
{
    Start();
    auto first = Make(u"First");
    auto second = Make(u"Second");
    auto old = Make(u"Old");
    auto imported = Make(u"Imported", ProfileKindImport);
    ASSERT_TRUE(first && second && old && imported);
    ASSERT_EQ(engine.ProfileManager()->RemoveProfile(old->GetProfileUID(), false), 0);
    ASSERT_TRUE(old->GetFlags() & 2);
    auto list = Open();
    ASSERT_EQ(list->ProfileItems()->GetCount(), 4);
    auto runs = [&](const ProfilePtr& profile) { return CountLines(LogOf(profile), kRunStarted); };
    const std::vector<ProfilePtr> all {first, second, old, imported};
    auto expectRuns = [&](std::vector<int> counts, const char* step) {
        for (size_t at = 0; at < all.size(); ++at)
            EXPECT_TRUE(Until([&] { return runs(all[at]) >= counts[at]; })) << step << ": profile " << at;
        for (const auto& profile : all)
            EXPECT_TRUE(Idle(profile)) << step;
        for (size_t at = 0; at < all.size(); ++at)
            EXPECT_EQ(runs(all[at]), counts[at]) << step << ": profile " << at;
    };
    expectRuns({1, 1, 1, 0}, "first backups");

    list->handleBackupAllNow();
    expectRuns({2, 2, 1, 0}, "backup all: active backup profiles only");

    // The selection: cards of profiles, and items that are none.
    auto stray = MakeViewModel<SingleMessageViewModel>("not a profile", "");
    list->handleBackupNowMultiple({CardOf(list, second), stray.get(), nullptr, CardOf(list, imported)});
    expectRuns({2, 3, 1, 1}, "the selection");
    // The import's end is the list's own row; clearing removes it, and a second clearing finds
    // nothing more to remove.
    // The running row comes first and the finished row takes its place when the run has ended.
    EXPECT_TRUE(Until([&] {
        return list->TaskItems()->GetCount() == 1 &&
               TextOf(list->TaskItems()->getObjectAtIndex(0), "title") == "Imported: Import finished.";
    }));
    ASSERT_EQ(list->TaskItems()->GetCount(), 1);
    EXPECT_EQ(TextOf(list->TaskItems()->getObjectAtIndex(0), "title"), "Imported: Import finished.");
    list->clearNotifications();
    EXPECT_EQ(list->TaskItems()->GetCount(), 0);
    list->clearNotifications();
    EXPECT_EQ(list->TaskItems()->GetCount(), 0);

    list->handleBackupNow(Agent(), Uid(first));
    list->handleBackupNow("no-such-agent", Uid(second));
    list->handleBackupNow(Agent(), "no-such-profile");
    expectRuns({3, 3, 1, 1}, "backup now");
    EXPECT_EQ(first->GetLastSyncStatus().status, SyncCompleted);
    EXPECT_TRUE(Windows().empty()) << "backup commands open no window";
}

TEST_F(EngineCommands, StopCancelsTheRunningBackup)
{
    Start();
    auto profile = Make(u"Big");
    ASSERT_TRUE(profile);
    const uint64_t before = profile->GetTotalAssetCount();
    // Enough new mail that the run is still going when Stop comes.
    WriteMbox(temp.Path() / "mail0" / "Inbox.mbox", 6000);
    auto list = Open();
    list->handleBackupNow(Agent(), Uid(profile));
    ASSERT_TRUE(Until([&] { return profile->GetStatus() == ProfileSyncRunning; }));
    list->handleBackupStop(Agent(), Uid(profile));
    ASSERT_TRUE(Idle(profile));
    EXPECT_EQ(profile->GetLastSyncStatus().status, SyncCanceled);
    EXPECT_LT(profile->GetTotalAssetCount(), before + 6000) << "the run ended before it had copied everything";
    // Stopping a profile that runs nothing changes nothing.
    list->handleBackupStop(Agent(), Uid(profile));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(profile->GetStatus(), ProfileReady);
    EXPECT_EQ(profile->GetLastSyncStatus().status, SyncCanceled);
}

TEST_F(EngineCommands, DeleteOffersArchiveArchivesTwiceUniquelyAndDeletes)
{
    Start();
    auto mail = Make(u"Mail");
    auto other = Make(u"Other");
    auto gone = Make(u"Gone");
    auto imported = Make(u"Imported", ProfileKindImport);
    ASSERT_TRUE(mail && other && gone && imported);
    auto list = Open();
    const std::string longText =
        "Click on \"Archive\" button to archive this profile. An archived profile will no longer participate in "
        "backup process, allowing you to preserve your data for future reference.\n\n\nIf you want to remove this "
        "profile from backup immediately then please click on \"Delete\" button. Deleting the profile will not "
        "delete (*.vlm) profile data.";
    const std::string shortText =
        "Deleting the profile will not delete (*.vlm) profile data. Are you sure you want to delete it ?";

    // Opens the confirmation of the profile and checks its texts.
    auto confirm = [&](const ProfilePtr& profile, const std::string& name, bool archive) {
        list->handleDelete(Agent(), Uid(profile));
        auto windows = Windows();
        EXPECT_EQ(windows.size(), 1u) << name;
        if (windows.empty())
            return std::shared_ptr<SingleMessageViewModel>();
        auto window = windows.back();
        EXPECT_EQ(Utf8Text(window->GetTitle()), "Deleting profile : " + name);
        EXPECT_TRUE(window->GetShowRibbon());
        EXPECT_EQ(TopViewOf(window), "qrc:/SingleMessageView.qml");
        auto message = TopOf<SingleMessageViewModel>(window);
        EXPECT_TRUE(message);
        EXPECT_EQ(TextOf(message.get(), "desc"), archive ? longText : shortText) << name;
        EXPECT_EQ(TextOf(message.get(), "actionTitle"), "Delete");
        EXPECT_EQ(TextOf(message.get(), "auxButtonTitle"), archive ? "Archive" : "") << name;
        // "Delete" counts down from this in the view ("Wait (5)" ... "Wait (1)"); "Archive" acts at once.
        if (message)
            EXPECT_EQ(message->property("actionDelay").toInt(), 5);
        return message;
    };
    // Presses a button of the confirmation and waits for the window to go with the work done.
    auto press = [&](const std::shared_ptr<SingleMessageViewModel>& message, bool archive, const std::string& progressText) {
        ASSERT_TRUE(message);
        auto window = Windows().back();
        auto ended = std::make_shared<std::atomic<int>>(-1);
        window->OnWorkflowEnded([ended](Status status) { *ended = static_cast<int>(status); });
        archive ? message->handleAuxClicked() : message->handleActionClicked();
        auto progress = TopOf<ProgressViewModel>(window);
        if (progress) {
            EXPECT_EQ(Utf8Text(progress->GetMessage()), progressText);
            EXPECT_FALSE(progress->CanCancel());
        }
        progress.reset();
        window.reset();
        EXPECT_TRUE(Until([&] { return Windows().empty(); }));
        EXPECT_TRUE(Until([&] { return ended->load() == static_cast<int>(Status::Completed); })) << ended->load();
    };

    EXPECT_EQ(Stored(), (std::vector<std::string> {"Gone 0", "Imported 0", "Mail 0", "Other 0"}));
    // Cancelled: nothing changes.
    confirm(mail, "Mail", true);
    EndTop(Status::Cancelled);
    confirm(imported, "Imported", false);
    EndTop(Status::Cancelled);
    EXPECT_EQ(Stored(), (std::vector<std::string> {"Gone 0", "Imported 0", "Mail 0", "Other 0"}));

    QSignalSpy cardReads(CardOf(list, mail), SIGNAL(profileInfoChanged()));
    press(confirm(mail, "Mail", true), true, "Archiving profile, please wait ...");
    EXPECT_EQ(Stored(), (std::vector<std::string> {"Gone 0", "Imported 0", "Mail - Archived 2", "Other 0"}));
    EXPECT_TRUE(Until([&] { return cardReads.count() >= 1; })) << "the card reads its new name";
    EXPECT_EQ(CardOf(list, mail)->property("profileName").toString().toStdString(), "Mail - Archived");
    // An archived profile is offered the delete alone.
    confirm(mail, "Mail - Archived", false);
    EndTop(Status::Cancelled);

    // A second profile of the name archived: the next free name.
    ASSERT_EQ(engine.ProfileManager()->RenameProfile(other->GetProfileUID(), u"Mail"), 0);
    press(confirm(other, "Mail", true), true, "Archiving profile, please wait ...");
    EXPECT_EQ(Stored(),
              (std::vector<std::string> {"Gone 0", "Imported 0", "Mail - Archived 2", "Mail - Archived (1) 2"}));

    press(confirm(gone, "Gone", true), false, "Deleting profile, please wait ...");
    EXPECT_EQ(Stored(), (std::vector<std::string> {"Imported 0", "Mail - Archived 2", "Mail - Archived (1) 2"}));
    EXPECT_EQ(MarkedForDeletion(), std::vector<std::string> {"Gone"});
    EXPECT_EQ(engine.ProfileManager()->GetProfile(gone->GetProfileUID()), nullptr);
    EXPECT_TRUE(Until([&] { return CardOf(list, gone) == nullptr; })) << "its card goes";
    // Once nothing holds the profile any more, its row and its data go.
    const fs::path goneData = DVPlatform::ToHostPath(gone->GetDataDirectory());
    made.erase(std::find(made.begin(), made.end(), gone));
    gone.reset();
    EXPECT_TRUE(Until([&] { return MarkedForDeletion().empty(); }));
    EXPECT_FALSE(fs::exists(goneData));
    list->handleDelete(Agent(), "no-such-profile");
    EXPECT_TRUE(Windows().empty());
}

TEST_F(EngineCommands, MultipleDeleteTextsAndItsStopAtAFailingSecond)
{
    // The list sees the engine's profiles through a profile manager whose removal of B fails.
    auto agents = std::make_shared<AgentDoubles::AgentManager>();
    VelmoorTest::EngineOptions options;
    options.publishAs = [agents](const std::shared_ptr<VMRStandaloneAgentManager>&) { return agents; };
    Start(options);
    auto a = Make(u"A");
    auto b = Make(u"B");
    auto c = Make(u"C");
    ASSERT_TRUE(a && b && c);
    auto removals = std::make_shared<FailingRemovals>(engine.ProfileManager());
    removals->failing = b->GetProfileUID();
    auto agent = std::make_shared<AgentDoubles::Agent>(engine.Agent()->GetUID());
    agent->profiles = removals;
    agents->agents[engine.Agent()->GetUID()] = agent;
    agents->localAgentUID = engine.Agent()->GetUID();
    auto list = Open();
    ASSERT_EQ(list->ProfileItems()->GetCount(), 3);

    list->handleDeleteMultiple({CardOf(list, b)});
    auto one = Windows().back();
    EXPECT_EQ(Utf8Text(one->GetTitle()), "Deleting profile : B");
    EXPECT_EQ(TextOf(TopOf<SingleMessageViewModel>(one).get(), "desc"),
              "Deleting the profile will not delete (*.vlm) profile data, are you sure you want to delete your profile ?");
    EXPECT_EQ(TextOf(TopOf<SingleMessageViewModel>(one).get(), "auxButtonTitle"), "");
    EXPECT_EQ(TopOf<SingleMessageViewModel>(one)->property("actionDelay").toInt(), 5);
    one.reset();
    EndTop(Status::Cancelled);

    list->handleDeleteMultiple({CardOf(list, a), CardOf(list, b), CardOf(list, c)});
    auto three = Windows().back();
    EXPECT_EQ(Utf8Text(three->GetTitle()), "Deleting profiles : A + others");
    EXPECT_EQ(TextOf(TopOf<SingleMessageViewModel>(three).get(), "desc"),
              "Deleting a profile will not delete (*.vlm) profile data, are you sure you want to delete selected "
              "profiles ?");
    auto ended = std::make_shared<std::atomic<int>>(-1);
    three->OnWorkflowEnded([ended](Status status) { *ended = static_cast<int>(status); });
    TopOf<SingleMessageViewModel>(three)->handleActionClicked();
    three.reset();
    EXPECT_TRUE(Until([&] { return Windows().empty(); }));
    EXPECT_TRUE(Until([&] { return ended->load() == static_cast<int>(Status::Failed); })) << ended->load();
    EXPECT_EQ(removals->Removals(), (std::vector<std::string> {a->GetProfileUID(), b->GetProfileUID()}))
        << "the removal stops at the failing second";
    EXPECT_EQ(Stored(), (std::vector<std::string> {"B 0", "C 0"})) << "A, removed before the failure, stays removed";
    EXPECT_EQ(MarkedForDeletion(), std::vector<std::string> {"A"});
    EXPECT_NE(engine.ProfileManager()->GetProfile(c->GetProfileUID()), nullptr);
}

// View Data: the stores one opening opens are closed exactly once, by Back or when the finder goes
// during the opening; the open count of the profile shows it.
TEST_F(EngineCommands, ViewDataClosesWhatItOpenedOnEveryPath)
{
    Start();
    auto profile = std::dynamic_pointer_cast<VMRProfileBase>(Make(u"Mail"));
    ASSERT_TRUE(profile);
    DraveneCommon::ProfilePurgeQueue().Post([] {}, true);
    ASSERT_TRUE(Until([&] { return OpenCountPeek::Of(*profile) == 0; })) << OpenCountPeek::Of(*profile);

    // Back after the opening: the finder's rows came, the stores close once.
    std::shared_ptr<DatabaseFinderViewModel> shown;
    std::atomic<int> backs {0};
    OpenProfileData(profile, [&](const std::shared_ptr<DatabaseFinderViewModel>& finder) { shown = finder; },
                    [&] { ++backs; });
    ASSERT_TRUE(shown);
    ASSERT_TRUE(Until([&] { return OpenCountPeek::Of(*profile) == 1; }));
    int stores = 0;
    ASSERT_TRUE(Until([&] {
        stores = 0;
        shown->ForEachStore([&](::StoreInfo*) { ++stores; });
        return stores > 0;
    })) << "the finder shows the profile's data";
    shown->handleBackClicked();
    EXPECT_EQ(backs.load(), 1);
    EXPECT_TRUE(Until([&] { return OpenCountPeek::Of(*profile) == 0; })) << "Back closes the stores";
    shown.reset();
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(OpenCountPeek::Of(*profile), 0) << "closed once, not again when the finder goes";

    // The finder gone while the stores were still opening: the worker closes them and adds nothing.
    std::weak_ptr<DatabaseFinderViewModel> left;
    {
        auto& opening = OpenCountPeek::OpeningOf(*profile);
        HeldOnOtherThread held([&opening] { opening.lock(); }, [&opening] { opening.unlock(); });
        left = OpenProfileData(profile, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Drain();
        EXPECT_TRUE(left.expired()) << "nothing holds the finder once its window went";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Until([&] { return OpenCountPeek::Of(*profile) == 0; })) << OpenCountPeek::Of(*profile);
    EXPECT_TRUE(left.expired());

    // The card's own command: with no finder page to show it in, the opening is closed again.
    auto list = Open();
    list->handleProfileDoubleClicked(Agent(), Uid(profile));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Until([&] { return OpenCountPeek::Of(*profile) == 0; })) << OpenCountPeek::Of(*profile);
}

// An opened archive is scanned for items added since, and re-indexed only when it found some.
TEST_F(EngineCommands, ViewDataOfAnOpenedArchiveReindexesOnlyForNewItems)
{
    // The archive folder after a first run of three messages and after a second that added two,
    // written by an engine of its own (another computer writing to the archive).
    {
        VelmoorTest::ScopedConfigHome otherHome;
        VelmoorTest::EngineStart writer(temp.Path() / "writer");
        ASSERT_EQ(writer.Start(), 0);
        ProfilePtr profile;
        ASSERT_EQ(writer.ProfileManager()->SetupProfile(
                      VelmoorTest::MBOXProfileSetup(temp.Path() / "mail", temp.Path() / "plain"), nullptr, nullptr,
                      nullptr, true, profile),
                  0);
        auto base = std::dynamic_pointer_cast<VMRProfileBase>(profile);
        ASSERT_TRUE(base);
        uint64_t purged = 0;
        ASSERT_EQ(profile->SyncWithSource(true), 0);
        ASSERT_EQ(base->DoPurge(purged), 0);
        const fs::path archive = ArchiveFolderIn(temp.Path() / "plain" / "backup");
        ASSERT_FALSE(archive.empty());
        fs::copy(archive, temp.Path() / "first", fs::copy_options::recursive);
        WriteMbox(temp.Path() / "mail" / "Inbox.mbox", 5);
        ASSERT_EQ(profile->SyncWithSource(true), 0);
        ASSERT_EQ(base->DoPurge(purged), 0);
        fs::copy(archive, temp.Path() / "second", fs::copy_options::recursive);
        base.reset();
        profile.reset();
        writer.Stop();
    }
    const fs::path found = temp.Path() / "found" / "10000000-0000-4000-8000-000000000001";
    fs::create_directories(found.parent_path());
    fs::copy(temp.Path() / "first", found, fs::copy_options::recursive);
    Start();
    {
        auto workflow = OpenArchiveWorkflow::Make();
        std::atomic<int> ended {-1};
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([&ended](Status status) { ended = static_cast<int>(status); });
        auto page = workflow->GetPage();
        page->scanArchivesInLocalFolder(QUrl::fromLocalFile(QString::fromStdString((temp.Path() / "found").string())));
        ASSERT_TRUE(Until([&] { return !page->IsLoading(); }));
        ASSERT_EQ(page->GetArchiveLocations().size(), 1u);
        page->handleContinue();
        ASSERT_TRUE(Until([&] { return ended.load() >= 0; }));
        ASSERT_EQ(ended.load(), static_cast<int>(Status::Completed));
    }
    auto profile = std::dynamic_pointer_cast<VMRProfileBase>(engine.ProfileManager()->GetProfileByName(u"Orvane Data Import"));
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->GetProfileType(), ProfileKindArchive);
    made.push_back(profile);
    ASSERT_TRUE(Until([&] { return CountLines(LogOf(profile), kBanner) == 1; }));
    ASSERT_TRUE(Until([&] { return profile->GetStatus() == ProfileReady; }));
    ASSERT_TRUE(Until([&] { return OpenCountPeek::Of(*profile) == 0; })) << OpenCountPeek::Of(*profile);

    // Opens the data, waits for the finder's rows, goes back; the number of re-indexes after.
    auto view = [&] {
        std::shared_ptr<DatabaseFinderViewModel> shown;
        OpenProfileData(profile, [&](const std::shared_ptr<DatabaseFinderViewModel>& finder) { shown = finder; },
                        nullptr);
        EXPECT_TRUE(Until([&] {
            int stores = 0;
            shown->ForEachStore([&](::StoreInfo*) { ++stores; });
            return stores > 0;
        }));
        EXPECT_TRUE(Until([&] { return profile->GetStatus() == ProfileReady; }));
        shown->handleBackClicked();
        shown.reset();
        EXPECT_TRUE(Until([&] { return OpenCountPeek::Of(*profile) == 0; })) << OpenCountPeek::Of(*profile);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return CountLines(LogOf(profile), kBanner);
    };
    // An unforced scan runs once a day: each view here comes a day after the last scan.
    auto dayLater = [&] {
        std::string refusals;
        EXPECT_GE(UpdateEveryDatabase(temp.Path() / "data",
                                      "UPDATE `ArchiveCollectionStore.Config` SET `Value` = '0' "
                                      "WHERE `Param` = 'LastScanNewItemsTime';",
                                      &refusals),
                  1)
            << refusals;
    };
    dayLater();
    EXPECT_EQ(view(), 1) << "nothing new: no re-index";
    fs::remove_all(found);
    fs::copy(temp.Path() / "second", found, fs::copy_options::recursive);
    dayLater();
    EXPECT_EQ(view(), 2) << "the new items are indexed once";
    EXPECT_EQ(view(), 2) << "scanned less than a day ago: no scan";
    dayLater();
    EXPECT_EQ(view(), 2) << "nothing new since";
}

TEST_F(EngineCommands, LogWindowAndSettingsOverARealProfile)
{
    Start();
    auto mail = Make(u"Mail");
    auto work = Make(u"Work");
    ASSERT_TRUE(mail && work);
    auto list = Open();

    list->handleLogClicked(Agent(), Uid(mail));
    ASSERT_EQ(Windows().size(), 1u);
    auto window = Windows().back();
    EXPECT_EQ(Utf8Text(window->GetTitle()), "Velmoor Profile Log - Mail");
    EXPECT_EQ(TopViewOf(window), "qrc:/LogView.qml");
    auto log = TopOf<LogViewModel>(window);
    ASSERT_TRUE(log);
    EXPECT_GT(log->GetLineModel()->rowCount(), 0) << "the profile's log with its first backup";
    auto* buttons = qobject_cast<ItemObjectList*>(window->GetRibbonButtons());
    ASSERT_EQ(buttons->GetCount(), 1);
    EXPECT_EQ(TextOf(buttons->getObjectAtIndex(0), "text"), "Clear Log");
    QMetaObject::invokeMethod(buttons->getObjectAtIndex(0), "handleClicked");
    EXPECT_TRUE(Until([&] { return fs::file_size(LogOf(mail)) == 0 && log->GetLineModel()->rowCount() == 0; }))
        << fs::file_size(LogOf(mail));
    log.reset();
    window.reset();
    EndTop(Status::Cancelled);

    // Settings: the window's Done commits the changes; a completed window makes every card read again.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const auto& profile : {mail, work})
        spies.push_back(std::make_unique<QSignalSpy>(CardOf(list, profile), SIGNAL(profileInfoChanged())));
    list->handleSettingsClicked(Agent(), Uid(mail));
    window = Windows().back();
    EXPECT_EQ(Utf8Text(window->GetTitle()), "Backup Profile Settings");
    EXPECT_EQ(TopViewOf(window), "qrc:/ProfileSettingsView.qml");
    auto settings = TopOf<ProfileSettingsViewModel>(window);
    ASSERT_TRUE(settings);
    QMetaObject::invokeMethod(settings.get(), "handleNameChange", Q_ARG(QString, QStringLiteral("Mail Renamed")));
    settings->doneHandler();
    settings.reset();
    window.reset();
    EXPECT_TRUE(Until([&] { return Windows().empty(); }));
    EXPECT_TRUE(Until([&] { return spies[0]->count() >= 1 && spies[1]->count() >= 1; }))
        << spies[0]->count() << " " << spies[1]->count();
    EXPECT_EQ(DraveneStringUtilities::UTF16ToUTF8(mail->GetProfileName()), "Mail Renamed");
    EXPECT_EQ(Stored(), (std::vector<std::string> {"Mail Renamed 0", "Work 0"}));
}

// The commands that open a window of their own: one window each on the main window's stack, found
// for a real profile only; Back and "Agents" are the owner's to handle.
TEST_F(EngineCommands, WindowCommandsOpenTheirWorkflows)
{
    Start();
    auto mail = Make(u"Mail");
    ASSERT_TRUE(mail);
    auto list = Open();
    struct Case {
        const char* name;
        std::function<void()> command;
        std::string title;
    };
    const Case cases[] = {
        {"Export Data", [&] { list->handleRetrieve(Agent(), Uid(mail)); }, "Export Backup"},
        {"Resolve Uncached", [&] { list->handleResolveUncached(Agent(), Uid(mail)); }, "Resolve Uncached Warning"},
        {"Open Archive", [&] { list->handleOpenArchive(); }, "Open VMR Archive"},
        {"New Backup", [&] { list->handleAddBackup(); }, "Add New Backup"},
        {"Import Data", [&] { list->handleImportData(); }, "Import Data"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        one.command();
        ASSERT_TRUE(Until([&] { return Windows().size() == 1; }));
        std::string title;
        EXPECT_TRUE(Until([&] { return (title = Utf8Text(Windows().back()->GetTitle())) == one.title; })) << title;
        EndTop(Status::Cancelled);
    }
    // A profile that is not found opens nothing.
    list->handleRetrieve(Agent(), "no-such-profile");
    list->handleResolveUncached("no-such-agent", Uid(mail));
    Drain();
    EXPECT_TRUE(Windows().empty());
    int backs = 0;
    list->handleBackClicked();
    list->SetBackHandler([&] { ++backs; });
    list->handleBackClicked();
    list->handleOpenAgents();
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(Windows().empty());
}

// A protected profile: its store key exported, locked on a computer whose key chain lacks the
// key, and unlocked again by the exported file or the private key.
class ProtectedProfile : public EngineCommands {
protected:
    void SetUp() override
    {
        EngineCommands::SetUp();
        ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
        for (size_t at = 0; at < storeKey.size(); ++at)
            storeKey[at] = static_cast<uint8_t>(11 * at + 5);
        Start();
        Secure();
        profile = Make(u"Vault", ProfileKindBackup, true);
        ASSERT_TRUE(profile);
        storeUID = "7c9e6679-7425-40de-944b-000000000000";
    }
    void TearDown() override
    {
        profile.reset();
        EngineCommands::TearDown();
    }
    // The key and key text the profile holds for its backup store.
    bool HeldKey(std::vector<uint8_t>& key, std::string& text)
    {
        std::shared_ptr<std::vector<uint8_t>> held;
        if (profile->GetStoreEncryption(storeUID, held, text) != 0 || !held)
            return false;
        key = *held;
        return true;
    }
    // The message window's text once it shows; "Ok" ends it.
    std::string ResultText()
    {
        if (!Until([&] { return !Windows().empty(); }))
            return {};
        auto window = Windows().back();
        EXPECT_EQ(Utf8Text(window->GetTitle()), "Export Profile Key");
        auto message = TopOf<SingleMessageViewModel>(window);
        std::string text = TextOf(message.get(), "desc");
        if (message) {
            EXPECT_TRUE(Until([&] { return TextOf(message.get(), "actionTitle") == "Ok"; }));
            message->handleActionClicked();
        }
        message.reset();
        window.reset();
        EXPECT_TRUE(Until([&] { return Windows().empty(); }));
        return text;
    }
    // The store key gone from the key chain, and the engine started again: the store is locked.
    void Lock()
    {
        std::shared_ptr<std::vector<uint8_t>> none;
        ASSERT_EQ(engine.Security()->SetSecureValue(StoreKeySecureValueName(storeUID), none), 0);
        made.clear();
        profile.reset();
        Drain();
        engine.Stop();
        VelmoorTest::EngineOptions options;
        options.password = kPassword;
        Start(options);
        profile = engine.ProfileManager()->GetProfile("3f2504e0-4f89-41d3-9a0c-000000000000");
        ASSERT_TRUE(profile);
        made.push_back(profile);
        std::vector<uint8_t> key;
        std::string text;
        ASSERT_FALSE(HeldKey(key, text)) << "the store is locked";
    }
    QUrl Url(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

    ProfilePtr profile;
    std::string storeUID;
};

TEST_F(ProtectedProfile, ExportKeyWritesTheHeldKeyOwnerOnlyAndItUnlocksAgain)
{
    std::vector<uint8_t> key;
    std::string text;
    ASSERT_TRUE(HeldKey(key, text));
    EXPECT_EQ(key, storeKey);
    auto list = Open();
    const fs::path target = temp.Path() / "profile.key";
    std::ofstream(target) << std::string(20000, 'x') << "\n";
    ::chmod(target.c_str(), 0644);
    list->handleExportKey(Agent(), Uid(profile), Url(target));
    EXPECT_EQ(ResultText().rfind("The profile key was saved to \"" + target.string() + "\".", 0), 0u);

    const std::string bytes = ReadAll(target);
    const size_t newline = bytes.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(bytes.find('\n', newline + 1), std::string::npos) << "exactly two lines, no final line break";
    auto decode = [](const std::string& line) {
        std::vector<uint8_t> out;
        DraveneStringUtilities::Base64Decode(std::vector<char>(line.begin(), line.end()), out);
        return std::string(out.begin(), out.end());
    };
    EXPECT_EQ(decode(bytes.substr(0, newline)), std::string(key.begin(), key.end()));
    EXPECT_EQ(decode(bytes.substr(newline + 1)), text);
    EXPECT_EQ(bytes, ProfileKeyFileText(key, text)) << "nothing of the longer file is left";
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::ofstream(temp.Path() / "pub.pem") << decode(bytes.substr(newline + 1));
    EXPECT_EQ(std::system(("openssl pkey -pubin -noout -in '" + (temp.Path() / "pub.pem").string() + "' 2>/dev/null")
                              .c_str()),
              0);

    // A folder that cannot be written: the error, and the old file left.
    const fs::path readOnly = temp.Path() / "readonly";
    fs::create_directories(readOnly);
    std::ofstream(readOnly / "profile.key") << "old key";
    ::chmod(readOnly.c_str(), 0555);
    if (::access(readOnly.c_str(), W_OK) != 0) {
        list->handleExportKey(Agent(), Uid(profile), Url(readOnly / "profile.key"));
        const std::string refused = ResultText();
        EXPECT_EQ(refused.rfind("The profile key could not be saved to \"" + (readOnly / "profile.key").string() + "\": ", 0),
                  0u)
            << refused;
        EXPECT_EQ(ReadAll(readOnly / "profile.key"), "old key");
    }
    ::chmod(readOnly.c_str(), 0755);
    list.reset();
    Drain();

    // Locked, the store has no key to export; the written file unlocks it again.
    Lock();
    list = Open();
    const fs::path other = temp.Path() / "other.key";
    std::ofstream(other) << "kept";
    list->handleExportKey(Agent(), Uid(profile), Url(other));
    EXPECT_EQ(ResultText(), "The profile key is not available: the profile is locked or not open. Nothing was saved.");
    EXPECT_EQ(ReadAll(other), "kept");
    const int reindexes = CountLines(LogOf(profile), kBanner);
    auto stores = profile->GetStores(StoreRoleBackup);
    ASSERT_FALSE(stores.empty());
    EXPECT_TRUE(ApplyProfileKeyFile(profile, stores.front(), DVPlatform::FromHostPath(target.string())));
    ASSERT_TRUE(HeldKey(key, text));
    EXPECT_EQ(key, storeKey);
    EXPECT_TRUE(Until([&] { return CountLines(LogOf(profile), kBanner) > reindexes; })) << "a re-index follows";
    EXPECT_TRUE(Idle(profile));
}

TEST_F(ProtectedProfile, TheKeyPromptReportsAWrongFileAndUnlocksWithTheRightOnes)
{
    Lock();
    const fs::path good = temp.Path() / "good.key";
    std::ofstream(good, std::ios::binary) << ProfileKeyFileText(storeKey, publicPEM);
    const fs::path wrong = temp.Path() / "wrong.key";
    std::ofstream(wrong, std::ios::binary) << ProfileKeyFileText(std::vector<uint8_t>(32, 9), publicPEM);
    const fs::path pem = temp.Path() / "private.pem";
    std::ofstream(pem, std::ios::binary) << privatePEM;
    auto list = Open();

    struct Case {
        const char* name;
        fs::path file;
        bool recovery;
    };
    for (const Case& one : {Case {"two-line file", good, false}, Case {"private key", pem, true}}) {
        SCOPED_TRACE(one.name);
        if (std::string(one.name) == "private key")
            Lock();
        list->handleUnlock(Agent(), Uid(profile));
        ASSERT_EQ(Windows().size(), 1u);
        auto window = Windows().back();
        EXPECT_EQ(Utf8Text(window->GetTitle()), "Unlock Profile");
        auto dialog = TopOf<DVFileDialogWrapperModel>(window);
        ASSERT_TRUE(dialog);
        auto* prompt = dialog->GetBaseViewModel();
        EXPECT_EQ(TextOf(prompt, "desc"), "Please provide the profile key to unlock the profile.");
        EXPECT_EQ(TextOf(prompt, "actionTitle"), "Browse");
        EXPECT_EQ(TextOf(prompt, "auxButtonTitle"), "Use Recovery Key");

        QMetaObject::invokeMethod(prompt, "handleActionClicked");
        EXPECT_EQ(TextOf(dialog.get(), "title"), "Open Profile Key");
        dialog->handleAccepted(Url(wrong));
        EXPECT_TRUE(Until([&] { return TopViewOf(window) == "qrc:/SingleMessageView.qml"; }));
        auto error = TopOf<SingleMessageViewModel>(window);
        ASSERT_TRUE(error);
        EXPECT_EQ(TextOf(error.get(), "desc"), "Unable to unlock profile with the provided key.");
        EXPECT_EQ(TextOf(error.get(), "actionTitle"), "Ok");
        error->handleActionClicked();
        error.reset();
        EXPECT_EQ(TopViewOf(window), "qrc:/DVFileDialogWrapper.qml") << "Ok returns to the prompt";
        std::vector<uint8_t> key;
        std::string text;
        EXPECT_FALSE(HeldKey(key, text));

        const int reindexes = CountLines(LogOf(profile), kBanner);
        QMetaObject::invokeMethod(prompt, one.recovery ? "handleAuxClicked" : "handleActionClicked");
        EXPECT_EQ(TextOf(dialog.get(), "title"), one.recovery ? "Open Recovery Key" : "Open Profile Key");
        dialog->handleAccepted(Url(one.file));
        dialog.reset();
        window.reset();
        EXPECT_TRUE(Until([&] { return Windows().empty(); }));
        ASSERT_TRUE(HeldKey(key, text)) << "the store key is held";
        EXPECT_EQ(key, storeKey);
        EXPECT_TRUE(Until([&] { return CountLines(LogOf(profile), kBanner) > reindexes; })) << "a re-index follows";
        EXPECT_TRUE(Idle(profile));
        if (std::string(one.name) == "two-line file") {
            list.reset();
            Drain();
            list = Open();
        }
    }
}

// Without security the unlock asks for the set-up first; a cancelled set-up ends quietly, a
// completed one comes back to the key prompt, unless the list has gone meanwhile.
TEST_F(EngineCommands, UnlockWithoutSecuritySetsUpFirst)
{
    Start();
    auto mail = Make(u"Mail");
    ASSERT_TRUE(mail);
    ASSERT_FALSE(engine.Security()->IsSecured());
    auto list = Open();
    enum Way { Cancelled, ListGone, Completed };
    for (Way way : {Cancelled, ListGone, Completed}) {
        SCOPED_TRACE(way);
        if (!list)
            list = Open();
        // The engine's security is set up by the first completed set-up: the last way starts
        // again from an application without security, on a key chain of its own.
        std::shared_ptr<AppSecurityManager> fresh;
        if (way == Completed) {
            fresh = std::make_shared<AppSecurityManager>(
                DraveneStringUtilities::UTF8ToWide((temp.Path() / "OtherKeyChain").string()));
            SetAppSecurityManager(fresh);
        }
        list->handleUnlock(Agent(), Uid(mail));
        ASSERT_EQ(Windows().size(), 1u);
        auto window = Windows().back();
        EXPECT_EQ(Utf8Text(window->GetTitle()), "Unlock Profile");
        auto message = TopOf<SingleMessageViewModel>(window);
        ASSERT_TRUE(message);
        EXPECT_EQ(TextOf(message.get(), "desc"),
                  "You have chosen to unlock an encrypted profile so you must setup App Level Security before "
                  "proceeding. This action is required only once.");
        EXPECT_EQ(TextOf(message.get(), "actionTitle"), "Continue");
        message->handleActionClicked();
        auto setup = TopOf<DVWorkflowViewModel>(window);
        ASSERT_TRUE(setup) << "the security set-up runs inside the unlock window";
        EXPECT_FALSE(setup->GetShowRibbon());
        if (way == ListGone) {
            list.reset();
            Drain();
        }
        if (way != Cancelled)
            Secure(fresh ? fresh : engine.Security());
        setup->EndWorkflow(way == Cancelled ? Status::Cancelled : Status::Completed);
        setup.reset();
        message.reset();
        window.reset();
        if (way != Completed) {
            EXPECT_TRUE(Until([&] { return Windows().empty(); }));
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Drain();
            EXPECT_TRUE(Windows().empty()) << "no restart";
            continue;
        }
        EXPECT_TRUE(Until([&] {
            auto now = Windows();
            return now.size() == 1 && TopViewOf(now.back()) == "qrc:/DVFileDialogWrapper.qml";
        })) << "the key prompt follows the set-up";
        EndTop(Status::Cancelled);
        SetAppSecurityManager(engine.Security());
    }
}

// "Copy to USB" of a snapshot agent the USB manager registered for a real profile: the copy runs on
// a worker, and the snapshot lands on the drive.
TEST_F(EngineCommands, UsbCopyOfARegisteredAgentRunsOnAWorker)
{
    Start();
    auto profile = std::dynamic_pointer_cast<VMRProfileBase>(Make(u"Mail"));
    ASSERT_TRUE(profile);
    const fs::path root = temp.Path() / "drive";
    fs::create_directories(root);
    USBTest::FolderWatcher watcher;
    watcher.Attach("\\drive", root);
    auto usb = std::make_shared<AutoSnapshotUSBManager>(engine.AgentManager()->GetDatabase(), &watcher);
    SetAutoSnapshotUSBManager(usb);
    const std::string configuration = usb->GetConfigurationUID("\\drive");
    ASSERT_EQ(usb->AddProfileConfiguration({"Stick", configuration, false, engine.Agent()->GetUID(),
                                            profile->GetProfileUID()}),
              0);
    ASSERT_EQ(usb->GetSnapshotAgents().size(), 1u);
    auto agent = usb->GetSnapshotAgents().front();
    auto list = Open();
    const auto filesBelow = [](const fs::path& folder) {
        size_t files = 0;
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                files += entry.is_regular_file() ? 1 : 0;
        return files;
    };
    {
        // The profile's operations held elsewhere: the copy waits for them on its worker while the
        // command has long returned.
        HeldOnOtherThread held([&] { profile->LockOperations(false); }, [&] { profile->UnlockOperations(); });
        list->handleUSBCopy(QString::fromStdString(agent->GetSnapshotAgentId()));
        EXPECT_TRUE(Until([&] { return agent->IsRunning(); }));
        // The run may already have made its (empty) destination folder; nothing is written into it
        // while the operations are held.
        const fs::path destination = root / "__VelmoorProfile__" / "Mail.vla" / profile->GetProfileUID();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(filesBelow(destination), 0u);
    }
    EXPECT_TRUE(Until([&] { return !agent->IsRunning(); }));
    EXPECT_EQ(agent->GetStatus(), 0);
    EXPECT_GT(filesBelow(root / "__VelmoorProfile__" / "Mail.vla"), 0u) << "the snapshot is on the drive";

    // An agent the manager does not know: nothing at all.
    list->handleUSBCopy("no-such-agent");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Windows().empty());
    list.reset();
    Drain();
    SetAutoSnapshotUSBManager(nullptr);
    usb->Clear();
}

}  // namespace ProfileCommandsOverEngine
