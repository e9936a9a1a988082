// Backup archives written by the program itself, laid out as a user finds them: an MBOX
// profile's backup and a protected profile's backup made through the engine, their archive
// folders copied under names of the test's choosing, a mirror copy of the first, a copy whose
// folder-record archive is cut short, and folders the open-archive page must pass over. Made once
// per test program; the engine that wrote them is stopped again.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVariant>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "agents/spaces/ISpace.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/SetupInfo.h"
#include "streams/security/RSAEncryption.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/dashboard/DashboardDoubles.h"
#include "ui/dashboard/ArchiveStorageLocation.h"
#include "ui/dashboard/OpenArchiveViewModel.h"

namespace OpenArchiveTest {

namespace fs = std::filesystem;

// Folder names of the copies, in the order a scan numbers them.
inline const std::string kMirror = "05000000-0000-4000-8000-000000000005";
inline const std::string kPlain = "10000000-0000-4000-8000-000000000001";
inline const std::string kLocked = "20000000-0000-4000-8000-000000000002";
inline const std::string kCut = "30000000-0000-4000-8000-000000000003";
inline const std::string kEmpty = "40000000-0000-4000-8000-000000000004";
inline const std::string kNested = "60000000-0000-4000-8000-000000000006";
inline const std::string kFileNamedLikeUUID = "70000000-0000-4000-8000-000000000007";
// The collections: the backup store UIDs of the two profiles.
inline const std::string kPlainCollection = "3f2504e0-4f89-41d3-9a0c-0305e82c33aa";
inline const std::string kLockedCollection = "0b8e7d3c-2a41-4c6e-9d1f-6a5b4c3d2e1f";
constexpr int kMessages = 5;

struct Archives {
    VelmoorTest::TempDir temp;
    // Every kind of entry side by side: the plain, locked, cut and empty archive folders, and the
    // entries that are no archive folders.
    fs::path mixed;
    // One archive folder each.
    fs::path plainOnly;
    fs::path mirrorOnly;
    fs::path lockedOnly;
    fs::path cutOnly;
    // The plain profile's own view cache (an SQLite file).
    fs::path plainViewCache;
    // The protected collection's store key and its profile's key pair.
    std::vector<uint8_t> lockedKey;
    std::string lockedPublicPem;
    std::string lockedPrivatePem;
    bool made = false;
};

inline void WriteMbox(const fs::path& file, int count)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int n = 0; n < count; ++n)
        out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nTo: bob@example.org\n"
            << "Subject: message " << n << "\nMessage-ID: <m" << n << "@example.org>\n"
            << "Date: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody " << n << ".\n\n";
}

// The one archive folder (named with its location UID) that the backup store wrote.
inline fs::path ArchiveFolderIn(const fs::path& backup)
{
    for (const auto& entry : fs::directory_iterator(backup))
        if (entry.is_directory() && entry.path().filename().string().size() == 36)
            return entry.path();
    return {};
}

inline void CopyArchive(const fs::path& from, const fs::path& toParent, const std::string& name)
{
    fs::create_directories(toParent);
    fs::copy(from, toParent / name, fs::copy_options::recursive);
}

inline Archives& MadeArchives()
{
    static Archives archives;
    if (archives.made)
        return archives;
    const fs::path root = archives.temp.Path();
    {
        VelmoorTest::ScopedConfigHome home;
        VelmoorTest::EngineStart engine(root / "engine");
        EXPECT_EQ(engine.Start(), 0);
        fs::create_directories(root / "mail");
        WriteMbox(root / "mail" / "Inbox.mbox", kMessages);

        auto plain = VelmoorTest::MBOXProfileSetup(root / "mail", root / "plain");
        VMRAppCommon::ProfilePtr profile;
        EXPECT_EQ(engine.ProfileManager()->SetupProfile(plain, nullptr, nullptr, nullptr, true, profile), 0);
        if (profile)
            EXPECT_EQ(profile->SyncWithSource(true), 0);
        // The items move from the collection's cache into the storage location, as a later purge
        // does: the archive folder then holds the whole backup.
        uint64_t purged = 0;
        if (auto base = std::dynamic_pointer_cast<VMRAppCommon::VMRProfileBase>(profile))
            EXPECT_EQ(base->DoPurge(purged), 0);
        profile.reset();

        // The protected backup: its store key and public key given at set-up, as the security
        // workflow hands them to the manager.
        VelmoorTest::MBOXProfileOptions options;
        options.name = u"Secret";
        options.profileUID = "9a7b6c5d-4e3f-4a1b-8c2d-3e4f5a6b7c8d";
        options.backupStoreUID = kLockedCollection;
        auto locked = VelmoorTest::MBOXProfileSetup(root / "mail", root / "locked", options);
        std::string publicPEM, privatePEM;
        EXPECT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
        auto key = std::make_shared<std::vector<uint8_t>>(32);
        for (int i = 0; i < 32; ++i)
            (*key)[i] = static_cast<uint8_t>(7 * i + 3);
        locked->stores[1]->securityData = key;
        locked->stores[1]->publicKey = std::make_shared<std::string>(publicPEM);
        locked->stores[1]->storeFlags = 1;
        archives.lockedKey = *key;
        archives.lockedPublicPem = publicPEM;
        archives.lockedPrivatePem = privatePEM;
        EXPECT_EQ(engine.ProfileManager()->SetupProfile(locked, nullptr, nullptr, nullptr, true, profile), 0);
        profile.reset();
        engine.Stop();
    }
    const fs::path plainFolder = ArchiveFolderIn(root / "plain" / "backup");
    const fs::path lockedFolder = ArchiveFolderIn(root / "locked" / "backup");
    EXPECT_FALSE(plainFolder.empty());
    EXPECT_FALSE(lockedFolder.empty());

    archives.mixed = root / "found";
    CopyArchive(plainFolder, archives.mixed, kPlain);
    CopyArchive(lockedFolder, archives.mixed, kLocked);
    CopyArchive(plainFolder, archives.mixed, kCut);
    for (const auto& entry : fs::recursive_directory_iterator(archives.mixed / kCut / "Folders"))
        if (entry.is_regular_file() && entry.path().extension() == ".orv")
            fs::resize_file(entry.path(), 12);
    fs::create_directories(archives.mixed / kEmpty);
    CopyArchive(plainFolder, archives.mixed / "deeper", kNested);
    fs::create_directories(archives.mixed / "00000000-0000-0000-0000-000000000000");
    fs::create_directories(archives.mixed / "not a uuid but thirty-six chars long");
    // 36 characters with one outside ASCII ("\u0161", whose low byte is "a"): no UUID either.
    fs::create_directories(archives.mixed / "1000000\xc5\xa1-0000-4000-8000-000000000009");
    std::ofstream(archives.mixed / kFileNamedLikeUUID) << "not a folder";

    archives.plainViewCache = root / "plain" / "cache";
    archives.plainOnly = root / "plain-only";
    CopyArchive(plainFolder, archives.plainOnly, kPlain);
    archives.mirrorOnly = root / "mirror";
    CopyArchive(plainFolder, archives.mirrorOnly, kMirror);
    archives.lockedOnly = root / "locked-only";
    CopyArchive(lockedFolder, archives.lockedOnly, kLocked);
    archives.cutOnly = root / "cut-only";
    CopyArchive(archives.mixed / kCut, archives.cutOnly, kCut);
    archives.made = true;
    return archives;
}

// The local-disk space and the spaces the test adds, in the order it adds them.
class Spaces : public DashboardTest::TestSpaceManager {
public:
    std::vector<std::shared_ptr<VMRAppCommon::ISpace>> GetSpaces() override { return order; }
    std::shared_ptr<VMRAppCommon::ISpace> GetSpace(const std::string& uid) override
    {
        for (const auto& space : order)
            if (space && space->GetUID() == uid)
                return space;
        return TestSpaceManager::GetSpace(uid);
    }
    std::shared_ptr<DashboardTest::TestSpace> Offer(const std::string& uid, const std::u16string& name, int provider,
                                                    std::u16string root = u"/")
    {
        auto space = Add(uid, name, provider, true, std::move(root));
        order.push_back(space);
        return space;
    }
    std::vector<std::shared_ptr<VMRAppCommon::ISpace>> order;
};

struct Row {
    std::string number;
    std::string collection;
    bool locked = false;
    bool operator==(const Row&) const = default;
};

inline std::vector<Row> Rows(const VMRAppCommon::OpenArchiveViewModel& page)
{
    std::vector<Row> rows;
    for (const auto& row : page.GetArchiveLocations())
        rows.push_back({row->GetIndexItem()->property("desc").toString().toStdString(),
                        row->GetCollectionId().toStdString(), row->IsLocked()});
    return rows;
}

inline std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.number << ":" << row.collection << (row.locked ? ":locked" : "");
}

}  // namespace OpenArchiveTest
