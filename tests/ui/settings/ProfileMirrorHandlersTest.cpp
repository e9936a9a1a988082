// The "Storage Locations:" section of the settings window over a real MBOX profile of the engine:
// a new mirror on a local folder is the same location the replication page makes, it gets a full
// copy when saved, and the replication page's edits and relocation come back into the entry.
#include "ui/settings/ProfileSettingsViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "cloud/OAuthProviderHosts.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "cloud/googledrive/GoogleDrive.h"
#include "streams/fs/PathTraits.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/support/HttpsStandIn.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "platform/HostPath.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "tests/ui/workflows/SecurityWorkflowTestSupport.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ReplicationSettingsViewModel.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace ProfileMirrorTests {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using VelmoorUiTest::UiTest;
using VelmoorTest::FTPStandIn;

// Fixture that gives each test a private engine, data folder and MBOX profile with one finished
// backup, so a test starts from a settings window whose list holds a single store. Tests drive the
// view models through their handlers, then compare the model's list, the profile's stores and the
// files on disk.
class Mirrors : public UiTest {
protected:
    // The steps depend on each other: the engine must run before its profile manager is used, the
    // mailbox must exist before the profile is set up on it, and the sync needs the profile.
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_EQ(engine.Start(), 0);
        fs::create_directories(temp / "mail");
        // Three messages, m0 to m2, each with its own Message-ID. Each one ends with a blank line,
        // so a message appended later starts with a proper "From " separator of its own.
        std::ofstream out(temp / "mail" / "Inbox.mbox", std::ios::binary);
        for (int n = 0; n < 3; ++n)
            out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nSubject: m" << n
                << "\nMessage-ID: <m" << n << "@example.org>\nDate: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody.\n\n";
        // Closing flushes the text to disk before the engine reads the mailbox.
        out.close();
        VMRAppCommon::ProfilePtr made;
        ASSERT_EQ(engine.ProfileManager()->SetupProfile(VelmoorTest::MBOXProfileSetup(temp / "mail", temp / "stores"),
                                                        nullptr, nullptr, nullptr, true, made),
                  0);
        // The manager hands back the general profile pointer; the tests need the engine class for
        // syncing, purging and reading stores and their locations.
        profile = std::dynamic_pointer_cast<VMRProfileBase>(made);
        ASSERT_TRUE(profile);
        // Gives the profile real archives up front. A mirror saved later has something to copy,
        // and the relocation test finds an archive folder on disk.
        ASSERT_EQ(profile->SyncWithSource(true), 0);
        uint64_t purged = 0;
        ASSERT_EQ(profile->DoPurge(purged), 0);
    }
    // Pending UI work is run first because it may still use the profile, then the fixture's
    // reference to the profile is dropped while the engine is still running, and the engine stops
    // after that.
    void TearDown() override
    {
        Drain();
        profile.reset();
        engine.Stop();
        UiTest::TearDown();
    }
    // Draining before the return lets the window finish loading, so callers can check the store
    // list and the offered spaces straight away.
    std::shared_ptr<ProfileSettingsViewModel> Open()
    {
        auto model = MakeViewModel<ProfileSettingsViewModel>(false, engine.Agent(), profile);
        Drain();
        return model;
    }
    // Names the QML view the popup currently shows. The tests use it to tell progress, message and
    // replication page apart, and to see that a popup has closed.
    static std::string View(ProfileSettingsViewModel& model)
    {
        return model.GetPopupModel()->property("popupView").toString().toStdString();
    }
    static QUrl Url(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

    // Declaration order matters from here on: the temporary folder comes before the path read from
    // it, and that path before the engine whose data folder lies under it. Members are destroyed
    // in reverse, so the folder outlives the engine.
    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::TempDir tempDir;
    fs::path temp = tempDir.Path();
    VelmoorTest::EngineStart engine {temp / "data"};
    std::shared_ptr<VMRProfileBase> profile;
};

TEST_F(Mirrors, ANewLocalMirrorIsTheReplicationPagesLocationAndGetsTheBackup)
{
    fs::create_directories(temp / "mirror");
    auto model = Open();
    QSignalSpy changed(model.get(), &ProfileSettingsViewModel::profileLocationChanged);
    // The local disk: the plain folder dialog.
    QSignalSpy asked(model.get(), &ProfileSettingsViewModel::selectLocationFolder);
    // The handler takes a row number, so the local disk is looked up by its UID instead of
    // assuming a position. The value stays at -1 when no row matches, which the check after the
    // loop turns into a clear failure.
    qint64 localRow = -1;
    for (qint64 i = 0; i < model->AvailableSpaces().GetCount(); ++i) {
        // A row that is not a space item, or that has no space behind it, is skipped and not
        // dereferenced.
        auto* item = qobject_cast<SpaceInfoItem*>(model->AvailableSpaces().getObjectAtIndex(i));
        if (item && item->GetSpace() && item->GetSpace()->GetUID() == "com.orvane.space.localdisk")
            localRow = i;
    }
    ASSERT_GE(localRow, 0);
    model->handleSpaceAddition(localRow);
    ASSERT_EQ(asked.count(), 1);
    // The signal's first argument names the space to browse. For the local disk it is empty, while
    // the FTP and cloud tests below expect their space's UID here.
    EXPECT_EQ(asked.at(0).at(0).toString(), QString());

    model->handleLocalFolderSelection(Url(temp / "mirror"));
    // Checked without draining: the progress view has to be up by the time the handler returns,
    // while the location itself is made in the background.
    EXPECT_EQ(View(*model), "qrc:/ProgressView.qml");
    // Nothing would watch a cancel: none is offered.
    if (auto* progress = model->GetPopupModel()->GetPopupViewModel())
        EXPECT_FALSE(progress->property("canCancel").toBool());
    // One store from the fixture plus the new mirror makes two. The entry arrives asynchronously,
    // hence the wait.
    ASSERT_TRUE(Until([&] { return model->BackupStores().size() == 2; }));
    Drain();
    EXPECT_EQ(View(*model), "");
    EXPECT_GE(changed.count(), 2);
    const auto& added = model->BackupStores()[1];
    EXPECT_EQ(added.storeUID, "");
    // State 0 is an entry without pending replication edits. The later tests see 1 after an edited
    // page is accepted and 2 after a relocation.
    EXPECT_EQ(added.state, 0);
    ASSERT_EQ(added.locations.size(), 1u);
    auto location = std::dynamic_pointer_cast<SpaceStorageLocation>(added.locations[0]);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->GetSpaceUID(), "com.orvane.space.localdisk");
    // With this flag the location's "relative" path already holds the complete path, so it must
    // not be joined to the space's own folder.
    EXPECT_EQ(location->flags, kLocationPathIsFull);
    // The archives go into a new subfolder of the picked folder, so it is the parent that equals
    // the user's choice.
    EXPECT_EQ(fs::path(DVPlatform::ToHostPath(location->GetRelativePath())).parent_path(), temp / "mirror");
    const std::string name = fs::path(DVPlatform::ToHostPath(location->GetRelativePath())).filename().string();
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The folder name is the default prefix, a dash and a further part that is not checked.
    EXPECT_EQ(name.rfind(DraveneStringUtilities::UTF16ToUTF8(model->DefaultNamePrefix()) + "-", 0), 0u) << name;

    // The same folder picked on the replication page gives the same kind of location.
    auto page = MakeViewModel<ReplicationSettingsViewModel>("", model->DefaultNamePrefix(),
                                                            std::vector<ReplicationSettingsViewModel::LocationPtr>{}, false);
    // The page starts with no locations and outside relocate mode, so the pick must produce
    // exactly one. Only the parent folder is compared below, since the two locations need not
    // share a generated folder name.
    page->handleLocalFolderSelection(Url(temp / "mirror"));
    ASSERT_TRUE(Until([&] { return page->GetLocations().size() == 1; }));
    auto fromPage = std::dynamic_pointer_cast<SpaceStorageLocation>(page->GetLocations()[0]);
    EXPECT_EQ(fromPage->GetSpaceUID(), location->GetSpaceUID());
    EXPECT_EQ(fromPage->flags, location->flags);
    EXPECT_EQ(fromPage->status, location->status);
    EXPECT_EQ(fs::path(DVPlatform::ToHostPath(fromPage->GetRelativePath())).parent_path(), temp / "mirror");
    page.reset();

    // Saved: the mirror receives the backup.
    std::atomic<int> outcome {-1};
    // The callback turns the result into 1 for saved and 0 for failed. Starting from -1 lets the
    // wait tell "not finished yet" from a failed save, and the atomic allows the callback to run
    // on another thread.
    model->CommitChanges([&](bool saved) { outcome = saved ? 1 : 0; });
    ASSERT_TRUE(Until([&] { return outcome.load() >= 0; }));
    EXPECT_EQ(outcome.load(), 1);
    // The save has registered the mirror with the profile itself, beside the original store; until
    // now it existed only in the window's list.
    EXPECT_EQ(profile->GetStores(1).size(), 2u);
    size_t written = 0;
    // Only regular files count, because an empty folder tree would not show that a backup was
    // copied.
    for (const auto& entry : fs::recursive_directory_iterator(temp / "mirror"))
        written += entry.is_regular_file() ? 1 : 0;
    EXPECT_GT(written, 0u);
}

TEST_F(Mirrors, AFolderThatCannotTakeTheArchiveShowsTheMessageAndAddsNothing)
{
    auto model = Open();
    // A picked node without a path: no archive path can be made there.
    auto* node = new DVPathFolderInfoModel(model.get(), DVFileSystem::DVPath());
    model->handleCloudFolderSelection("com.orvane.space.localdisk", node);
    // The failure is reported from the background as well, so the test waits for the message view
    // to replace the progress view.
    ASSERT_TRUE(Until([&] { return View(*model) == "qrc:/SingleMessageView.qml"; }));
    auto* message = qobject_cast<SingleMessageViewModel*>(model->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("desc").toString().toStdString(), "Unable to create mirror in the selected location.");
    // Dismissing the message closes the popup, and the list still holds just the fixture's store:
    // a failed mirror leaves no half-made entry behind.
    message->handleActionClicked();
    Drain();
    EXPECT_EQ(View(*model), "");
    EXPECT_EQ(model->BackupStores().size(), 1u);
}

TEST_F(Mirrors, RemovalAndReplicationEditsComeBackIntoTheList)
{
    auto model = Open();
    ASSERT_EQ(model->BackupStores().size(), 1u);
    const std::string storeUID = model->BackupStores()[0].storeUID;
    // This copies the vector, so later reordering or adding in the entry does not change it. The
    // location objects themselves are still shared, and only their ids are compared.
    auto original = model->BackupStores()[0].locations;
    ASSERT_EQ(original.size(), 1u);

    // Normal mode: the page edits a copy; "Cancel" keeps the entry, "Done" takes the edit.
    model->OpenReplicationSettings(0, false);
    Drain();
    ASSERT_EQ(View(*model), ReplicationSettingsViewModel::kView);
    auto* page = qobject_cast<ReplicationSettingsViewModel*>(model->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetStoreUID(), storeUID);
    EXPECT_FALSE(page->IsRelocate());
    EXPECT_EQ(page->GetAvailableSpaces(), model->GetAvailableSpaces());
    fs::create_directories(temp / "second");
    page->handleLocalFolderSelection(Url(temp / "second"));
    ASSERT_TRUE(Until([&] { return page->GetLocations().size() == 2; }));
    // Row 1, the folder just added, moves up to row 0. The same two edits are made in both rounds,
    // so any difference in the outcome comes from "Cancel" or "Done" alone.
    page->handleIncreasePriority(1);
    page->handleCancel();
    Drain();
    EXPECT_EQ(View(*model), "");
    // The page held two locations when it was cancelled, yet the entry keeps its one, and state 0
    // shows that nothing is pending for the next save.
    EXPECT_EQ(model->BackupStores()[0].locations.size(), 1u);
    EXPECT_EQ(model->BackupStores()[0].state, 0);

    model->OpenReplicationSettings(0, false);
    Drain();
    // The page is fetched again after each opening; the earlier pointer belongs to a popup that
    // has been closed.
    page = qobject_cast<ReplicationSettingsViewModel*>(model->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(page);
    page->handleLocalFolderSelection(Url(temp / "second"));
    ASSERT_TRUE(Until([&] { return page->GetLocations().size() == 2; }));
    page->handleIncreasePriority(1);
    page->handleDone();
    Drain();
    EXPECT_EQ(View(*model), "");
    ASSERT_EQ(model->BackupStores()[0].locations.size(), 2u);
    EXPECT_EQ(model->BackupStores()[0].state, 1);
    // The added folder started at index 1 and was raised to 0, which pushes the original location
    // from 0 to 1. Finding its id there proves that both the addition and the new order came back.
    EXPECT_EQ(model->BackupStores()[0].locations[1]->locationId, original[0]->locationId);

    // Relocate mode: the entry is marked for relocation.
    model->OpenReplicationSettings(0, true);
    Drain();
    page = qobject_cast<ReplicationSettingsViewModel*>(model->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->IsRelocate());
    // Nothing was changed on the page this time, yet accepting it in relocate mode moves the entry
    // from state 1 to 2: the mode itself decides the mark.
    page->handleDone();
    Drain();
    EXPECT_EQ(model->BackupStores()[0].state, 2);

    // Removal keeps the others' order.
    BackupStoreEntry second;
    // A bare entry put straight into the window's list. The profile knows nothing about it, which
    // is enough here because no save follows.
    second.storeUID = "second";
    model->BackupStores().push_back(second);
    // Removing row 0 from the original store and "second" must leave "second" at row 0.
    model->handleSpaceRemoval(0);
    ASSERT_EQ(model->BackupStores().size(), 1u);
    EXPECT_EQ(model->BackupStores()[0].storeUID, "second");
    // With one entry left, row 5 is out of range; the call must be ignored and leave the list as
    // it is.
    model->handleSpaceRemoval(5);
    EXPECT_EQ(model->BackupStores().size(), 1u);
}

// The backup's archives copied to another folder and the store relocated there (relocate mode on
// the replication page, then "Save"): the next backup writes there.
TEST_F(Mirrors, ArchivesRelocatedElsewhereAreWhereTheNextBackupWrites)
{
    auto model = Open();
    ASSERT_EQ(model->BackupStores().size(), 1u);
    auto before = std::dynamic_pointer_cast<SpaceStorageLocation>(model->BackupStores()[0].locations.at(0));
    ASSERT_TRUE(before);
    // The full path on the host, needed to copy the archives by hand as a user would and to check
    // later that nothing is written there any more.
    const fs::path old = DVPlatform::ToHostPath(before->GetPath().path);
    ASSERT_TRUE(fs::is_directory(old)) << old;
    // The target does not exist yet, so the copy creates "moved" and puts the contents of the old
    // folder directly into it, without a further level.
    fs::copy(old, temp / "moved", fs::copy_options::recursive);

    model->OpenReplicationSettings(0, true);
    Drain();
    auto* page = qobject_cast<ReplicationSettingsViewModel*>(model->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(page);
    // Choosing the row to edit first makes the next picked folder replace location 0; without this
    // step a pick adds a location, as in the tests above.
    page->handleLocationEdit(0);
    page->handleLocalFolderSelection(Url(temp / "moved"));
    Drain();
    auto moved = std::dynamic_pointer_cast<SpaceStorageLocation>(page->GetLocations().at(0));
    // The location keeps its id and only points elsewhere, so the store still recognises it as the
    // same one. Status 2 marks it as moved, unlike a newly made location.
    EXPECT_EQ(moved->locationId, before->locationId);
    EXPECT_EQ(moved->status, 2);
    page->handleDone();
    Drain();
    ASSERT_EQ(model->BackupStores()[0].state, 2);

    std::atomic<int> outcome {-1};
    model->CommitChanges([&](bool saved) { outcome = saved ? 1 : 0; });
    // A save that fails may stop at a message instead of calling back. Accepting either ending
    // avoids running into the timeout, and the message text is then reported as the failure.
    ASSERT_TRUE(Until([&] { return outcome.load() >= 0 || View(*model) == "qrc:/SingleMessageView.qml"; }));
    if (auto* message = qobject_cast<SingleMessageViewModel*>(model->GetPopupModel()->GetPopupViewModel()))
        ADD_FAILURE() << message->property("desc").toString().toStdString();
    EXPECT_EQ(outcome.load(), 1);
    auto stored = profile->GetStoreLocations(model->BackupStores()[0].storeUID);
    ASSERT_EQ(stored.size(), 1u);
    // Read back from the profile, not from the window. Relocation takes the picked folder itself,
    // because the archives are already in it, whereas a new mirror gets a subfolder.
    EXPECT_EQ(fs::path(DVPlatform::ToHostPath(stored[0]->GetPath().path)), temp / "moved");

    // The next backup's new message goes to the relocated archives, not to the old ones.
    fs::remove_all(old);
    // Append mode keeps the first three messages. The new Message-ID makes this one a fourth
    // message and not a repeat.
    std::ofstream out(temp / "mail" / "Inbox.mbox", std::ios::binary | std::ios::app);
    out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nSubject: later\n"
        << "Message-ID: <later@example.org>\nDate: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody.\n\n";
    out.close();
    // Sums file sizes instead of counting files, since a new message may be added to an archive
    // file that already exists.
    auto bytesIn = [](const fs::path& folder) {
        uintmax_t total = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            total += entry.is_regular_file() ? entry.file_size() : 0;
        return total;
    };
    // Both baselines are taken after the relocation but before the sync, so the growth measured
    // below belongs to this backup.
    const uintmax_t movedBefore = bytesIn(temp / "moved");
    const uint64_t count = profile->GetTotalAssetCount();
    ASSERT_EQ(profile->SyncWithSource(true), 0);
    uint64_t purged = 0;
    ASSERT_EQ(profile->DoPurge(purged), 0);
    // Exactly one more: the three messages already backed up are read again from the mailbox but
    // must not be stored twice.
    EXPECT_EQ(profile->GetTotalAssetCount(), count + 1);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_GT(bytesIn(temp / "moved"), movedBefore) << "the new message is written to the relocated archives";
}

// A space on the FTP stand-in, beside the engine's local disk.
class FTPSpace : public ISpace {
public:
    // The space shares ownership of the drive, so paths made from it stay usable while the test
    // also holds the drive.
    explicit FTPSpace(std::shared_ptr<FTPServerDrive> drive) : drive_(std::move(drive)) {}
    int GetSenderType() override { return 0; }
    int Initialize() override { return 0; }
    int Close() override { return 0; }
    std::u16string GetName() override { return u"Office FTP"; }
    // This UID ties the steps together: the picker's signal carries it, the folder selection is
    // answered with it, and the new location must keep it.
    std::string GetUID() override { return "S-FTP"; }
    DVFileSystem::DVPath GetLocalDirLocation() override { return Remote(u"/"); }
    DVFileSystem::DVPath GetCloudLocation() override { return Remote(u"/"); }
    DVFileSystem::DVPath GetLocalLocation() override { return Remote(u"/"); }
    DVFileSystem::DVPath GetLocation() override { return Remote(u"/"); }
    int GetCloudProvider() override { return 1; }
    int GetReplicationMode() override { return ReplicationCloudOnly; }
    int GetStatus() override { return 0; }
    uint64_t GetFlags() override { return 0; }
    // The setters accept a call and change nothing, so the space stays the same for the whole
    // test.
    int SetStatus(int) override { return 0; }
    void SetName(const std::u16string&) override {}
    void SetUID(const std::string&) override {}
    // Builds a path in the FTP scheme. Each call wraps the shared drive in new path traits, so
    // different paths still reach the same server through one drive object.
    DVFileSystem::DVPath Remote(const std::u16string& path) const
    {
        return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive_), path);
    }

private:
    std::shared_ptr<FTPServerDrive> drive_;
};

// A space manager with a fixed list in place of the engine's. The test fills the list and installs
// it before opening the window, which then offers these spaces in this order.
class OfferedSpaces : public SpaceManager {
public:
    OfferedSpaces() : SpaceManager(nullptr) {}
    std::shared_ptr<ISpace> CreateSpace(const std::u16string&, const std::string&, const DVFileSystem::DVPath&,
                                        const DVFileSystem::DVPath&, int, uint64_t) override
    {
        // Creating spaces plays no part in these tests, so a request for one yields none.
        return nullptr;
    }
    bool IsSpaceInUse(const std::string&) override { return true; }
    std::vector<std::shared_ptr<ISpace>> GetSpaces() override { return order; }
    std::shared_ptr<ISpace> GetSpace(const std::string& uid) override
    {
        // Null entries are skipped because the list is filled from another manager's lookup. An
        // unknown UID gives null.
        for (const auto& space : order)
            if (space && space->GetUID() == uid)
                return space;
        return nullptr;
    }
    // The position here is the row number the handlers take: the local disk at 0 and the remote
    // space at 1.
    std::vector<std::shared_ptr<ISpace>> order;
};

// "Add Mirror" on an FTP space: the picker opens at the server's folder without making
// "Velmoor-Archives" there, the location keeps the picked full path, and the save copies the whole
// backup onto the server.
TEST_F(Mirrors, ANewFTPMirrorGetsAFullCopyOnTheServer)
{
    // Skipping comes before any global state is changed, so there is nothing to put back.
    if (!FTPStandIn::Available())
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    CurlMultiW::Initialize();
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0) << "pyftpdlib did not start";
    // Made directly on the server's disk; a client sees the same folder as "/mirror".
    fs::create_directories(server.Root().Path() / "mirror");
    auto drive = std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, "alice", "secret",
                                                  "orvane.velmoor.ftplogin");
    auto previous = GetSpaceManager();
    auto spaces = std::make_shared<OfferedSpaces>();
    spaces->order = {previous->GetSpace("com.orvane.space.localdisk"), std::make_shared<FTPSpace>(drive)};
    SetSpaceManager(spaces);
    // A failed ASSERT leaves the test at once, so the previous manager is put back by a
    // destructor. It is declared before the model, which is therefore destroyed first, while the
    // test's spaces are still installed.
    struct Restore {
        std::shared_ptr<SpaceManager> previous;
        ~Restore() { SetSpaceManager(previous); }
    } restore {previous};

    auto model = Open();
    ASSERT_EQ(model->AvailableSpaces().GetCount(), 2);
    QSignalSpy asked(model.get(), &ProfileSettingsViewModel::selectLocationFolder);
    model->handleSpaceAddition(1);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("S-FTP"));
    EXPECT_EQ(asked.at(0).at(2).toString(), QStringLiteral("Velmoor-Archives"));
    // A creation, were one asked for, would have landed by now.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    // A folder that must not appear cannot be waited for. The condition turns true after 700 ms,
    // and until then the wait gives a background creation time to show itself.
    Until([&] { return std::chrono::steady_clock::now() > settle; });
    EXPECT_FALSE(fs::exists(server.Root().Path() / "Velmoor-Archives"));

    // The picked folder is built by hand on the same drive, standing for what the user would
    // choose in the folder dialog.
    auto* node = new DVPathFolderInfoModel(model.get(), std::make_shared<FTPSpace>(drive)->Remote(u"/mirror"));
    model->handleCloudFolderSelection("S-FTP", node);
    ASSERT_TRUE(Until([&] { return model->BackupStores().size() == 2; })) << View(*model);
    Drain();
    auto location = std::dynamic_pointer_cast<SpaceStorageLocation>(model->BackupStores()[1].locations.at(0));
    ASSERT_TRUE(location);
    EXPECT_EQ(location->GetSpaceUID(), "S-FTP");
    EXPECT_EQ(location->flags, kLocationPathIsFull);
    // As on the local disk, the mirror gets a subfolder of the picked folder, which is why the
    // prefix ends in a slash.
    EXPECT_EQ(location->GetRelativePath().rfind(u"/mirror/", 0), 0u);
    EXPECT_EQ(location->GetPath().path, location->GetRelativePath()) << "the picked path is not joined again";

    std::atomic<int> outcome {-1};
    model->CommitChanges([&](bool saved) { outcome = saved ? 1 : 0; });
    ASSERT_TRUE(Until([&] { return outcome.load() >= 0 || View(*model) == "qrc:/SingleMessageView.qml"; }));
    if (auto* message = qobject_cast<SingleMessageViewModel*>(model->GetPopupModel()->GetPopupViewModel()))
        ADD_FAILURE() << message->property("desc").toString().toStdString();
    EXPECT_EQ(outcome.load(), 1);
    EXPECT_EQ(profile->GetStores(1).size(), 2u);
    size_t written = 0;
    // Looks at the server's disk and not through the client, so the files counted here really
    // arrived.
    for (const auto& entry : fs::recursive_directory_iterator(server.Root().Path() / "mirror"))
        written += entry.is_regular_file() ? 1 : 0;
    EXPECT_GT(written, 0u) << "the server's folder holds the mirror's archives";
    // The window goes first and its remaining work is drained while the server and the installed
    // spaces still exist.
    model.reset();
    Drain();
}

// A space on the Drive v3 stand-in, beside the engine's local disk.
class CloudSpace : public ISpace {
public:
    // Works like the FTP space above, with a shared drive behind each path, but reports a cloud
    // provider and uses the cloud path scheme.
    explicit CloudSpace(std::shared_ptr<GoogleDrive> drive) : drive_(std::move(drive)) {}
    int GetSenderType() override { return 0; }
    int Initialize() override { return 0; }
    int Close() override { return 0; }
    std::u16string GetName() override { return u"Drive"; }
    std::string GetUID() override { return "S-CLOUD"; }
    DVFileSystem::DVPath GetLocalDirLocation() override { return Remote(u"/"); }
    DVFileSystem::DVPath GetCloudLocation() override { return Remote(u"/"); }
    DVFileSystem::DVPath GetLocalLocation() override { return Remote(u"/"); }
    DVFileSystem::DVPath GetLocation() override { return Remote(u"/"); }
    int GetCloudProvider() override { return DraveneMIMEEngineCommon::ProviderGoogleDrive; }
    int GetReplicationMode() override { return ReplicationCloudOnly; }
    int GetStatus() override { return 0; }
    uint64_t GetFlags() override { return 0; }
    int SetStatus(int) override { return 0; }
    void SetName(const std::u16string&) override {}
    void SetUID(const std::string&) override {}
    DVFileSystem::DVPath Remote(const std::u16string& path) const
    {
        return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive_), path);
    }

private:
    std::shared_ptr<GoogleDrive> drive_;
};

// "Add Mirror" on a cloud space, from the settings window and from the replication page: the
// picker opens at the drive's root with "Velmoor-Archives" made there (seen by another client of
// the drive), and a folder picked in it gives the same location on both pages: the space kept,
// the full path in the drive's scheme.
TEST_F(Mirrors, ANewCloudMirrorMakesTheArchivesFolderOnTheDrive)
{
    VelmoorTest::TestCertificateAuthority authority;
    VelmoorTest::HttpsStandIn standIn(authority, "drive_standin.py", {});
    ASSERT_TRUE(standIn.Started()) << "the Drive stand-in did not start";
    CurlMultiW::Initialize();
    DVTransfer::SetExtraCABundle(authority.CAFile().string());
    DraveneMIMEEngineCommon::OAuthProviderHosts hosts;
    hosts.googleAPI = standIn.Url("");
    DraveneMIMEEngineCommon::SetOAuthProviderHosts(hosts);
    // Each call makes a separate drive with its own credentials, so two clients have only the
    // server in common.
    auto client = [] {
        auto credentials = std::make_shared<CloudDriveCredentials>(std::string());
        credentials->SetTokens("access-1", "refresh-1");
        return std::make_shared<GoogleDrive>(credentials, "client", "secret", "http://localhost:50169");
    };
    auto space = std::make_shared<CloudSpace>(client());
    auto previous = GetSpaceManager();
    auto spaces = std::make_shared<OfferedSpaces>();
    spaces->order = {previous->GetSpace("com.orvane.space.localdisk"), space};
    SetSpaceManager(spaces);
    struct Restore {
        std::shared_ptr<SpaceManager> previous;
        // The provider hosts and the extra certificate bundle are process-wide like the space
        // manager, so they are reset too; otherwise later tests would still be directed at a
        // server that has gone.
        ~Restore()
        {
            SetSpaceManager(previous);
            DraveneMIMEEngineCommon::SetOAuthProviderHosts({});
            DVTransfer::SetExtraCABundle("");
        }
    } restore {previous};
    auto checker = client();
    auto archivesFolderMade = [&] {
        // The cache is cleared before each lookup, because a remembered "not found" could hide a
        // folder that the other client has made since.
        checker->ClearCache();
        return checker->GetEntityByPath(u"/Velmoor-Archives", nullptr) != nullptr;
    };
    // The baseline: without it, finding the folder later would not show that opening the picker
    // created it.
    ASSERT_FALSE(archivesFolderMade());

    auto model = Open();
    ASSERT_EQ(model->AvailableSpaces().GetCount(), 2);
    QSignalSpy asked(model.get(), &ProfileSettingsViewModel::selectLocationFolder);
    model->handleSpaceAddition(1);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("S-CLOUD"));
    EXPECT_EQ(asked.at(0).at(2).toString(), QStringLiteral("Velmoor-Archives"));
    // The folder is made in the background, so the check is repeated until the second client sees
    // it. This is the opposite of the FTP case, where the folder must stay absent.
    EXPECT_TRUE(Until(archivesFolderMade)) << "the picker's root gets \"Velmoor-Archives\" on the drive";

    auto* node = new DVPathFolderInfoModel(model.get(), space->Remote(u"/Velmoor-Archives"));
    model->handleCloudFolderSelection("S-CLOUD", node);
    ASSERT_TRUE(Until([&] { return model->BackupStores().size() == 2; })) << View(*model);
    Drain();
    EXPECT_EQ(View(*model), "");
    auto location = std::dynamic_pointer_cast<SpaceStorageLocation>(model->BackupStores()[1].locations.at(0));
    ASSERT_TRUE(location);
    EXPECT_EQ(location->GetSpaceUID(), "S-CLOUD");
    EXPECT_EQ(location->flags, kLocationPathIsFull);
    EXPECT_EQ(location->GetRelativePath().rfind(u"/Velmoor-Archives/", 0), 0u);
    EXPECT_EQ(location->GetPath().path, location->GetRelativePath()) << "the picked path is not joined again";

    // The replication page offers the same spaces and makes the same location.
    model->OpenReplicationSettings(0, false);
    Drain();
    auto* page = qobject_cast<ReplicationSettingsViewModel*>(model->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(page);
    QSignalSpy pageAsked(page, &ReplicationSettingsViewModel::selectLocationFolder);
    // Row 1 is the cloud space here as well, since the page offers the window's spaces in the same
    // order.
    page->handleLocationAddition(1);
    ASSERT_EQ(pageAsked.count(), 1);
    EXPECT_EQ(pageAsked.at(0).at(0).toString(), QStringLiteral("S-CLOUD"));
    EXPECT_EQ(pageAsked.at(0).at(2).toString(), QStringLiteral("Velmoor-Archives"));
    // Counting from the current size keeps the check independent of how many locations the store
    // already has; the new one is then the last.
    const size_t before = page->GetLocations().size();
    page->handleCloudFolderSelection("S-CLOUD",
                                     new DVPathFolderInfoModel(page, space->Remote(u"/Velmoor-Archives")));
    ASSERT_TRUE(Until([&] { return page->GetLocations().size() == before + 1; }));
    auto fromPage = std::dynamic_pointer_cast<SpaceStorageLocation>(page->GetLocations().back());
    ASSERT_TRUE(fromPage);
    EXPECT_EQ(fromPage->GetSpaceUID(), location->GetSpaceUID());
    EXPECT_EQ(fromPage->flags, location->flags);
    EXPECT_EQ(fromPage->status, location->status);
    EXPECT_EQ(fromPage->GetRelativePath().rfind(u"/Velmoor-Archives/", 0), 0u);
    EXPECT_EQ(fromPage->GetPath().path, fromPage->GetRelativePath());
    // Closes the page without taking its edits, so the original store's entry stays unchanged.
    page->handleCancel();
    model.reset();
    Drain();
}

// "Add New Cloud Space" pushes the add-space workflow; from the replication page it first closes
// the page and shows it again, the same page, once the workflow ended (in relocate mode there is
// no such way).
TEST_F(Mirrors, AddingASpaceComesBackToTheSamePage)
{
    auto shell = std::make_shared<VelmoorUiTest::RecordingShell>();
    // The shell is global and receives the pushed workflows, so it is installed before the window
    // opens. The guard that follows removes it on any exit, after the model declared later is
    // gone.
    SetActivityShell(shell);
    struct Unset {
        ~Unset() { SetActivityShell(nullptr); }
    } unset;
    auto model = Open();
    // Stack sizes are compared with this starting value, so views already on the stack do not
    // matter.
    const size_t stack = shell->main->GetStackSize();
    model->handleAddNewSpace();
    Drain();
    ASSERT_EQ(shell->main->GetStackSize(), stack + 1);
    auto pushed = std::dynamic_pointer_cast<DVWorkflowViewModel>(shell->main->GetActiveView());
    ASSERT_TRUE(pushed);
    // The test ends the workflow in place of the user. A cancelled one must leave the stack as it
    // was; further down a completed one must bring the page back.
    pushed->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Cancelled);
    Drain();
    EXPECT_EQ(shell->main->GetStackSize(), stack);

    model->OpenReplicationSettings(0, false);
    Drain();
    auto* page = qobject_cast<ReplicationSettingsViewModel*>(model->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(page);
    page->handleAddNewSpace();
    Drain();
    // The popup has to be closed by the time the workflow is on the stack, or it would remain in
    // front of it.
    EXPECT_EQ(View(*model), "");
    ASSERT_EQ(shell->main->GetStackSize(), stack + 1);
    pushed = std::dynamic_pointer_cast<DVWorkflowViewModel>(shell->main->GetActiveView());
    ASSERT_TRUE(pushed);
    pushed->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Completed);
    Drain();
    EXPECT_EQ(View(*model), ReplicationSettingsViewModel::kView);
    // Compares the addresses: the page has to survive while it is hidden, because a newly built
    // one would have lost the user's edits.
    EXPECT_EQ(model->GetPopupModel()->GetPopupViewModel(), page) << "the same page, its edits kept";

    model->OpenReplicationSettings(0, true);
    Drain();
    // Opening in relocate mode replaces the page shown before, so the pointer is fetched again.
    page = qobject_cast<ReplicationSettingsViewModel*>(model->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(page);
    page->handleAddNewSpace();
    Drain();
    // In relocate mode the request does nothing: no workflow is pushed and the page stays open.
    EXPECT_EQ(shell->main->GetStackSize(), stack);
    EXPECT_EQ(View(*model), ReplicationSettingsViewModel::kView);
}

}  // namespace ProfileMirrorTests
