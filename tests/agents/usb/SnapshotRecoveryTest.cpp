// The copy to a registered drive of a backup whose archive collection has lost items: a real mbox
// backup (or one of an IMAP account on a loopback server), items taken out of the collection's
// index, then the snapshot copied onto a loop-mounted image as the drive's agent copies it. An item
// whose content is still had as a duplicate comes back on the drive in its own folder, as does one
// that the open source of an IMAP account still holds, fetched from the server; one of which no
// copy is left anywhere is named in the log, as is one only an open mbox source holds, and the copy
// of everything else still succeeds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agents/usb/AutoSnapshotUSBManager.h"
#include "agents/usb/SnapshotAgent.h"
#include "agents/usb/WinUSBDriveWatcher.h"
#include "platform/HostPath.h"
#include "profiles/engine/CollectionItemCopy.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveStoreIterator.h"
#include "streams/ContainerData.h"
#include "tests/agents/usb/USBTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/support/engine/IMAPAccountProfile.h"

namespace SnapshotRecoveryTest {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using namespace DraveneMIMEEngineCommon;
using USBDriveWatcherLocal::WinUSBDriveWatcher;

constexpr char kProfileUID[] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

std::string Message(const std::string& name)
{
    return "From ann@example.org Tue Dec  1 10:00:00 2026\nFrom: Ann <ann@example.org>\nTo: Bob <bob@example.org>\n"
           "Subject: " + name + "\nDate: Tue, 01 Dec 2026 10:00:00 +0000\nMessage-ID: <" + name +
           "@example.org>\n\nBody of " + name + ".\n\n";
}

std::string ProfileLog(const ProfilePtr& profile)
{
    std::ifstream in(DVPlatform::ToHostPath(profile->GetDataDirectory()) + "/orvane.profile.log", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

// The subject of a stored message.
std::string SubjectOf(const std::string& message)
{
    const size_t at = message.find("Subject: ");
    return at == std::string::npos ? std::string() : message.substr(at + 9, message.find_first_of("\r\n", at) - at - 9);
}

class SnapshotRecovery : public USBTest::MountNamespaceTest {
protected:
    // Every e-mail of the snapshot in the agent's folder: collection id -> "folder/subject"; its
    // bytes by id into `contents` when given.
    std::map<uint64_t, std::string> SnapshotMail(const std::u16string& targetFolder,
                                                 std::map<uint64_t, std::string>* contents = nullptr)
    {
        const std::u16string target = targetFolder + u"\\" + DVPlatform::FromUTF8(kProfileUID);
        std::map<uint64_t, std::string> mail;
        ArchivedStorage::UUIDBytes id {};
        ArchivedStorage::ParseUUIDText(kProfileUID, id.data());
        auto location = MakeLocalStorageLocation(target, 0, 1, 1, "", 0);
        auto snapshot = std::make_shared<ArchiveStore>(id, location, ArchiveStore::kDefaultMaxArchiveSize, 500, u"",
                                                       ArchiveStore::kArchiveStoreType);
        if (snapshot->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
            return {{0, "<not opened>"}};
        snapshot->PrepareFolders(FolderUpdateCallback());
        for (ArchivedStorage::ArchiveStoreIterator cursor(snapshot, ArchivedStorage::Email, 0); cursor.Current().item;
             cursor.MoveNext()) {
            auto item = cursor.Current().item;
            ArchivedStorage::ArchiveItemAddress parent;
            std::memcpy(&parent, item->GetEntry().ItemUUID, sizeof parent);
            auto folder = snapshot->GetFolderAsset(parent);
            auto bytes = DVByteVectorData(std::shared_ptr<DVDataStreamIn>(item)).Data();
            const std::string text(bytes->begin(), bytes->end());
            mail[item->GetEntry().CollectionID] =
                (folder ? DVPlatform::ToUTF8(folder->GetName()) : std::string("?")) + "/" + SubjectOf(text);
            if (contents)
                (*contents)[item->GetEntry().CollectionID] = text;
        }
        snapshot->CloseStore(nullptr, nullptr);
        return mail;
    }

    // The profile's backup of the mail folder, its first run done.
    std::shared_ptr<VMRProfileBase> BackUp(const fs::path& mail)
    {
        EXPECT_EQ(engine.Start(), 0);
        return BackUp(VelmoorTest::MBOXProfileSetup(mail, temp.Path() / "stores"));
    }
    // The profile set up from the record on the started engine, its first run done.
    std::shared_ptr<VMRProfileBase> BackUp(const std::shared_ptr<VMRProfileSetupInfo>& setup)
    {
        EXPECT_TRUE(setup);
        ProfilePtr made;
        if (setup)
            EXPECT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 0);
        if (!made)
            return nullptr;
        EXPECT_EQ(made->SyncWithSource(true), 0) << ProfileLog(made);
        return std::dynamic_pointer_cast<VMRProfileBase>(made);
    }
    // Every e-mail the collection holds, as "folder/subject" by id; the ids of the copies `takenOut`
    // names (subjects, "alias" for the second copy of a message) leave the collection's index. The
    // bytes of each go by id into `contents` when given.
    std::map<uint64_t, std::string> BackedUpTakingOut(VMRProfileBase& base, const std::vector<std::string>& takenOut,
                                                      std::map<std::string, uint64_t>& ids,
                                                      std::map<uint64_t, std::string>* contents = nullptr)
    {
        std::map<uint64_t, std::string> backedUp;
        EXPECT_EQ(base.OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
        auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(base.GetStores(StoreRoleBackup).front());
        EXPECT_TRUE(collection);
        if (!collection)
            return backedUp;
        const uint64_t max = collection->GetMaxItemID(0);
        std::string removed;
        for (uint64_t id = 1; id <= max; ++id) {
            CollectionItemCopy copy;
            if (!ReadCollectionItem(collection, id, true, copy) || copy.itemType != ArchivedStorage::Email)
                continue;
            CollectionItemCopy own;
            ReadCollectionItem(collection, id, false, own);
            const std::string subject = SubjectOf(std::string(copy.data->begin(), copy.data->end()));
            collection->PrepareFolders(FolderUpdateCallback());
            auto folder = collection->GetFolderAsset(own.folder);
            backedUp[id] = (folder ? DVPlatform::ToUTF8(folder->GetName()) : std::string("?")) + "/" + subject;
            if (contents)
                (*contents)[id] = std::string(copy.data->begin(), copy.data->end());
            const std::string name = own.IsRealItem() ? subject : "alias";
            if (std::find(takenOut.begin(), takenOut.end(), name) != takenOut.end()) {
                ids[name] = id;
                removed += (removed.empty() ? "" : ", ") + std::to_string(id);
            }
        }
        EXPECT_EQ(ids.size(), takenOut.size());
        const std::string remove = "DELETE FROM `ArchiveCollectionStore.ItemRecords` WHERE `ItemID` IN (" + removed + ")";
        EXPECT_EQ(sqlite3_exec(collection->GetDatabase(), remove.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        base.CloseStores();
        return backedUp;
    }
    // The drive: a vfat image, registered for the profile as the profile settings register one;
    // its agent, once the watcher has seen the drive.
    std::shared_ptr<SnapshotAgent> RegisterStick(const std::string& agentUID)
    {
        stick = std::make_unique<USBTest::MountedImage>(temp.Path() / "stick.img", USBTest::StickFileSystem(),
                                                        "VMRSNAP");
        EXPECT_TRUE(stick->Mount(temp.Path() / "stick"));
        watcher.StartMonitoring();
        const std::string drive = stick->DriveName();
        EXPECT_TRUE(USBTest::WaitUntil([&] {
            auto drives = watcher.GetDrives();
            return std::find(drives.begin(), drives.end(), drive) != drives.end();
        }));
        USBTest::CreateAgentAttributes(db.Db());
        manager = std::make_shared<AutoSnapshotUSBManager>(db.Db(), &watcher);
        EXPECT_EQ(manager->AddProfileConfiguration({"Stick", manager->GetConfigurationUID(drive), false, agentUID,
                                                    kProfileUID}),
                  0);
        EXPECT_EQ(manager->GetSnapshotAgents().size(), 1u);
        return manager->GetSnapshotAgents().empty() ? nullptr : manager->GetSnapshotAgents().front();
    }
    // The snapshot copied onto a registered drive while the profile's source is open (an automatic
    // backup keeps it so); the copy succeeds without an error line. `log` receives the profile's log.
    std::shared_ptr<SnapshotAgent> CopyWhileTheSourceIsOpen(const std::shared_ptr<VMRProfileBase>& base, std::string& log)
    {
        EXPECT_EQ(base->OpenStores(nullptr, nullptr, ProfileOpenForBackup, true), 0);
        EXPECT_TRUE(base->GetStores(StoreRoleSource).front()->GetOpenState());
        auto agent = RegisterStick(engine.Agent()->GetUID());
        if (agent) {
            EXPECT_EQ(agent->CopyProfileSnapshot(), 0);
            EXPECT_EQ(agent->GetStatus(), 0);
        }
        base->CloseStores();
        log = ProfileLog(base);
        EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
        EXPECT_NE(log.find("[Success] Export process completed successfully."), std::string::npos) << log;
        return agent;
    }
    void TearDown() override
    {
        if (manager) {
            watcher.StopMonitoring();
            manager->Clear();
        }
        MountNamespaceTest::TearDown();
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
    VelmoorTest::EngineStart engine {temp.Path() / "AppData"};
    std::unique_ptr<USBTest::MountedImage> stick;
    WinUSBDriveWatcher watcher;
    VelmoorTest::ProfileTestDatabase db;
    std::shared_ptr<AutoSnapshotUSBManager> manager;
};

TEST_F(SnapshotRecovery, ItemsNoCollectionHoldsAreRebuiltOnTheDriveOrNamedWhenNoCopyIsLeft)
{
    if (!inside)
        return;
    const fs::path mail = temp.Path() / "mail";
    fs::create_directories(mail);
    // "shared" is in both folders: the second copy is stored as an alias of the first. Each folder
    // ends with a message that stays, so the items taken out are never the collection's last.
    std::ofstream(mail / "Inbox.mbox", std::ios::binary) << Message("shared") << Message("lonely") << Message("kept");
    std::ofstream(mail / "Archive.mbox", std::ios::binary) << Message("shared") << Message("tail");

    auto base = BackUp(mail);
    ASSERT_TRUE(base);
    ProfilePtr profile = base;

    // The alias of "shared" and the only copy of "lonely" leave the collection's index; "lonely"
    // leaves the source too, so no copy of it is left anywhere.
    std::map<std::string, uint64_t> ids;
    const auto backedUp = BackedUpTakingOut(*base, {"alias", "lonely"}, ids);
    ASSERT_EQ(backedUp.size(), 5u);
    ASSERT_EQ(ids.size(), 2u) << "the second copy of a message is stored as an alias";
    std::ofstream(mail / "Inbox.mbox", std::ios::binary | std::ios::trunc) << Message("shared") << Message("kept");

    auto agent = RegisterStick(engine.Agent()->GetUID());
    ASSERT_TRUE(agent);
    ASSERT_EQ(agent->CopyProfileSnapshot(), 0) << ProfileLog(profile);
    ASSERT_EQ(agent->GetStatus(), 0);

    std::string log = ProfileLog(profile);
    EXPECT_NE(log.find("[Warning] Unable to get item from source, fix attempts failed for following item: "),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
    EXPECT_NE(log.find("[Success] Export process completed successfully."), std::string::npos) << log;

    // Everything but "lonely" is on the drive, the alias's item as a copy of its content in the
    // folder it was backed up from.
    std::map<uint64_t, std::string> expected = backedUp;
    expected.erase(ids["lonely"]);
    EXPECT_NE(backedUp.at(ids["alias"]).find("/shared"), std::string::npos) << backedUp.at(ids["alias"]);
    EXPECT_EQ(SnapshotMail(agent->targetFolder), expected);

    // The next copy validates the snapshot as the collection and the recovery left it, passing over
    // the ids the collection lacks.
    ASSERT_EQ(agent->CopyProfileSnapshot(), 0) << ProfileLog(profile);
    log = ProfileLog(profile);
    EXPECT_NE(log.find("Source has some items missing, skipped validating them"), std::string::npos) << log;
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
    EXPECT_EQ(SnapshotMail(agent->targetFolder), expected);
}

// The profile's source open while the copy runs (an automatic backup keeps it so): an item that
// only the source still holds is looked for there, but an mbox file gives no single item. That
// item is named in the log and everything else is copied; the copy never stops on it.
TEST_F(SnapshotRecovery, AnItemAnOpenMboxSourceCannotGiveIsNamedAndTheRestCopied)
{
    if (!inside)
        return;
    const fs::path mail = temp.Path() / "mail";
    fs::create_directories(mail);
    std::ofstream(mail / "Inbox.mbox", std::ios::binary) << Message("first") << Message("from-source")
                                                         << Message("kept");
    auto base = BackUp(mail);
    ASSERT_TRUE(base);
    std::map<std::string, uint64_t> ids;
    const auto backedUp = BackedUpTakingOut(*base, {"from-source"}, ids);
    ASSERT_EQ(backedUp.size(), 3u);
    ASSERT_EQ(ids.size(), 1u);

    std::string log;
    auto agent = CopyWhileTheSourceIsOpen(base, log);
    ASSERT_TRUE(agent);
    EXPECT_NE(log.find("[Warning] Unable to get item from source, fix attempts failed for following item: "),
              std::string::npos)
        << log;
    std::map<uint64_t, std::string> expected = backedUp;
    expected.erase(ids["from-source"]);
    EXPECT_EQ(SnapshotMail(agent->targetFolder), expected);
}

// The source of an IMAP account open while the copy runs: an item the collection has lost but the
// server still holds is fetched from it by its source id and written onto the drive in the folder
// it was backed up from, with the bytes the backup had of it.
TEST_F(SnapshotRecovery, AnItemTheOpenIMAPSourceHoldsIsFetchedFromItOntoTheDrive)
{
    if (!inside)
        return;
    VelmoorTest::DovecotServer server;
    ASSERT_TRUE(server.Started());
    // The messages without their mbox "From " line, as a mail server holds them.
    for (const char* name : {"first", "from-source", "kept"}) {
        const std::string message = Message(name);
        server.AddMessage("alice", message.substr(message.find('\n') + 1));
    }
    ASSERT_EQ(engine.Start(), 0);
    auto base = BackUp(VelmoorTest::IMAPAccountProfileSetup(
        *engine.Keychain(), std::to_string(server.ImapPort()) + ":alice:secret:" + server.CAFile().string(),
        temp.Path() / "stores"));
    ASSERT_TRUE(base);
    std::map<std::string, uint64_t> ids;
    std::map<uint64_t, std::string> contents;
    const auto backedUp = BackedUpTakingOut(*base, {"from-source"}, ids, &contents);
    ASSERT_EQ(backedUp.size(), 3u);
    ASSERT_EQ(ids.size(), 1u);

    std::string log;
    auto agent = CopyWhileTheSourceIsOpen(base, log);
    ASSERT_TRUE(agent);
    EXPECT_EQ(log.find("Unable to get item from source"), std::string::npos) << log;

    std::map<uint64_t, std::string> copied;
    EXPECT_EQ(SnapshotMail(agent->targetFolder, &copied), backedUp);
    EXPECT_EQ(backedUp.at(ids["from-source"]), "INBOX/from-source");
    EXPECT_EQ(copied, contents);
}

}  // namespace SnapshotRecoveryTest
