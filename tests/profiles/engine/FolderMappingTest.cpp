// Folder changes of a backup run against scripted source and backup stores, and the new and
// deleted folders of a real IMAP account (Dovecot).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "assets/AssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/profiles/engine/BackupRunTestSupport.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/support/DovecotServer.h"

using namespace BackupRunTest;

namespace {

class FolderMapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<RunRig>(dir);
        inbox = rig->source->Add("inbox");
        rig->profile->folderStatuses["inbox"] = 1;
    }
    int Map() { return rig->profile->SyncFolders(presenter, rig->source, true); }
    void Change(const std::string& id, int kind, const std::string& detail = "")
    {
        rig->source->changes.push_back({id, kind, detail});
    }
    std::vector<std::pair<std::string, std::string>> Pending() { return rig->profile->GetPendingFolders(); }

    VelmoorTest::TempDir dir;
    std::unique_ptr<RunRig> rig;
    std::shared_ptr<SourceFolder> inbox;
    std::shared_ptr<DraveneCommon::IProgressPresenter> presenter = std::make_shared<TestPresenter>([] { return false; });
};

}  // namespace

TEST_F(FolderMapping, NewFolderUnderBackedUpParentIsMappedWhenAutoBackupIsOn)
{
    NotificationCounter notes(rig->profile);
    rig->profile->SetAutoBackup(true);
    rig->source->Add("inbox/new", "inbox");
    Change("inbox/new", FolderStateAdded);
    ASSERT_EQ(Map(), 0);
    EXPECT_EQ(Pending(), (std::vector<std::pair<std::string, std::string>> {{"inbox/new", "b:inbox/new"}}));
    EXPECT_EQ(rig->profile->folderStatuses["inbox/new"], 1);
    EXPECT_TRUE(rig->profile->log->Has("[Info] Mapping updates to folders."));
    rig->threads.DrainNotificationThread();
    EXPECT_EQ(notes.Count(VMRProfileSourceFolderHierarchySnapshotNotification::TypeId()), 1);
    EXPECT_EQ(notes.Count(VMRProfileNewFolderDetectedNotification::TypeId()), 0);
}

TEST_F(FolderMapping, NewFoldersWithAutoBackupOffAreOnlyAnnouncedOnce)
{
    NotificationCounter notes(rig->profile);
    rig->profile->SetAutoBackup(false);
    rig->source->Add("inbox/a", "inbox");
    rig->source->Add("inbox/b", "inbox");
    Change("inbox/a", FolderStateAdded);
    Change("inbox/b", FolderStateAdded);
    ASSERT_EQ(Map(), 0);
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(rig->profile->folderStatuses.count("inbox/a"), 0u);
    EXPECT_TRUE(rig->backup->mapped.empty());
    rig->threads.DrainNotificationThread();
    EXPECT_EQ(notes.Count(VMRProfileNewFolderDetectedNotification::TypeId()), 1);
}

TEST_F(FolderMapping, NewFolderUnderParentNotBackedUpIsLeftAlone)
{
    rig->profile->SetAutoBackup(true);
    rig->source->Add("other");
    rig->profile->folderStatuses["other"] = 0;
    rig->source->Add("other/sub", "other");
    Change("other/sub", FolderStateAdded);
    // A new folder that already has a status is not touched either.
    rig->source->Add("inbox/known", "inbox");
    rig->profile->folderStatuses["inbox/known"] = 0;
    Change("inbox/known", FolderStateAdded);
    ASSERT_EQ(Map(), 0);
    EXPECT_TRUE(rig->backup->mapped.empty());
    EXPECT_EQ(rig->profile->folderStatuses.count("other/sub"), 0u);
    EXPECT_EQ(rig->profile->folderStatuses["inbox/known"], 0);
}

TEST_F(FolderMapping, RenameMoveAndDeleteReachTheBackupFolders)
{
    auto renamed = rig->backup->Make("renamed");
    auto moved = rig->backup->Make("moved");
    auto gone = rig->backup->Make("gone");
    rig->source->Add("newparent");
    rig->profile->folderStatuses["gone"] = 1;
    rig->profile->SetPending({{"inbox", ""}, {"gone", "gone"}});
    Change("renamed", FolderStateRenamed, "Caf\xC3\xA9");
    Change("moved", FolderStateMoved, "newparent");
    Change("gone", FolderStateRemoved);
    ASSERT_EQ(Map(), 0);
    EXPECT_EQ(renamed->events, std::vector<std::string> {"rename:Caf\xC3\xA9"});
    // The new parent's backup folder is made on demand.
    EXPECT_EQ(rig->backup->mapped.front(), "newparent");
    EXPECT_EQ(moved->events, std::vector<std::string> {"move:b:newparent"});
    EXPECT_EQ(gone->events, std::vector<std::string> {"delete"});
    EXPECT_EQ(rig->profile->folderStatuses["gone"], 2);
    EXPECT_EQ(rig->source->forgotten, std::vector<std::string> {"gone"});
    // The remaining pending folder got its backup folder.
    EXPECT_EQ(Pending(), (std::vector<std::pair<std::string, std::string>> {{"inbox", "b:inbox"}}));
}

TEST_F(FolderMapping, OrphanFolderChangesAreIgnored)
{
    auto orphan = rig->backup->Make("com.orvane.orphanfolderuid.1");
    rig->profile->SetAutoBackup(true);
    Change("com.orvane.orphanfolderuid.1", FolderStateRemoved);
    Change("com.orvane.orphanfolderuid.1", FolderStateRenamed, "x");
    Change("com.orvane.orphanfolderuid.2", FolderStateAdded);
    ASSERT_EQ(Map(), 0);
    EXPECT_TRUE(orphan->events.empty());
    EXPECT_TRUE(rig->profile->statusWrites.empty());
    EXPECT_TRUE(rig->source->forgotten.empty());
}

TEST_F(FolderMapping, FailingChangeStopsTheRest)
{
    auto first = rig->backup->Make("first");
    first->deleteResult = 2;
    auto later = rig->backup->Make("later");
    Change("first", FolderStateRemoved);
    Change("later", FolderStateRenamed, "Later");
    EXPECT_EQ(Map(), 2);
    EXPECT_TRUE(later->events.empty());
}

TEST_F(FolderMapping, PendingFoldersGoneFromTheSourceLeaveTheList)
{
    rig->profile->folderStatuses["vanished"] = 1;
    rig->profile->SetPending({{"vanished", ""}, {"inbox", ""}});
    ASSERT_EQ(Map(), 0);
    EXPECT_EQ(Pending(), (std::vector<std::pair<std::string, std::string>> {{"inbox", "b:inbox"}}));
    EXPECT_EQ(rig->profile->folderStatuses["vanished"], 2);
}

// A chosen folder the source does not list: deleted, when the source read all of its folders; when
// it could not read some (a mailbox whose status the server did not give), the folder may be one
// of them under an id the source cannot give now: it is not said to be deleted and stays chosen.
// Either way the run is no success.
TEST_F(FolderMapping, AChosenFolderNotFoundBesideUnreadableFoldersIsNotCalledDeleted)
{
    struct Case {
        const char* name;
        bool unreadableFolder;
        int status;  // the folder's choice afterwards
        const char* line;
        const char* untrue;
    };
    const Case cases[] = {
        {"every folder read", false, 2,
         "[Error] A chosen folder that was never backed up: it is no longer in the source (it was deleted on the "
         "server).",
         "stays chosen"},
        {"a folder whose status could not be read", true, 1,
         "[Error] A chosen folder that was never backed up was not found in the source, which could not read 1 of "
         "its folders (details above): it may be one of them. It is not backed up in this run and stays chosen.",
         "deleted on the server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.reset();
        SetUp();
        if (c.unreadableFolder) {
            auto unread = rig->source->Add("unread");
            unread->SetAttributeBits(FolderAttributeError);
            rig->source->root->AddSubFolder(unread);
        }
        rig->profile->folderStatuses["vanished"] = 1;
        rig->profile->SetPending({{"vanished", ""}, {"inbox", ""}});
        ASSERT_EQ(Map(), 0);
        EXPECT_EQ(Pending(), (std::vector<std::pair<std::string, std::string>> {{"inbox", "b:inbox"}}));
        EXPECT_EQ(rig->profile->folderStatuses["vanished"], c.status);
        EXPECT_TRUE(rig->profile->log->Has(c.line)) << ::testing::PrintToString(rig->profile->log->Lines());
        EXPECT_EQ(rig->profile->log->CountContaining(c.untrue), 0u);
        EXPECT_EQ(rig->profile->SyncInternal(presenter, rig->source, true, {}), DraveneCommon::OperationFailed);
    }
}

TEST_F(FolderMapping, SourcePreparationResults)
{
    rig->source->prepareResult = 3;
    EXPECT_EQ(Map(), 0);
    EXPECT_TRUE(rig->profile->log->Has("[Warning] Some folders could not be read from source."));
    rig->source->prepareResult = 1;
    EXPECT_EQ(Map(), 1);
    rig->source->prepareResult = 7;
    EXPECT_EQ(Map(), 7);
}

// A new backup's folder page ticks every folder but the account's root and the containers that
// hold no mail. With the new-folder option on, a folder made anywhere in the account later joins
// the backup, except below a folder the user left out.
namespace {


// The attributes a new backup's folder page leaves unticked: all-mail, drafts, junk, trash and
// containers of nothing.
constexpr uint16_t kUntickedByDefault = 0x349;

std::string Message(const std::string& subject)
{
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
           "@example.com>\r\n\r\nBody\r\n";
}

// Every folder of the tree by its path ("Projects/Alpha"; the root is "").
void Collect(const std::shared_ptr<IAssetFolder>& folder, const std::string& path,
             std::map<std::string, std::shared_ptr<IAssetFolder>>& out, int depth = 0)
{
    if (!folder || depth > 16)
        return;
    out[path] = folder;
    for (const auto& child : folder->GetSubFolders())
        if (child)
            Collect(child, (path.empty() ? "" : path + "/") + DraveneStringUtilities::WideToUTF8(child->GetName()),
                    out, depth + 1);
}

std::shared_ptr<IAssetFolder> FolderNamed(const std::shared_ptr<IAssetFolder>& root, const std::u16string& name)
{
    for (const auto& child : root->GetSubFolders())
        if (child && child->GetName() == name)
            return child;
    return nullptr;
}

// Alice's account opened as a backup's source, its folder tree read.
void OpenAlice(const VelmoorTest::DovecotServer& server, const VelmoorTest::TempDir& dir,
               const std::shared_ptr<VelmoorTest::LineLogger>& logger,
               std::shared_ptr<DraveneMIMEEngineCommon::IMAPAssetStore>& source)
{
    source = std::make_shared<DraveneMIMEEngineCommon::IMAPAssetStore>(
        VelmoorTest::LoopbackAccount(server.ImapPort(), "alice", "secret"), u"bench", (dir / "imap.db").u16string(),
        19);
    ASSERT_EQ(source->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
    ASSERT_EQ(source->PrepareFolders({}, nullptr, nullptr, logger), 0) << logger->All();
}

// A backup whose tree is the account's as the first choice saw it: what the next run compares
// the account with.
class MirroredBackup : public ScriptedBackup {
public:
    std::shared_ptr<IAssetFolderMutable> GetRootFolderMutable() override { return tree; }
    std::shared_ptr<IAssetFolderMutable> tree;
};

}  // namespace

TEST(NewFolderCoverage, FoldersMadeAnywhereInTheAccountAfterTheFirstChoiceAreBackedUp)
{
    VelmoorTest::DovecotServer server;
    ASSERT_TRUE(server.Started());
    DVTransfer::SetExtraCABundle(server.CAFile().string());
    std::shared_ptr<void> trusted(nullptr, [](void*) { DVTransfer::SetExtraCABundle(""); });
    server.AddMessage("alice", Message("inbox"));
    server.AddMessage("alice", Message("alpha"), "Projects.Alpha");
    server.AddMessage("alice", Message("old"), "Old");

    VelmoorTest::TempDir dir;
    RunRig rig(dir);
    std::shared_ptr<DraveneMIMEEngineCommon::IMAPAssetStore> source;
    auto logger = std::make_shared<VelmoorTest::LineLogger>();
    ASSERT_NO_FATAL_FAILURE(OpenAlice(server, dir, logger, source));

    // The first choice, as the new backup's page makes it; the user then leaves "Old" out.
    std::map<std::string, std::shared_ptr<IAssetFolder>> before;
    Collect(source->GetRootFolder(FolderTypeRoot), "", before);
    ASSERT_TRUE(before.count("Projects") && before.count("Projects/Alpha") && before.count("Old"));
    for (const auto& [path, folder] : before)
        rig.profile->folderStatuses[folder->GetFolderId()] = (folder->GetAttributes() & kUntickedByDefault) ? 0 : 1;
    EXPECT_EQ(rig.profile->folderStatuses[before[""]->GetFolderId()], 0);
    EXPECT_EQ(rig.profile->folderStatuses[before["Projects"]->GetFolderId()], 0);
    rig.profile->folderStatuses[before["Old"]->GetFolderId()] = 0;
    rig.profile->SetAutoBackup(true);
    auto backup = std::make_shared<MirroredBackup>();
    backup->tree = source->GetRootFolderMutable();
    rig.profile->AddStoreRow("vc", StoreRoleViewCache, backup, 17);

    // Later the account gains folders at its top, in a container and below the folder left out.
    // Made through the server, as a mail client makes them: its own list index learns of them.
    for (const char* name : {"Reports", "Projects.Beta", "Reports.Deeper", "Old.Sub"})
        ASSERT_TRUE(server.Doveadm({"mailbox", "create", "-u", "alice", name})) << name;
    auto presenter = std::make_shared<TestPresenter>([] { return false; });
    ASSERT_EQ(rig.profile->SyncFolders(presenter, source, true), 0);

    std::map<std::string, std::shared_ptr<IAssetFolder>> after;
    Collect(source->GetRootFolder(FolderTypeRoot), "", after);
    struct Case {
        const char* path;
        bool backedUp;
    };
    for (const Case& c : {Case {"Reports", true}, Case {"Projects/Beta", true}, Case {"Reports/Deeper", true},
                          Case {"Old/Sub", false}}) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(after.count(c.path));
        const std::string id = after[c.path]->GetFolderId();
        const auto& mapped = backup->mapped;
        EXPECT_EQ(std::find(mapped.begin(), mapped.end(), id) != mapped.end(), c.backedUp);
        auto status = rig.profile->folderStatuses.find(id);
        EXPECT_EQ(status != rig.profile->folderStatuses.end() && status->second == 1, c.backedUp);
    }
    source->CloseStore(nullptr, nullptr);
}

// A mailbox deleted on the server while a backup reads it (a second client deletes it): one line
// names the folder, the folders after it are backed up, and the run promises nothing the next one
// does not do.
TEST(FolderGoneMidRun, AMailboxDeletedOnTheServerDuringTheBackupIsNamedOnce)
{
    VelmoorTest::DovecotServer server;
    ASSERT_TRUE(server.Started());
    DVTransfer::SetExtraCABundle(server.CAFile().string());
    std::shared_ptr<void> trusted(nullptr, [](void*) { DVTransfer::SetExtraCABundle(""); });
    // As many as the run that showed it: a line for each would be 199 KB of log.
    constexpr int kMessages = 1866;
    server.AddMessage("alice", Message("alpha-1"), "Alpha");
    for (int n = 0; n < kMessages; ++n)
        server.AddMessage("alice", Message("projects-" + std::to_string(n)), "Projects");
    server.AddMessage("alice", Message("zeta-1"), "Zeta");
    server.AddMessage("alice", Message("zeta-2"), "Zeta");

    VelmoorTest::TempDir dir;
    RunRig rig(dir);
    std::shared_ptr<DraveneMIMEEngineCommon::IMAPAssetStore> source;
    auto logger = std::make_shared<VelmoorTest::LineLogger>();
    ASSERT_NO_FATAL_FAILURE(OpenAlice(server, dir, logger, source));
    auto alpha = FolderNamed(source->GetRootFolder(FolderTypeRoot), u"Alpha");
    auto projects = FolderNamed(source->GetRootFolder(FolderTypeRoot), u"Projects");
    auto zeta = FolderNamed(source->GetRootFolder(FolderTypeRoot), u"Zeta");
    ASSERT_TRUE(alpha && projects && zeta);
    rig.profile->AddStoreRow("src", StoreRoleSource, source);
    rig.profile->SetPending({{alpha->GetFolderId(), ""}, {projects->GetFolderId(), ""}, {zeta->GetFolderId(), ""}});

    // Deleted by a second client once the run, which has counted every folder's items, has copied
    // the first message.
    int copies = 0;
    bool deleted = false;
    rig.backup->onCopy = [&](const std::string&) {
        if (++copies == 1)
            deleted = server.Doveadm({"mailbox", "delete", "-u", "alice", "Projects"});
    };
    auto presenter = std::make_shared<TestPresenter>([] { return false; });
    const int result = rig.profile->SyncInternal(presenter, source, true, {});
    source->CloseStore(nullptr, nullptr);
    ASSERT_TRUE(deleted);

    std::string all;
    for (const auto& line : rig.profile->log->Lines())
        all += line + "\n";
    EXPECT_EQ(result, DraveneCommon::OperationFailed) << all;
    EXPECT_EQ(rig.profile->log->CountContaining("Failed to fetch following item"), 0u) << all;
    EXPECT_EQ(rig.profile->log->CountContaining("[Error] Folder \\Projects"), 1u) << all;
    EXPECT_NE(all.find("[Error] Folder \\Projects: it is no longer in the source (it was removed while the backup "
                       "read it); "),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find("The next backup copies them"), std::string::npos) << all;
    // The folder after it is backed up whole.
    auto zetaBackup = rig.backup->Folder(zeta->GetFolderId());
    ASSERT_TRUE(zetaBackup) << all;
    EXPECT_EQ(zetaBackup->copied.size(), 2u) << all;
    EXPECT_LT(all.size(), 20000u) << all;

    // The next run says once more which folder is gone, and is no plain success either.
    for (const auto& folder : {alpha, projects, zeta})
        rig.profile->folderStatuses[folder->GetFolderId()] = 1;
    ASSERT_EQ(rig.profile->ReloadPendingFolders(), 0);
    ASSERT_EQ(source->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
    EXPECT_EQ(rig.profile->SyncFolders(presenter, source, true), 0);
    EXPECT_EQ(rig.profile->SyncInternal(presenter, source, true, {}), DraveneCommon::OperationFailed);
    source->CloseStore(nullptr, nullptr);
    all.clear();
    for (const auto& line : rig.profile->log->Lines())
        all += line + "\n";
    // (This rig's backup holds the folder under another id: the name is shown by the real backup.)
    EXPECT_EQ(rig.profile->log->CountContaining("it is no longer in the source (it was deleted on the server)"), 1u)
        << all;
}
