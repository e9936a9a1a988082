// The copy to a registered drive of a backup whose archive collection has lost items: a real mbox
// backup, two of its items taken out of the collection's index, then the snapshot copied onto a
// loop-mounted image as the drive's agent copies it. An item whose content is still had as a
// duplicate comes back on the drive in its own folder; one of which no copy is left anywhere is
// named in the log, and the copy of everything else still succeeds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"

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
    // Every e-mail of the snapshot in the agent's folder: collection id -> "folder/subject".
    std::map<uint64_t, std::string> SnapshotMail(const std::u16string& targetFolder)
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
        }
        snapshot->CloseStore(nullptr, nullptr);
        return mail;
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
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

    VelmoorTest::EngineStart engine(temp.Path() / "AppData");
    ASSERT_EQ(engine.Start(), 0);
    ProfilePtr profile;
    ASSERT_EQ(engine.ProfileManager()->SetupProfile(VelmoorTest::MBOXProfileSetup(mail, temp.Path() / "stores"),
                                                    nullptr, nullptr, nullptr, true, profile),
              0);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    auto base = std::dynamic_pointer_cast<VMRProfileBase>(profile);
    ASSERT_TRUE(base);

    // The alias of "shared" and the only copy of "lonely" leave the collection's index; "lonely"
    // leaves the source too, so no copy of it is left anywhere.
    uint64_t alias = 0, lonely = 0;
    std::map<uint64_t, std::string> backedUp;
    {
        ASSERT_EQ(base->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
        auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(base->GetStores(StoreRoleBackup).front());
        ASSERT_TRUE(collection);
        const uint64_t max = collection->GetMaxItemID(0);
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
            if (!own.IsRealItem())
                alias = id;
            else if (subject == "lonely")
                lonely = id;
        }
        ASSERT_NE(alias, 0u) << "the second copy of a message is stored as an alias";
        ASSERT_NE(lonely, 0u);
        const std::string remove = "DELETE FROM `ArchiveCollectionStore.ItemRecords` WHERE `ItemID` IN (" +
                                   std::to_string(alias) + ", " + std::to_string(lonely) + ")";
        ASSERT_EQ(sqlite3_exec(collection->GetDatabase(), remove.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        base->CloseStores();
    }
    ASSERT_EQ(backedUp.size(), 5u);
    std::ofstream(mail / "Inbox.mbox", std::ios::binary | std::ios::trunc) << Message("shared") << Message("kept");

    // The drive: a vfat image, registered for the profile as the profile settings register one.
    USBTest::MountedImage stick(temp.Path() / "stick.img", USBTest::StickFileSystem(), "VMRSNAP");
    ASSERT_TRUE(stick.Mount(temp.Path() / "stick"));
    WinUSBDriveWatcher watcher;
    watcher.StartMonitoring();
    const std::string drive = stick.DriveName();
    ASSERT_TRUE(USBTest::WaitUntil([&] {
        auto drives = watcher.GetDrives();
        return std::find(drives.begin(), drives.end(), drive) != drives.end();
    }));
    VelmoorTest::ProfileTestDatabase db;
    USBTest::CreateAgentAttributes(db.Db());
    auto manager = std::make_shared<AutoSnapshotUSBManager>(db.Db(), &watcher);
    const std::string agentUID = engine.Agent()->GetUID();
    ASSERT_EQ(manager->AddProfileConfiguration({"Stick", manager->GetConfigurationUID(drive), false, agentUID,
                                                kProfileUID}),
              0);
    ASSERT_EQ(manager->GetSnapshotAgents().size(), 1u);
    auto agent = manager->GetSnapshotAgents().front();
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
    expected.erase(lonely);
    EXPECT_NE(backedUp[alias].find("/shared"), std::string::npos) << backedUp[alias];
    EXPECT_EQ(SnapshotMail(agent->targetFolder), expected);

    // The next copy validates the snapshot as the collection and the recovery left it, passing over
    // the ids the collection lacks.
    ASSERT_EQ(agent->CopyProfileSnapshot(), 0) << ProfileLog(profile);
    log = ProfileLog(profile);
    EXPECT_NE(log.find("Source has some items missing, skipped validating them"), std::string::npos) << log;
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
    EXPECT_EQ(SnapshotMail(agent->targetFolder), expected);
    watcher.StopMonitoring();
    manager->Clear();
}

}  // namespace SnapshotRecoveryTest
