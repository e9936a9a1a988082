// Restore and export from a real backup, in a process after the one that backed it up (as the
// program runs them on a later day): the profile found through the program's own agent manager
// (the seam start-up fills), its backup read through the real view cache. Nothing of the backup
// run is left in the restoring engine: the view cache must reach its backup stores from the moment
// the profile's stores are opened. Each result is compared with what Python reads of the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/StorageLocation.h"
#include "converters/ConvertersRegistration.h"
#include "core/threads/IProgressPresenter.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "pst/store/PSTStoreRegistration.h"
#include "pst/store/PSTTemplateFile.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "stores/localmail/EMLAssetStore.h"
#include "stores/localmail/LocalMailStores.h"
#include "streams/log/DraveneLogger.h"
#include "streams/security/AuthenticationUIProvider.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/TransferSettings.h"
#include "tasks/AgentTaskServices.h"
#include "tasks/AssetDeleteTask.h"
#include "tasks/AssetRestoreTask.h"
#include "tasks/export/ExportRun.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/tasks/TaskTestSupport.h"

namespace RealBackupRestoreTest {

namespace fs = std::filesystem;
using VMRAppCommon::AssetRestoreTask;

std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "popen failed";
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    return status == 0 ? output : "command failed: " + output;
}

std::string RunPython(const std::string& arguments)
{
    const std::string command =
        "/usr/bin/python3 " + std::string(VELMOOR_TASK_TEST_DIR) + "/restored_messages.py " + arguments;
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "popen failed";
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    return status == 0 ? output : "python failed: " + output;
}

// The digests of a listing, without the folder column, one per line in order.
std::string Digests(const std::string& listing)
{
    std::string digests;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = listing.substr(at, end - at);
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            digests += line.substr(tab + 1) + "\n";
        at = end + 1;
    }
    return digests;
}

// Each message has a date of its own, some in other offsets than UTC, so that a restore that
// dropped or shifted a message's date shows.
std::string Message(const std::string& name, const std::string& date)
{
    return "From ann@example.org Tue Dec  1 10:00:00 2026\nFrom: Ann <ann@example.org>\nTo: Bob <bob@example.org>\n"
           "Subject: " + name + "\nDate: " + date + "\nMessage-ID: <" + name +
           "@example.org>\nMIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\nBody of " + name + ".\n\n";
}

class RealBackupRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(mail / "Projects");
        std::ofstream(mail / "Inbox.mbox", std::ios::binary)
            << Message("one", "Tue, 01 Dec 2026 10:00:00 +0000") << Message("two", "Wed, 02 Dec 2026 23:30:15 +0100");
        std::ofstream(mail / "Projects.mbox", std::ios::binary) << Message("three", "Mon, 30 Nov 2026 08:05:00 -0500");
        std::ofstream(mail / "Projects" / "P0.mbox", std::ios::binary)
            << Message("four", "Thu, 03 Dec 2026 00:15:00 +0000") << Message("five", "Fri, 04 Dec 2026 12:00:00 +0530");
    }

    // The first day, in a process of its own: the profile set up and backed up; its source the
    // mbox files, or an IMAP account the set-up child is named.
    void BackUpInAnEngineOfItsOwn(const std::string& source = "")
    {
        BackUpInAnEngineOfItsOwn(appData, source.empty() ? mail : fs::path(source), temp.Path() / "stores");
    }
    static void BackUpInAnEngineOfItsOwn(const fs::path& data, const fs::path& from, const fs::path& stores)
    {
        VelmoorTest::ChildProcess child(
            {PROFILE_SETUP_CHILD, data.string(), from.string(), stores.string(), "space", "backup"});
        ASSERT_TRUE(child.Started());
        std::string line, lines;
        while (child.ReadLine(line))
            lines += line + "\n";
        ASSERT_EQ(lines, "BACKUP 0\nSETUP 0\n");
    }
    // The same, and the view-cache ids of the backed-up folders.
    void BackUpInAnEngineOfItsOwn(std::vector<std::string>& folderIds)
    {
        for (const auto& [name, id] : VelmoorTest::MBOXFolderIds(mail))
            folderIds.push_back(id);
        BackUpInAnEngineOfItsOwn();
    }
    // The folders of the backup below the view cache's root, parents before their children.
    static std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> BackupFolders(
        const std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>& cache)
    {
        std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> folders;
        std::function<void(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>&)> walk =
            [&](const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder) {
                for (const auto& child : folder->GetSubFolders()) {
                    folders.push_back(child);
                    walk(child);
                }
            };
        walk(cache->GetRootFolder(0));
        return folders;
    }
    // In the engine of a later day: the profile with its backup stores open (not its source) and
    // their view cache.
    static void OpenBackup(VelmoorTest::EngineStart& engine, VMRAppCommon::ProfilePtr& profile,
                           std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& cache)
    {
        profile = engine.ProfileManager()->GetProfile("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
        ASSERT_TRUE(profile);
        ASSERT_EQ(profile->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenAllButSource, true), 0);
        cache = profile->GetStoreByUID("viewcache");
        ASSERT_TRUE(cache);
    }
    // The backup's profile opened as an export opens it, and the folders of its view cache.
    static void OpenBackupFolders(VelmoorTest::EngineStart& engine, VMRAppCommon::ProfilePtr& profile,
                                  std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>>& folders)
    {
        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> cache;
        ASSERT_NO_FATAL_FAILURE(OpenBackup(engine, profile, cache));
        folders = BackupFolders(cache);
        ASSERT_EQ(folders.size(), 3u);
    }
    static DraveneMIMEEngineCommon::ExportResult ExportTo(
        const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>>& folders, const fs::path& out,
        int formatCode)
    {
        fs::create_directories(out);
        auto provider = std::make_shared<DraveneMIMEEngineCommon::OutputGeneralFormatStoreProvider>(
            DVPlatform::FromHostPath(out.string()), formatCode, std::vector<int> {3, 4, 5}, std::vector<int> {3, 4, 5},
            true);
        DraveneMIMEEngineCommon::ExportResult result;
        int64_t counter = 0;
        DraveneMIMEEngineCommon::RunExport({}, result, nullptr, folders, nullptr, nullptr, provider, 0, true, counter);
        provider->CloseOutputStores(nullptr, nullptr);
        return result;
    }
    // A restore task of the folders into files of the store type at the target; empty when it
    // could not be made.
    static std::shared_ptr<AssetRestoreTask> AddRestoreTask(VelmoorTaskTest::TestTaskManager& manager,
                                                            VelmoorTest::EngineStart& engine,
                                                            const std::map<std::u16string, std::string>& folders,
                                                            int storeType, const fs::path& target, int64_t snapshot)
    {
        std::shared_ptr<VMRAppCommon::AppTaskBase> made;
        EXPECT_EQ(manager.AddTask(VMRAppCommon::kRestoreTaskClassId, L"Restoring data to target", nullptr, 0, made), 0);
        auto task = std::dynamic_pointer_cast<AssetRestoreTask>(made);
        if (!task)
            return nullptr;
        if (snapshot >= 0)
            EXPECT_EQ(task->SetFolderSnapshotTime(snapshot), 0);
        fs::create_directories(target);
        EXPECT_EQ(task->SetRestoreTarget(storeType,
                                         {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
                                             DVPlatform::FromHostPath(target.string()), 0, 0, 0, "", 0)},
                                         "", true),
                  0);
        std::vector<VMRAppCommon::AssetListEntry> list;
        for (const auto& [name, id] : folders)
            list.push_back({engine.Agent()->GetUID(), "3f2504e0-4f89-41d3-9a0c-0305e82c3301", id, ""});
        EXPECT_EQ(task->SetFolderList(list, true), 0);
        return task;
    }
    // The restore of the MBOX folders into a folder of .eml files through the program's own task,
    // run until it has stopped: the task's state and its log.
    static void RestoreToEML(VelmoorTaskTest::TestTaskManager& manager, VelmoorTaskTest::TaskFolder& tasks,
                             VelmoorTest::EngineStart& engine, const std::map<std::u16string, std::string>& folders,
                             const fs::path& target, int64_t snapshot, int& state, std::string& log)
    {
        auto task = AddRestoreTask(manager, engine, folders, DraveneMIMEEngineCommon::StoreTypeEML, target, snapshot);
        ASSERT_TRUE(task);
        task->SetFlag(VMRAppCommon::AppTaskFlagHold, false);
        manager.ScheduleTask(task->GetTaskId());
        EXPECT_TRUE(VelmoorTaskTest::WaitForRuns(
            task, [&] { return task->GetState() != -1 && VelmoorTaskTest::RunHasEnded(task); }));
        state = task->GetState();
        log.clear();
        for (const auto& line : VelmoorTaskTest::TaskLogEntries(tasks.LogOf(task->GetTaskId())))
            log += line + "\n";
    }
    void BackUpTwoFoldersWithTheFirstMessageDamaged(std::map<std::u16string, std::string>& folders,
                                                    bool lastToo = false);
    static std::vector<std::string> SortedLines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
    fs::path mail = temp.Path() / "mail";
    fs::path appData = temp.Path() / "AppData";
    // The path of the backup's mail archive and its bytes before the damage.
    std::pair<fs::path, std::string> wholeArchive;
};

TEST_F(RealBackupRestore, AFreshEngineRestoresEveryFolderOfTheBackup)
{
    const auto folders = VelmoorTest::MBOXFolderIds(mail);
    ASSERT_EQ(folders.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn());

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    VMRAppCommon::SetTaskAgentManager(VMRAppCommon::MakeAgentTaskServices());
    VelmoorTaskTest::TaskFolder tasks;
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);

    // The backup as it is now, and as it stood at a moment (the tree the view cache rebuilds for
    // that time).
    const int64_t snapshots[] = {-1, static_cast<int64_t>(std::time(nullptr)) + 1};
    for (const int64_t snapshot : snapshots) {
        SCOPED_TRACE("snapshot " + std::to_string(snapshot));
        const fs::path target = temp.Path() / ("restored" + std::to_string(snapshot));
        int state = -1;
        std::string logText;
        ASSERT_NO_FATAL_FAILURE(RestoreToEML(*manager, tasks, engine, folders, target, snapshot, state, logText));
        EXPECT_EQ(state, 0) << logText;
        EXPECT_NE(logText.find("Number of items successfully processed: 5"), std::string::npos) << logText;
        // Nothing failed, so no line says that something did.
        EXPECT_EQ(logText.find("RetrieveAsset failed"), std::string::npos) << logText;

        // Every message, byte for byte after line-end normalisation, in the folder it was backed up
        // from.
        const std::string restored = RunPython("eml " + target.string());
        const std::string source = RunPython("mbox " + mail.string());
        EXPECT_EQ(Digests(restored).size(), 5u * 65u) << restored;
        EXPECT_EQ(SortedLines(Digests(restored)), SortedLines(Digests(source)));
        EXPECT_NE(restored.find("Velmoor-Restored/Projects/P0\t"), std::string::npos) << restored;
    }

    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
    VMRAppCommon::SetTaskAgentManager(nullptr);
}

// The export reads the backup the same way: every item of every folder, from an engine in which
// no backup has run.
TEST_F(RealBackupRestore, AFreshEngineExportsEveryItemToEMLAndMBOX)
{
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn());
    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    std::shared_ptr<VMRAppCommon::IVMRProfile> profile;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> selected;
    ASSERT_NO_FATAL_FAILURE(OpenBackupFolders(engine, profile, selected));

    const std::string source = Digests(RunPython("mbox " + mail.string()));
    const struct {
        int formatCode;
        const char* kind;
    } cases[] = {{7, "eml"}, {6, "mbox"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path out = temp.Path() / (std::string("export-") + c.kind);
        const auto result = ExportTo(selected, out, c.formatCode);
        EXPECT_EQ(result.status, DraveneMIMEEngineCommon::ExportCompleted);
        EXPECT_EQ(result.processed, 5);
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(SortedLines(Digests(RunPython(std::string(c.kind) + " " + out.string()))), SortedLines(source));
    }
    profile->CloseStores();
}

// The message archive of another backup copied over this one's (the same folders, the same number
// of messages, so every address and item number lines up): nothing of the other backup is
// exported or restored as this one's, and neither run reports success.
TEST_F(RealBackupRestore, AnArchiveCopiedFromAnotherBackupIsNeitherExportedNorRestored)
{
    const auto folders = VelmoorTest::MBOXFolderIds(mail);
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn());
    const fs::path otherMail = temp.Path() / "other-mail";
    fs::create_directories(otherMail / "Projects");
    std::ofstream(otherMail / "Inbox.mbox", std::ios::binary)
        << Message("six", "Tue, 01 Dec 2026 10:00:00 +0000") << Message("seven", "Wed, 02 Dec 2026 23:30:15 +0100");
    std::ofstream(otherMail / "Projects.mbox", std::ios::binary) << Message("eight", "Mon, 30 Nov 2026 08:05:00 -0500");
    std::ofstream(otherMail / "Projects" / "P0.mbox", std::ios::binary)
        << Message("nine", "Thu, 03 Dec 2026 00:15:00 +0000") << Message("ten", "Fri, 04 Dec 2026 12:00:00 +0530");
    const fs::path otherStores = temp.Path() / "other-stores";
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn(temp.Path() / "OtherAppData", otherMail, otherStores));

    const auto messageArchive = [](const fs::path& stores) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(stores))
            if (entry.path().filename() == "00.orv" && entry.path().parent_path().filename() == "Mails")
                found.push_back(entry.path());
        return found;
    };
    const auto ours = messageArchive(temp.Path() / "stores");
    const auto theirs = messageArchive(otherStores);
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    fs::copy_file(theirs[0], ours[0], fs::copy_options::overwrite_existing);
    const std::string foreign = Digests(RunPython("mbox " + otherMail.string()));
    const auto noForeignMessage = [&](const std::string& listing) {
        for (const std::string& digest : SortedLines(Digests(listing)))
            if (!digest.empty() && foreign.find(digest) != std::string::npos)
                return false;
        return true;
    };

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    {
        std::shared_ptr<VMRAppCommon::IVMRProfile> profile;
        std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> selected;
        ASSERT_NO_FATAL_FAILURE(OpenBackupFolders(engine, profile, selected));
        const fs::path out = temp.Path() / "export";
        VelmoorTest::LogCapture errors {500};
        const auto result = ExportTo(selected, out, 7);
        EXPECT_NE(result.status, DraveneMIMEEngineCommon::ExportCompleted);
        EXPECT_EQ(result.processed, 0);
        EXPECT_EQ(result.failed, 5);
        const std::string exported = RunPython("eml " + out.string());
        EXPECT_TRUE(noForeignMessage(exported)) << exported;
        EXPECT_NE(errors.Text().find("belongs to another backup"), std::string::npos) << errors.Text();
        profile->CloseStores();
    }

    VMRAppCommon::SetTaskAgentManager(VMRAppCommon::MakeAgentTaskServices());
    VelmoorTaskTest::TaskFolder tasks;
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);
    const fs::path target = temp.Path() / "restored";
    int state = -1;
    std::string logText;
    ASSERT_NO_FATAL_FAILURE(RestoreToEML(*manager, tasks, engine, folders, target, -1, state, logText));
    EXPECT_NE(state, 0) << logText;
    EXPECT_NE(logText.find("[Failed] Not restored: its copy in the backup could not be read (the item found in "
                           "its archive file belongs to another backup)."),
              std::string::npos)
        << logText;
    EXPECT_EQ(logText.find("Number of items successfully processed: 5"), std::string::npos) << logText;
    const std::string restored = RunPython("eml " + target.string());
    EXPECT_TRUE(noForeignMessage(restored)) << restored;
    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
    VMRAppCommon::SetTaskAgentManager(nullptr);
}

// Each message of an account with its arrival time (the server's INTERNALDATE, as an instant in
// UTC) and its flags, as Python's imaplib lists them, sorted ("\Recent" is the server's own and left
// out).
std::string IMAPListing(int port, const std::string& user, const std::string& password)
{
    return RunCommand(
        "/usr/bin/python3 -c '\n"
        "import datetime, imaplib, re, sys\n"
        "m = imaplib.IMAP4(\"127.0.0.1\", int(sys.argv[1])); m.login(sys.argv[2], sys.argv[3])\n"
        "lines = []\n"
        "for entry in m.list()[1]:\n"
        "    name = re.match(rb\"\\(.*?\\) \\S+ (.*)\", entry).group(1).strip(b\"\\x22\").decode()\n"
        "    count = int(m.select(\"\\x22\" + name + \"\\x22\", readonly=True)[1][0])\n"
        "    if count == 0: continue\n"
        "    for part in m.fetch(\"1:*\", \"(INTERNALDATE FLAGS BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])\")[1]:\n"
        "        if not isinstance(part, tuple): continue\n"
        "        when = re.search(rb\"INTERNALDATE \\x22([^\\x22]*)\\x22\", part[0]).group(1).decode()\n"
        "        when = datetime.datetime.strptime(when.strip(), \"%d-%b-%Y %H:%M:%S %z\")\n"
        "        when = when.astimezone(datetime.timezone.utc).strftime(\"%Y-%m-%dT%H:%M:%SZ\")\n"
        "        flags = re.search(rb\"FLAGS \\(([^)]*)\\)\", part[0]).group(1).decode().split()\n"
        "        flags = \",\".join(sorted(f for f in flags if f != \"\\\\Recent\"))\n"
        "        lines.append(\" \".join([name, part[1].decode().split(\":\", 1)[1].strip(), when, flags]))\n"
        "print(\"\\n\".join(sorted(lines)))\n"
        "' " + std::to_string(port) + " " + user + " " + password);
}

// A loopback Dovecot with two accounts, trusted for TLS while the object lives.
struct TwoAccounts {
    TwoAccounts()
    {
        DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
        // The account may ask for TLS: the server's certificate is checked against the test authority.
        DVTransfer::SetExtraCABundle(server.CAFile().string());
    }
    ~TwoAccounts() { DVTransfer::SetExtraCABundle(""); }
    // alice's account as the set-up child takes it.
    std::string AliceSource() const
    {
        return "imap:" + std::to_string(server.ImapPort()) + ":alice:secret:" + server.CAFile().string();
    }
    static VelmoorTest::DovecotServer::Options Users()
    {
        VelmoorTest::DovecotServer::Options options;
        options.users = {{"alice", "secret", ""}, {"bob", "second", ""}};
        return options;
    }
    VelmoorTest::LogCapture quiet {700};
    VelmoorTest::DovecotServer server {Users()};
};

// Bob's account after a restore of the backed-up folders.
constexpr char kRestoredIntoBob[] = "Velmoor-Restored.Inbox <one@example.org> 2026-12-01T10:00:00Z \\Seen\n"
                                    "Velmoor-Restored.Inbox <two@example.org> 2026-12-02T22:30:15Z \\Seen\n"
                                    "Velmoor-Restored.Projects <three@example.org> 2026-11-30T13:05:00Z \\Seen\n"
                                    "Velmoor-Restored.Projects.P0 <five@example.org> 2026-12-04T06:30:00Z \\Seen\n"
                                    "Velmoor-Restored.Projects.P0 <four@example.org> 2026-12-03T00:15:00Z \\Seen\n";

// A restore task of the folders into bob's account, with the password kept for bob, started.
void StartRestoreIntoBob(VelmoorTest::EngineStart& engine, const VelmoorTest::DovecotServer& server,
                         VelmoorTaskTest::TestTaskManager& manager, const std::vector<std::string>& folderIds,
                         const std::string& keptPassword, std::shared_ptr<AssetRestoreTask>& task)
{
    engine.Keychain()->SetValue(DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.imap", "bob"),
                                keptPassword);
    std::shared_ptr<VMRAppCommon::AppTaskBase> made;
    ASSERT_EQ(manager.AddTask(VMRAppCommon::kRestoreTaskClassId, L"Restoring data to bob", nullptr, 0, made), 0);
    task = std::dynamic_pointer_cast<AssetRestoreTask>(made);
    ASSERT_TRUE(task);
    ASSERT_EQ(task->SetRestoreTarget(DraveneMIMEEngineCommon::StoreTypeIMAP,
                                     {VelmoorTest::LoopbackAccount(server.ImapPort(), "bob", "second", false)}, "",
                                     true),
              0);
    std::vector<VMRAppCommon::AssetListEntry> list;
    for (const auto& id : folderIds)
        list.push_back({engine.Agent()->GetUID(), "3f2504e0-4f89-41d3-9a0c-0305e82c3301", id, ""});
    ASSERT_EQ(task->SetFolderList(list, true), 0);
    task->SetFlag(VMRAppCommon::AppTaskFlagHold, false);
    manager.ScheduleTask(task->GetTaskId());
}

// The restore of the folders into bob's account, through the program's own task; true when it
// ended well.
void RestoreIntoBob(VelmoorTest::EngineStart& engine, const VelmoorTest::DovecotServer& server,
                    const std::vector<std::string>& folderIds, const std::string& keptPassword = "second")
{
    VMRAppCommon::SetTaskAgentManager(VMRAppCommon::MakeAgentTaskServices());
    VelmoorTaskTest::TaskFolder tasks;
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);
    std::shared_ptr<AssetRestoreTask> task;
    ASSERT_NO_FATAL_FAILURE(StartRestoreIntoBob(engine, server, *manager, folderIds, keptPassword, task));
    EXPECT_TRUE(VelmoorTaskTest::WaitForRuns(
        task, [&] { return task->GetState() != -1 && VelmoorTaskTest::RunHasEnded(task); }));
    EXPECT_EQ(task->GetState(), 0) << VelmoorTest::ReadFile(tasks.LogOf(task->GetTaskId()));
    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
    VMRAppCommon::SetTaskAgentManager(nullptr);
}

// The user at the sign-in prompt, for as long as the object lives: closes the first `dismissed`
// prompts, then types bob's password.
class BobAtTheSignInPrompt : public DraveneMIMEEngineCommon::IAuthenticationUIPresenter {
public:
    explicit BobAtTheSignInPrompt(int dismissed) : dismissed_(dismissed) {}
    static std::shared_ptr<BobAtTheSignInPrompt> Install(int dismissed)
    {
        auto presenter = std::make_shared<BobAtTheSignInPrompt>(dismissed);
        DraveneMIMEEngineCommon::AuthenticationUIProvider::Instance().SetDefaultPresenter(presenter);
        return presenter;
    }
    struct Uninstall {
        ~Uninstall() { DraveneMIMEEngineCommon::AuthenticationUIProvider::Instance().SetDefaultPresenter(nullptr); }
    };
    void BeginAuthenticationUI() override {}
    bool GetAuthenticationDetails(std::string&, std::string& secret, bool) override
    {
        secret = "second";
        return ++asked > dismissed_;
    }
    void EndAuthenticationUI() override {}
    void ShowAuthenticationError() override {}

    std::atomic<int> asked {0};

private:
    const int dismissed_;
};

// Into a second IMAP account on the loopback Dovecot: every message in the folder it was backed up
// from, at the time it arrived (its own date), marked read: flags are not kept by a backup, and the
// README says a restore marks every message read.
TEST_F(RealBackupRestore, AFreshEngineRestoresIntoAnIMAPAccount)
{
    TwoAccounts accounts;
    ASSERT_TRUE(accounts.server.Started()) << VelmoorTest::ReadFile(accounts.server.LogPath());
    const auto folders = VelmoorTest::MBOXFolderIds(mail);
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn());

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    std::vector<std::string> ids;
    for (const auto& [name, id] : folders)
        ids.push_back(id);
    ASSERT_NO_FATAL_FAILURE(RestoreIntoBob(engine, accounts.server, ids));

    EXPECT_EQ(IMAPListing(accounts.server.ImapPort(), "bob", "second"), kRestoredIntoBob);
}

// The password that was kept for the target account has changed: the restore asks for it, as a
// backup does, and goes on once the user has signed in; the new password is kept.
TEST_F(RealBackupRestore, ARefusedTargetPasswordIsAskedForAndTheRestoreGoesOn)
{
    TwoAccounts accounts;
    ASSERT_TRUE(accounts.server.Started()) << VelmoorTest::ReadFile(accounts.server.LogPath());
    std::vector<std::string> ids;
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn(ids));
    auto presenter = BobAtTheSignInPrompt::Install(0);
    BobAtTheSignInPrompt::Uninstall uninstall;

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    ASSERT_NO_FATAL_FAILURE(RestoreIntoBob(engine, accounts.server, ids, "an old password"));
    EXPECT_EQ(presenter->asked.load(), 1);
    std::string token = DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.imap", "bob");
    std::string kept;
    EXPECT_EQ(engine.Keychain()->GetValue(token, kept, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(kept, "second");
    EXPECT_NE(IMAPListing(accounts.server.ImapPort(), "bob", "second").find("Velmoor-Restored.Projects.P0 <four"),
              std::string::npos);
}

// The user closed the sign-in prompt of a restore whose target refuses the kept password: the
// task is suspended, and at the next start it runs again by itself, asks again and, once signed
// in, restores every message.
TEST_F(RealBackupRestore, ARestoreWhoseSignInWasClosedAsksAgainAtTheNextStart)
{
    TwoAccounts accounts;
    ASSERT_TRUE(accounts.server.Started()) << VelmoorTest::ReadFile(accounts.server.LogPath());
    std::vector<std::string> ids;
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn(ids));
    auto presenter = BobAtTheSignInPrompt::Install(1);
    BobAtTheSignInPrompt::Uninstall uninstall;

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    VMRAppCommon::SetTaskAgentManager(VMRAppCommon::MakeAgentTaskServices());
    struct Unset {
        ~Unset()
        {
            VMRAppCommon::SetAppTaskManager(nullptr);
            VMRAppCommon::SetTaskAgentManager(nullptr);
        }
    } unset;
    VelmoorTaskTest::TaskFolder tasks;
    std::string taskId;
    {
        auto manager = tasks.OpenManager();
        ASSERT_TRUE(manager);
        VMRAppCommon::SetAppTaskManager(manager);
        std::shared_ptr<AssetRestoreTask> task;
        ASSERT_NO_FATAL_FAILURE(StartRestoreIntoBob(engine, accounts.server, *manager, ids, "an old password", task));
        taskId = task->GetTaskId();
        EXPECT_TRUE(VelmoorTaskTest::WaitForRuns(
            task, [&] { return task->GetState() != -1 && VelmoorTaskTest::RunHasEnded(task); }));
        EXPECT_EQ(task->GetState(), 5) << VelmoorTest::ReadFile(tasks.LogOf(taskId));
        EXPECT_EQ(presenter->asked.load(), 1);
        VMRAppCommon::SetAppTaskManager(nullptr);
        manager->Close();
    }
    EXPECT_EQ(IMAPListing(accounts.server.ImapPort(), "bob", "second").find("Velmoor-Restored"), std::string::npos);

    // The next start.
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);
    auto task = manager->GetAppTask(taskId);
    ASSERT_TRUE(task);
    ASSERT_EQ(manager->ScheduleAllTasks(false), 0);
    EXPECT_TRUE(VelmoorTaskTest::WaitForRuns(
        task, [&] { return presenter->asked.load() == 2 && VelmoorTaskTest::RunHasEnded(task); }));
    EXPECT_EQ(task->GetState(), 0) << VelmoorTest::ReadFile(tasks.LogOf(taskId));
    EXPECT_EQ(presenter->asked.load(), 2);
    EXPECT_EQ(IMAPListing(accounts.server.ImapPort(), "bob", "second"), kRestoredIntoBob);
    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
}

// A folder without items is restored too: an IMAP account gets the mailbox, a folder of .eml
// files the directory.
TEST_F(RealBackupRestore, AnEmptyFolderIsRestored)
{
    TwoAccounts accounts;
    ASSERT_TRUE(accounts.server.Started()) << VelmoorTest::ReadFile(accounts.server.LogPath());
    std::ofstream(mail / "Empty.mbox", std::ios::binary).flush();
    const auto folders = VelmoorTest::MBOXFolderIds(mail);
    ASSERT_EQ(folders.size(), 4u);
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn());

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    std::vector<std::string> ids;
    for (const auto& [name, id] : folders)
        ids.push_back(id);
    ASSERT_NO_FATAL_FAILURE(RestoreIntoBob(engine, accounts.server, ids));
    std::string mailboxes;
    ASSERT_TRUE(accounts.server.Doveadm({"mailbox", "list", "-u", "bob"}, &mailboxes));
    EXPECT_NE(mailboxes.find("Velmoor-Restored.Empty\n"), std::string::npos) << mailboxes;
    EXPECT_NE(mailboxes.find("Velmoor-Restored.Projects.P0\n"), std::string::npos) << mailboxes;
}

// The same for an IMAP profile: the account backed up in a process of its own after flags were
// changed on the server; then, in a new process, every item exported to EML (compared with what
// Python's email reads of the messages the server was given) and restored into a second account.
TEST_F(RealBackupRestore, AFreshEngineExportsAndRestoresAnIMAPProfile)
{
    TwoAccounts accounts;
    ASSERT_TRUE(accounts.server.Started()) << VelmoorTest::ReadFile(accounts.server.LogPath());
    const struct {
        const char* folder;
        const char* name;
        const char* date;
    } seeded[] = {{"", "one", "Tue, 01 Dec 2026 10:00:00 +0000"},
                  {"", "two", "Wed, 02 Dec 2026 23:30:15 +0100"},
                  {"Projects", "three", "Mon, 30 Nov 2026 08:05:00 -0500"},
                  {"Projects.P0", "four", "Thu, 03 Dec 2026 00:15:00 +0000"},
                  {"Projects.P0", "five", "Fri, 04 Dec 2026 12:00:00 +0530"}};
    std::string files;
    for (const auto& s : seeded) {
        std::string message = Message(s.name, s.date);
        message = message.substr(message.find('\n') + 1);  // without the mbox separator line
        message.pop_back();
        accounts.server.AddMessage("alice", message, s.folder);
        const fs::path file = temp.Path() / (std::string(s.name) + ".eml");
        std::ofstream(file, std::ios::binary) << message;
        files += " " + file.string();
    }
    // A flag set on the server before the backup: the backup does not keep it.
    ASSERT_NE(RunCommand("/usr/bin/python3 -c '\n"
                         "import imaplib, sys\n"
                         "m = imaplib.IMAP4(\"127.0.0.1\", int(sys.argv[1])); m.login(\"alice\", \"secret\")\n"
                         "m.select(\"INBOX\"); m.store(\"1:*\", \"+FLAGS\", \"(\\\\Flagged)\"); m.logout()\n"
                         "' " + std::to_string(accounts.server.ImapPort()))
                  .rfind("command failed", 0),
              0u);

    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn(accounts.AliceSource()));

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    VMRAppCommon::ProfilePtr profile;
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> cache;
    ASSERT_NO_FATAL_FAILURE(OpenBackup(engine, profile, cache));
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> selected;
    std::vector<std::string> ids;
    std::function<void(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>&)> walk =
        [&](const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder) {
            for (const auto& child : folder->GetSubFolders()) {
                selected.push_back(child);
                ids.push_back(child->GetFolderId());
                walk(child);
            }
        };
    walk(cache->GetRootFolder(0));
    ASSERT_EQ(selected.size(), 3u);

    const fs::path out = temp.Path() / "export-eml";
    fs::create_directories(out);
    auto provider = std::make_shared<DraveneMIMEEngineCommon::OutputGeneralFormatStoreProvider>(
        DVPlatform::FromHostPath(out.string()), 7, std::vector<int> {3, 4, 5}, std::vector<int> {3, 4, 5}, true);
    DraveneMIMEEngineCommon::ExportResult result;
    int64_t counter = 0;
    // The export's report and the engine's log, shown when an item is not exported.
    const auto report = std::make_shared<VelmoorTest::LineLogger>();
    DraveneMIMEEngineCommon::RunExport({}, result, nullptr, selected, report, nullptr, provider, 0, true, counter);
    provider->CloseOutputStores(nullptr, nullptr);
    EXPECT_EQ(result.status, DraveneMIMEEngineCommon::ExportCompleted) << report->All() << accounts.quiet.Text();
    EXPECT_EQ(result.processed, 5);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(SortedLines(Digests(RunPython("eml " + out.string()))),
              SortedLines(Digests(RunPython("files" + files))));
    profile->CloseStores();

    ASSERT_NO_FATAL_FAILURE(RestoreIntoBob(engine, accounts.server, ids));
    EXPECT_EQ(IMAPListing(accounts.server.ImapPort(), "bob", "second"),
              "Velmoor-Restored.INBOX <one@example.org> 2026-12-01T10:00:00Z \\Seen\n"
              "Velmoor-Restored.INBOX <two@example.org> 2026-12-02T22:30:15Z \\Seen\n"
              "Velmoor-Restored.Projects <three@example.org> 2026-11-30T13:05:00Z \\Seen\n"
              "Velmoor-Restored.Projects.P0 <five@example.org> 2026-12-04T06:30:00Z \\Seen\n"
              "Velmoor-Restored.Projects.P0 <four@example.org> 2026-12-03T00:15:00Z \\Seen\n");
}

// A message with neither a Date nor a Received header, as mail from a script or an old client
// may be: only where it was kept tells when it arrived.
std::string UndatedMessage(const std::string& name)
{
    return "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: " + name + "\r\nMessage-ID: <" +
           name + "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nBody of " +
           name + ".\r\n";
}

// Restored into a second account, an undated message keeps the time it had arrived at its
// source, from an IMAP account (the server's internal date, which the source's APPEND set) and
// from an mbox file (its "From " line), however long after that the backup and the restore ran.
TEST_F(RealBackupRestore, AnUndatedMessageIsRestoredWithTheTimeItArrivedAtItsSource)
{
    TwoAccounts accounts;
    ASSERT_TRUE(accounts.server.Started()) << VelmoorTest::ReadFile(accounts.server.LogPath());
    const fs::path file = temp.Path() / "undated.eml";
    std::ofstream(file, std::ios::binary) << UndatedMessage("undated-imap");
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c '\n"
                         "import imaplib, sys\n"
                         "m = imaplib.IMAP4(\"127.0.0.1\", int(sys.argv[1])); m.login(\"alice\", \"secret\")\n"
                         "r = m.append(\"INBOX\", None, \"\\x2205-Mar-2021 14:02:03 +0100\\x22\", "
                         "open(sys.argv[2], \"rb\").read())\n"
                         "print(r[0]); m.logout()\n"
                         "' " + std::to_string(accounts.server.ImapPort()) + " " + file.string()),
              "OK\n");
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn(accounts.AliceSource()));
    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    VMRAppCommon::ProfilePtr profile;
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> cache;
    ASSERT_NO_FATAL_FAILURE(OpenBackup(engine, profile, cache));
    std::vector<std::string> ids;
    for (const auto& folder : cache->GetRootFolder(0)->GetSubFolders())
        ids.push_back(folder->GetFolderId());
    profile->CloseStores();
    ASSERT_FALSE(ids.empty());
    ASSERT_NO_FATAL_FAILURE(RestoreIntoBob(engine, accounts.server, ids));
    EXPECT_EQ(IMAPListing(accounts.server.ImapPort(), "bob", "second"),
              "Velmoor-Restored.INBOX <undated-imap@example.org> 2021-03-05T13:02:03Z \\Seen\n");
}

TEST_F(RealBackupRestore, AnUndatedMessageOfAnMboxFileIsRestoredWithItsFromLinesTime)
{
    TwoAccounts accounts;
    ASSERT_TRUE(accounts.server.Started()) << VelmoorTest::ReadFile(accounts.server.LogPath());
    std::string undated = UndatedMessage("undated-mbox");
    for (size_t at = undated.find("\r\n"); at != std::string::npos; at = undated.find("\r\n", at))
        undated.erase(at, 1);
    std::ofstream(mail / "Undated.mbox", std::ios::binary)
        << "From ann@example.org Fri Mar  5 13:02:03 2021\n" << undated << "\n"
        << Message("dated", "Tue, 01 Dec 2026 10:00:00 +0000");
    std::vector<std::string> ids;
    for (const auto& [name, id] : VelmoorTest::MBOXFolderIds(mail))
        if (name == u"Undated")
            ids.push_back(id);
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn());

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    ASSERT_NO_FATAL_FAILURE(RestoreIntoBob(engine, accounts.server, ids));
    // The dated message behind it keeps its own date, not its "From " line's.
    EXPECT_EQ(IMAPListing(accounts.server.ImapPort(), "bob", "second"),
              "Velmoor-Restored.Undated <dated@example.org> 2026-12-01T10:00:00Z \\Seen\n"
              "Velmoor-Restored.Undated <undated-mbox@example.org> 2021-03-05T13:02:03Z \\Seen\n");
}

// The subjects of the messages under a folder tree of restored .eml files, sorted.
std::vector<std::string> RestoredSubjects(const fs::path& target)
{
    std::vector<std::string> subjects;
    if (!fs::exists(target))
        return subjects;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".eml")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Subject: ", 0) == 0) {
                line = line.substr(9);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                subjects.push_back(line);
                break;
            }
        }
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
}

// A restore and a source clean-up given every folder of the backup and search terms take exactly
// the items the finder's query selects, from every folder (the nested one too): the restore writes
// those and no others into EML files; the clean-up's walk lists those and no others.
TEST_F(RealBackupRestore, FoldersWithSearchTermsTakeExactlyTheQuerysItems)
{
    const auto folders = VelmoorTest::MBOXFolderIds(mail);
    ASSERT_EQ(folders.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn());
    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    VMRAppCommon::SetTaskAgentManager(VMRAppCommon::MakeAgentTaskServices());
    VelmoorTaskTest::TaskFolder tasks;
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);
    std::vector<VMRAppCommon::AssetListEntry> list;
    for (const auto& [name, id] : folders)
        list.push_back({engine.Agent()->GetUID(), "3f2504e0-4f89-41d3-9a0c-0305e82c3301", id, ""});
    auto run = [&](const std::shared_ptr<VMRAppCommon::AppTaskBase>& task) {
        task->SetFlag(VMRAppCommon::AppTaskFlagHold, false);
        manager->ScheduleTask(task->GetTaskId());
        EXPECT_TRUE(VelmoorTaskTest::WaitForRuns(task, [&] {
            return task->GetState() != -1 && VelmoorTaskTest::RunHasEnded(task);
        }));
        std::string log;
        for (const auto& line : VelmoorTaskTest::TaskLogEntries(tasks.LogOf(task->GetTaskId())))
            log += line + "\n";
        return log;
    };

    const struct {
        VMRAppCommon::AssetDeleteTask::Filter terms;
        std::vector<std::string> subjects;
    } cases[] = {
        {{{"subject", "four"}}, {"four"}},                       // the nested folder only
        {{{"subject", "two"}}, {"two"}},                         // one of two in its folder
        {{{"from", "ann"}}, {"five", "four", "one", "three", "two"}},
        {{{"subject", "nothing-like-it"}}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terms.front().first + ":" + c.terms.front().second);
        std::shared_ptr<VMRAppCommon::AppTaskBase> made;
        ASSERT_EQ(manager->AddTask(VMRAppCommon::kRestoreTaskClassId, L"Restoring data to target", nullptr, 0, made),
                  0);
        auto restore = std::dynamic_pointer_cast<AssetRestoreTask>(made);
        ASSERT_TRUE(restore);
        const fs::path target = temp.Path() / ("restored-" + std::to_string(++n));
        fs::create_directories(target);
        ASSERT_EQ(restore->SetRestoreTarget(DraveneMIMEEngineCommon::StoreTypeEML,
                                            {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
                                                DVPlatform::FromHostPath(target.string()), 0, 0, 0, "", 0)},
                                            "", true),
                  0);
        ASSERT_EQ(restore->SetFolderList(list, true), 0);
        ASSERT_EQ(restore->SetAssetQueryFilter(c.terms), 0);
        const std::string restoreLog = run(restore);
        EXPECT_EQ(restore->GetState(), 0) << restoreLog;
        EXPECT_EQ(RestoredSubjects(target), c.subjects) << restoreLog;
        EXPECT_EQ(restoreLog.find("Filtering the items of a folder is not available"), std::string::npos);

        ASSERT_EQ(manager->AddTask(VMRAppCommon::kDeleteTaskClassId, L"Deleting data from source", nullptr, 0, made),
                  0);
        auto cleanup = std::dynamic_pointer_cast<VMRAppCommon::AssetDeleteTask>(made);
        ASSERT_TRUE(cleanup);
        ASSERT_EQ(cleanup->SetFolderList(list, true), 0);
        ASSERT_EQ(cleanup->SetAssetQueryFilter(c.terms), 0);
        const std::string cleanupLog = run(cleanup);
        std::vector<std::string> walked;
        for (const char* subject : {"one", "two", "three", "four", "five"})
            if (cleanupLog.find("Subject : " + std::string(subject) + "\r\n[") != std::string::npos)
                walked.push_back(subject);
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(walked, c.subjects) << cleanupLog;
    }
    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
    VMRAppCommon::SetTaskAgentManager(nullptr);
}

// The subjects of every message a restore wrote, sorted, as Python reads the target: a folder
// tree of .eml files or of mbox files, a PST file (pypff) or an IMAP account (imaplib).
std::vector<std::string> SubjectsIn(const std::string& kind, const fs::path& where, int port = 0)
{
    std::string script;
    if (kind == "eml" || kind == "mbox")
        script = "import email, mailbox, os, sys\n"
                 "for folder, _, files in os.walk(sys.argv[1]):\n"
                 "    for name in files:\n"
                 "        path = os.path.join(folder, name)\n"
                 "        if name.endswith('.eml'):\n"
                 "            print(email.message_from_bytes(open(path, 'rb').read())['Subject'])\n"
                 "        elif not name.startswith('.') and os.path.getsize(path) > 0 and sys.argv[2] == 'mbox':\n"
                 "            for m in mailbox.mbox(path, create=False): print(m['Subject'])\n";
    else if (kind == "pst")
        script = "import sys, pypff\n"
                 "f = pypff.file(); f.open(sys.argv[1])\n"
                 "def walk(folder):\n"
                 "    for i in range(folder.number_of_sub_messages): print(folder.get_sub_message(i).subject)\n"
                 "    for i in range(folder.number_of_sub_folders): walk(folder.get_sub_folder(i))\n"
                 "walk(f.get_root_folder())\n";
    else
        script = "import email, imaplib, re, sys\n"
                 "m = imaplib.IMAP4('127.0.0.1', int(sys.argv[2])); m.login('bob', 'second')\n"
                 "for entry in m.list()[1]:\n"
                 "    name = re.match(rb'\\(.*?\\) \\S+ (.*)', entry).group(1).strip(b'\"').decode()\n"
                 "    if int(m.select('\"' + name + '\"', readonly=True)[1][0]) == 0: continue\n"
                 "    for part in m.fetch('1:*', '(BODY.PEEK[HEADER.FIELDS (SUBJECT)])')[1]:\n"
                 "        if isinstance(part, tuple): print(email.message_from_bytes(part[1])['Subject'])\n";
    const fs::path file = where.parent_path() / ("list-" + kind + ".py");
    std::ofstream(file, std::ios::binary) << script;
    const std::string argument = kind == "imap" ? std::to_string(port) : kind;
    std::string output = RunCommand("/usr/bin/python3 " + file.string() + " " + where.string() + " " + argument);
    std::vector<std::string> subjects;
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = std::min(output.find('\n', at), output.size());
        if (end > at)
            subjects.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
}

// Messages of the message archive damaged in place, by their places in the order the backup wrote
// them: bytes inside their compressed data (the archive of a profile without a password holds one
// zstd frame per message).
void DamageMessages(const fs::path& stores, const std::vector<size_t>& places)
{
    fs::path archive;
    for (const auto& entry : fs::recursive_directory_iterator(stores))
        if (entry.path().filename() == "00.orv" && entry.path().parent_path().filename() == "Mails")
            archive = entry.path();
    ASSERT_FALSE(archive.empty());
    std::string bytes = VelmoorTest::ReadFile(archive);
    std::vector<size_t> frames;
    for (size_t at = bytes.find("\x28\xb5\x2f\xfd"); at != std::string::npos; at = bytes.find("\x28\xb5\x2f\xfd", at + 4))
        frames.push_back(at);
    for (const size_t place : places) {
        ASSERT_LT(place, frames.size());
        for (size_t at = frames[place] + 12; at < frames[place] + 20 && at < bytes.size(); ++at)
            bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    }
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
}

// Folders A and B of four messages each backed up, and afterwards in the archive the first message
// of A damaged and, for a restore, the last of B too (the run's last item).
void RealBackupRestore::BackUpTwoFoldersWithTheFirstMessageDamaged(std::map<std::u16string, std::string>& folders,
                                                                    bool lastToo)
{
    fs::remove_all(mail);
    fs::create_directories(mail);
    {
        std::ofstream a(mail / "A.mbox", std::ios::binary);
        std::ofstream b(mail / "B.mbox", std::ios::binary);
        for (int n = 1; n <= 4; ++n) {
            a << Message("a" + std::to_string(n), "Tue, 01 Dec 2026 10:0" + std::to_string(n) + ":00 +0000");
            b << Message("b" + std::to_string(n), "Wed, 02 Dec 2026 11:0" + std::to_string(n) + ":00 +0000");
        }
    }
    folders = VelmoorTest::MBOXFolderIds(mail);
    ASSERT_EQ(folders.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(BackUpInAnEngineOfItsOwn());
    // The archive as the backup wrote it, for the tests that make it whole again.
    for (const auto& entry : fs::recursive_directory_iterator(temp.Path() / "stores"))
        if (entry.path().filename() == "00.orv" && entry.path().parent_path().filename() == "Mails")
            wholeArchive = {entry.path(), VelmoorTest::ReadFile(entry.path())};
    ASSERT_NO_FATAL_FAILURE(DamageMessages(temp.Path() / "stores", lastToo ? std::vector<size_t> {0, 7}
                                                                           : std::vector<size_t> {0}));
}

// The export of the same backup into .eml and mbox files: the seven, and the damaged one named
// in the report with the reason.
TEST_F(RealBackupRestore, ADamagedItemIsNamedInTheExportReportAndEveryOtherItemIsExported)
{
    std::map<std::u16string, std::string> ids;
    ASSERT_NO_FATAL_FAILURE(BackUpTwoFoldersWithTheFirstMessageDamaged(ids));
    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    VMRAppCommon::ProfilePtr profile;
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> cache;
    ASSERT_NO_FATAL_FAILURE(OpenBackup(engine, profile, cache));
    const auto folders = BackupFolders(cache);
    ASSERT_EQ(folders.size(), 2u);
    const std::vector<std::string> intact {"a2", "a3", "a4", "b1", "b2", "b3", "b4"};
    for (const auto& [code, kind] : {std::pair {7, "eml"}, std::pair {6, "mbox"}}) {
        SCOPED_TRACE(kind);
        const fs::path out = temp.Path() / (std::string("export-") + kind);
        fs::create_directories(out);
        auto provider = std::make_shared<DraveneMIMEEngineCommon::OutputGeneralFormatStoreProvider>(
            DVPlatform::FromHostPath(out.string()), code, std::vector<int> {3, 4, 5}, std::vector<int> {3, 4, 5},
            true);
        DraveneMIMEEngineCommon::ExportResult result;
        int64_t counter = 0;
        const auto report = std::make_shared<VelmoorTest::LineLogger>();
        DraveneMIMEEngineCommon::RunExport({}, result, nullptr, folders, report, nullptr, provider, 0, true, counter);
        provider->CloseOutputStores(nullptr, nullptr);
        EXPECT_EQ(result.processed, 7) << report->All();
        EXPECT_EQ(result.failed, 1) << report->All();
        EXPECT_EQ(SubjectsIn(kind, out), intact) << report->All();
        EXPECT_NE(report->All().find("[Error] Not exported: it could not be read (Decompression error : error in "
                                     "asset stream.).\nFolder: \\A\nSubject: a1\nDate: Tue, 01 Dec 2026 10:01:00 "
                                     "+0000\nFrom: Ann <ann@example.org>"),
                  std::string::npos)
            << report->All();
    }
    profile->CloseStores();
}

// A damaged message of a backup costs that message only: a restore into a folder of .eml files, of
// mbox files, a PST file and an IMAP account writes every other, folder B too, names each damaged
// one by its folder, subject, date and sender with the reason (never by its internal address) and
// ends with failures counted; Resume tries the damaged ones again (the run's last item among them)
// and nothing else.
TEST_F(RealBackupRestore, ADamagedItemIsNamedAndLeftOutAndEveryOtherItemIsRestored)
{
    TwoAccounts accounts;
    ASSERT_TRUE(accounts.server.Started()) << VelmoorTest::ReadFile(accounts.server.LogPath());
    std::map<std::u16string, std::string> folders;
    ASSERT_NO_FATAL_FAILURE(BackUpTwoFoldersWithTheFirstMessageDamaged(folders, true));

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    VMRAppCommon::SetTaskAgentManager(VMRAppCommon::MakeAgentTaskServices());
    VelmoorTaskTest::TaskFolder tasks;
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);
    engine.Keychain()->SetValue(DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.imap", "bob"), "second");

    const std::vector<std::string> intact {"a2", "a3", "a4", "b1", "b2", "b3"};
    const struct {
        const char* kind;
        int storeType;
    } targets[] = {{"eml", DraveneMIMEEngineCommon::StoreTypeEML},
                   {"mbox", DraveneMIMEEngineCommon::StoreTypeMBOX},
                   {"pst", DraveneMIMEEngineCommon::StoreTypePST},
                   {"imap", DraveneMIMEEngineCommon::StoreTypeIMAP}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.kind);
        const fs::path target = temp.Path() / (std::string("restored-") + t.kind);
        fs::path where = target;
        std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase> location;
        if (t.storeType == DraveneMIMEEngineCommon::StoreTypeIMAP) {
            location = VelmoorTest::LoopbackAccount(accounts.server.ImapPort(), "bob", "second", false);
        } else {
            fs::create_directories(target);
            // A PST is restored into as the file it is.
            if (t.storeType == DraveneMIMEEngineCommon::StoreTypePST) {
                DraveneMIMEEngineCommon::RegisterPSTStoreCreators();
                DraveneMIMEEngineCommon::RegisterConverters();
                where = target / "restored.pst";
                ASSERT_EQ(DraveneMIMEEngineCommon::CreatePSTFromTemplate(DVPlatform::FromHostPath(where.string())), 0);
            }
            location = DraveneMIMEEngineCommon::MakeLocalStorageLocation(DVPlatform::FromHostPath(where.string()), 0,
                                                                        0, 0, "", 0);
        }
        std::shared_ptr<VMRAppCommon::AppTaskBase> made;
        ASSERT_EQ(manager->AddTask(VMRAppCommon::kRestoreTaskClassId, L"Restoring data", nullptr, 0, made), 0);
        auto task = std::dynamic_pointer_cast<AssetRestoreTask>(made);
        ASSERT_TRUE(task);
        ASSERT_EQ(task->SetRestoreTarget(t.storeType, {location}, "", true), 0);
        std::vector<VMRAppCommon::AssetListEntry> list;
        for (const auto& [name, id] : folders)
            list.push_back({engine.Agent()->GetUID(), "3f2504e0-4f89-41d3-9a0c-0305e82c3301", id, ""});
        ASSERT_EQ(task->SetFolderList(list, true), 0);
        const auto runOnce = [&] {
            task->SetFlag(VMRAppCommon::AppTaskFlagHold, false);
            manager->ScheduleTask(task->GetTaskId());
            EXPECT_TRUE(VelmoorTaskTest::WaitForRuns(
                task, [&] { return task->GetState() != -1 && VelmoorTaskTest::RunHasEnded(task); }));
            std::string log;
            for (const auto& line : VelmoorTaskTest::TaskLogEntries(tasks.LogOf(task->GetTaskId())))
                log += line + "\n";
            return log;
        };
        const std::string first = runOnce();
        EXPECT_EQ(task->GetState(), DraveneCommon::OperationDoneWithWarnings) << first << accounts.quiet.Text();
        EXPECT_EQ(SubjectsIn(t.kind, where, accounts.server.ImapPort()), intact) << first;
        // The damaged message named by what the user knows of it, with the reason.
        EXPECT_NE(first.find("Folder: \\A\r\nSubject: a1\r\nDate: Tue, 01 Dec 2026 10:01:00 +0000\r\nFrom: Ann "
                             "<ann@example.org>"),
                  std::string::npos)
            << first;
        EXPECT_NE(first.find("[Failed] Not restored: its copy in the backup could not be read"), std::string::npos)
            << first;
        EXPECT_NE(first.find("Folder: \\B\r\nSubject: b4\r\n"), std::string::npos) << first;
        EXPECT_NE(first.find("Number of items successfully processed: 6"), std::string::npos) << first;
        EXPECT_NE(first.find("Completed with failures: 2 items not restored (named above)."), std::string::npos)
            << first;
        EXPECT_EQ(first.find("0x"), std::string::npos) << first;

        // Resume: the one that failed is tried again, alone; the seven are not written twice.
        const size_t before = first.size();
        const std::string second = runOnce().substr(before);
        EXPECT_EQ(task->GetState(), DraveneCommon::OperationDoneWithWarnings) << second;
        EXPECT_NE(second.find("Subject: a1"), std::string::npos) << second;
        EXPECT_NE(second.find("Subject: b4"), std::string::npos) << second;
        EXPECT_NE(second.find("Number of items successfully processed: 0"), std::string::npos) << second;
        EXPECT_NE(second.find("Completed with failures: 2 items not restored (named above)."), std::string::npos)
            << second;
        EXPECT_EQ(SubjectsIn(t.kind, where, accounts.server.ImapPort()), intact) << second;
    }
    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
    VMRAppCommon::SetTaskAgentManager(nullptr);
}

// A restore that ended with failures offers, on its task's page, to retry them, saying how many;
// "Retry" there, once the archive is whole again, restores those items and only them, and the
// task completes with no offer left. The same into .eml files and an mbox file.
TEST_F(RealBackupRestore, ARestoreWithFailuresIsRetriedFromItsPageForTheFailedItemsOnly)
{
    std::map<std::u16string, std::string> folders;
    ASSERT_NO_FATAL_FAILURE(BackUpTwoFoldersWithTheFirstMessageDamaged(folders, true));
    ASSERT_FALSE(wholeArchive.first.empty());
    const std::string damaged = VelmoorTest::ReadFile(wholeArchive.first);

    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    VMRAppCommon::SetTaskAgentManager(VMRAppCommon::MakeAgentTaskServices());
    VelmoorTaskTest::TaskFolder tasks;
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);

    const std::vector<std::string> intact {"a2", "a3", "a4", "b1", "b2", "b3"};
    const std::vector<std::string> all {"a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4"};
    const struct {
        const char* kind;
        int storeType;
    } targets[] = {{"eml", DraveneMIMEEngineCommon::StoreTypeEML}, {"mbox", DraveneMIMEEngineCommon::StoreTypeMBOX}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.kind);
        std::ofstream(wholeArchive.first, std::ios::binary | std::ios::trunc) << damaged;
        const fs::path target = temp.Path() / (std::string("retried-") + t.kind);
        auto task = AddRestoreTask(*manager, engine, folders, t.storeType, target, -1);
        ASSERT_TRUE(task);
        const auto logText = [&] {
            std::string log;
            for (const auto& line : VelmoorTaskTest::TaskLogEntries(tasks.LogOf(task->GetTaskId())))
                log += line + "\n";
            return log;
        };
        manager->ScheduleTask(task->GetTaskId());
        ASSERT_TRUE(VelmoorTaskTest::WaitForRuns(
            task, [&] { return task->GetState() != -1 && VelmoorTaskTest::RunHasEnded(task); }));
        const std::string first = logText();
        EXPECT_EQ(task->GetState(), DraveneCommon::OperationDoneWithWarnings) << first;
        EXPECT_EQ(SubjectsIn(t.kind, target, 0), intact) << first;
        // The page's question: how many failed, and the one answer that tries them again.
        auto prompts = task->GetUserPrompts();
        ASSERT_EQ(prompts.size(), 1u) << first;
        EXPECT_EQ(prompts[0]->GetPromptId(), VMRAppCommon::kRetryFailedItemsPromptId);
        EXPECT_NE(prompts[0]->GetMessage().find("Completed with failures: 2 items could not be restored"),
                  std::string::npos)
            << prompts[0]->GetMessage();
        EXPECT_EQ(prompts[0]->GetOptions(), std::vector<std::string> {"Retry"});
        // Held, as every finished run: nothing but the answer runs it again.
        EXPECT_NE(task->GetFlags() & VMRAppCommon::AppTaskFlagHold, 0u);

        std::ofstream(wholeArchive.first, std::ios::binary | std::ios::trunc) << wholeArchive.second;
        ASSERT_EQ(task->AnswerUserPrompt(VMRAppCommon::kRetryFailedItemsPromptId, 0), 0);
        ASSERT_TRUE(VelmoorTaskTest::WaitForRuns(task, [&] {
            return VelmoorTaskTest::RunHasEnded(task) && logText().find("Task began", first.size()) != std::string::npos;
        }));
        const std::string second = logText().substr(first.size());
        EXPECT_EQ(task->GetState(), DraveneCommon::OperationSuccess) << second;
        EXPECT_NE(second.find("Number of items successfully processed: 2\n"), std::string::npos) << second;
        EXPECT_NE(second.find("Subject : a1\r\n[Success]"), std::string::npos) << second;
        EXPECT_NE(second.find("Subject : b4\r\n[Success]"), std::string::npos) << second;
        for (const auto& subject : intact)
            EXPECT_EQ(second.find("Subject : " + subject + "\r\n"), std::string::npos) << subject << "\n" << second;
        EXPECT_EQ(second.find("Completed with failures"), std::string::npos) << second;
        EXPECT_TRUE(task->GetUserPrompts().empty());
        EXPECT_EQ(SubjectsIn(t.kind, target, 0), all) << second;
    }
    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
    VMRAppCommon::SetTaskAgentManager(nullptr);
}

// Removes a source folder from the disk (moves it aside) once an export has written its first item.
class SourceTakenAway : public DraveneCommon::IProgressPresenter {
public:
    SourceTakenAway(fs::path source, fs::path aside) : source_(std::move(source)), aside_(std::move(aside)) {}
    void BeginProgress() override {}
    void EndProgress() override {}
    void SetItemCount(int64_t) override {}
    void SetTotal(int64_t) override {}
    void AddProgress(int64_t) override
    {
        if (++added_ == 1)
            fs::rename(source_, aside_);
    }
    void SetProgressText(std::u16string) override {}
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string) override {}
    void SetStatusText(std::u16string) override {}

private:
    fs::path source_, aside_;
    int added_ = 0;
};

// The paths of the disk a log names under `folder`: none in the system's backslash form, and each
// in the host's form, so that it names a file or folder that is there (the longest part of the
// line up to a space, "]", ")", ":" or "," that does). Folder paths inside a mail store ("\A")
// are no paths of the disk and are left alone. The number of paths named.
size_t ExpectHostPaths(const std::string& log, const fs::path& folder)
{
    const std::string host = folder.string() + "/";
    const std::string system = DVPlatform::WideToSystemNarrow(DVPlatform::FromHostPath(host));
    EXPECT_EQ(log.find(system), std::string::npos) << "a path in the system's form (" << system << ")\n" << log;
    size_t named = 0;
    for (size_t at = log.find(host); at != std::string::npos; at = log.find(host, at + 1), ++named) {
        const std::string rest = log.substr(at, log.find_first_of("\r\n", at) - at);
        const auto namesWhatIsThere = [&rest](size_t end) {
            const bool nameEnds = end == rest.size() || std::string(" ]):,").find(rest[end]) != std::string::npos;
            return nameEnds && fs::exists(rest.substr(0, end));
        };
        size_t end = rest.size();
        while (end > host.size() && !namesWhatIsThere(end))
            --end;
        EXPECT_GT(end, host.size()) << "names nothing that is there: " << rest;
        // Nor does the path go on in the system's form ("/a/b\\c").
        EXPECT_EQ(rest.substr(0, rest.find(' ')).find('\\'), std::string::npos) << rest;
    }
    return named;
}

// Every path of the disk that a backup's, an export's and a restore's log names is written as the
// host writes it, the runs' failures too: a backup whose source is gone, an export whose source is
// removed while it runs and one of a damaged item, and a restore of a damaged item.
TEST_F(RealBackupRestore, EveryPathALogNamesIsInTheHostsForm)
{
    std::map<std::u16string, std::string> folders;
    ASSERT_NO_FATAL_FAILURE(BackUpTwoFoldersWithTheFirstMessageDamaged(folders));
    const fs::path under = temp.Path().parent_path();
    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    auto profile = engine.ProfileManager()->GetProfile("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    ASSERT_TRUE(profile);

    // The backup: its source taken away, then back.
    fs::rename(mail, temp.Path() / "mail-moved");
    EXPECT_NE(profile->SyncWithSource(true), 0);
    fs::rename(temp.Path() / "mail-moved", mail);
    const std::string backupLog = VelmoorTest::ProfileLogText(profile);
    EXPECT_NE(backupLog.find("[Error] Backup failed as the source could not be found: " + mail.string()),
              std::string::npos)
        << backupLog;
    EXPECT_GE(ExpectHostPaths(backupLog, under), 1u);

    // The export of the backup, whose first message is damaged.
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> cache;
    ASSERT_NO_FATAL_FAILURE(OpenBackup(engine, profile, cache));
    const auto exportReport = [&](const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>>& selected,
                                  const fs::path& out, std::shared_ptr<DraveneCommon::IProgressPresenter> progress) {
        fs::create_directories(out);
        auto provider = std::make_shared<DraveneMIMEEngineCommon::OutputGeneralFormatStoreProvider>(
            DVPlatform::FromHostPath(out.string()), 7, std::vector<int> {3, 4, 5}, std::vector<int> {3, 4, 5}, true);
        auto logger = std::make_shared<DraveneMIMEEngineCommon::DraveneLogger>(
            DVPlatform::FromHostPath((out / "report.txt").string()), false, 0);
        DraveneMIMEEngineCommon::ExportResult result;
        int64_t counter = 0;
        DraveneMIMEEngineCommon::RunExport({}, result, progress, selected, logger, nullptr, provider, 0, true, counter);
        provider->CloseOutputStores(nullptr, nullptr);
        logger.reset();
        EXPECT_NE(result.status, DraveneMIMEEngineCommon::ExportCompleted);
        return VelmoorTest::ReadFile(out / "report.txt");
    };
    const std::string backupExport = exportReport(BackupFolders(cache), temp.Path() / "export", nullptr);
    EXPECT_NE(backupExport.find("Saved As: " + (temp.Path() / "export").string()), std::string::npos) << backupExport;
    EXPECT_GE(ExpectHostPaths(backupExport, under), 2u);

    // The export of a folder of .eml files removed while the export runs.
    const fs::path emlSource = temp.Path() / "eml-src";
    fs::create_directories(emlSource / "Inbox");
    for (int n = 1; n <= 5; ++n)
        std::ofstream(emlSource / "Inbox" / ("m" + std::to_string(n) + ".eml"), std::ios::binary)
            << Message("m" + std::to_string(n), "Tue, 01 Dec 2026 10:00:00 +0000");
    auto emlStore = std::make_shared<DraveneMIMEEngineCommon::EMLAssetStore>(
        DVPlatform::FromHostPath(emlSource.string()), u"", 1, u":memory:");
    ASSERT_EQ(emlStore->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    auto inbox = emlStore->GetRootFolder(0)->GetSubFolderByName(u"Inbox");
    ASSERT_TRUE(inbox);
    const std::string lostExport = exportReport(
        {inbox}, temp.Path() / "export-lost", std::make_shared<SourceTakenAway>(emlSource, temp.Path() / "eml-moved"));
    emlStore->CloseStore(nullptr, nullptr);
    fs::rename(temp.Path() / "eml-moved", emlSource);
    EXPECT_NE(lostExport.find("Processing Content From: " + emlSource.string() + "\r\n"), std::string::npos)
        << lostExport;
    EXPECT_NE(lostExport.find("[Error] The source " + emlSource.string() + " is gone"), std::string::npos)
        << lostExport;
    EXPECT_GE(ExpectHostPaths(lostExport, under), 3u);

    // The restore of the backup into a folder of .eml files.
    VMRAppCommon::SetTaskAgentManager(VMRAppCommon::MakeAgentTaskServices());
    VelmoorTaskTest::TaskFolder tasks;
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);
    int state = -1;
    std::string restoreLog;
    ASSERT_NO_FATAL_FAILURE(
        RestoreToEML(*manager, tasks, engine, folders, temp.Path() / "restored", -1, state, restoreLog));
    EXPECT_NE(restoreLog.find("[Failed] Not restored"), std::string::npos) << restoreLog;
    ExpectHostPaths(restoreLog, under);
    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
    VMRAppCommon::SetTaskAgentManager(nullptr);
    profile->CloseStores();
}

}  // namespace RealBackupRestoreTest
