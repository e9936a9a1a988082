// A backup profile whose backup location is a folder of an FTP space on the loopback pyftpdlib
// server, set up and run as the program runs it, backed up once; then the location can no longer
// be used (the password changed on the server, the server stopped, the location's folder made
// read-only or removed) and the next run of the profile fails: its log names the location and why
// it could not be used, never the password, and neither the source nor the earlier backup is
// touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "profiles/managers/SetupInfo.h"
#include "streams/fs/PathTraits.h"
#include "streams/transfer/CurlMultiW.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"

namespace FTPBackupLocationTest {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using VelmoorTest::FTPStandIn;

constexpr char kSpaceUID[] = "ftp-backups";
// The space's folder on the server, and the backup location's folder inside it.
constexpr char16_t kSpaceFolder[] = u"/backups";
constexpr char kLocationFolder[] = "velmoor";
constexpr char kPassword[] = "secret";
constexpr char kChangedPassword[] = "changed-Pa55";

std::string MboxMessage(const std::string& name)
{
    return "From ann@example.org Tue Dec  1 10:00:00 2026\nFrom: Ann <ann@example.org>\nSubject: " + name +
           "\nDate: Tue, 01 Dec 2026 10:00:00 +0000\nMessage-ID: <" + name + "@example.org>\n\nBody of " + name +
           ".\n\n";
}

// Every file below `folder` with its bytes, by its path relative to `folder`.
std::map<std::string, std::string> FilesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
            files[fs::relative(it->path(), folder).string()] = VelmoorTest::ReadFile(it->path());
    return files;
}

// What makes the location unusable, and the reason the next run's log gives for it.
enum class Loss { PasswordChanged, ServerStopped, FolderReadOnly, FolderRemoved };
struct LossCase {
    const char* name;
    Loss loss;
    const char* reason;
};

class FTPBackupLocation : public ::testing::TestWithParam<LossCase> {
protected:
    void SetUp() override
    {
        if (!FTPStandIn::Available())
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        CurlMultiW::Initialize();
        RegisterFTPServerDrive();
        fs::create_directories(mail);
        // The folder the user picks for the profile's own stores exists; only the backup is remote.
        fs::create_directories(temp.Path() / "stores");
        fs::create_directories(ftpRoot / "backups");
        std::ofstream(mail / "Inbox.mbox", std::ios::binary) << MboxMessage("one") << MboxMessage("two");
        std::ofstream(mail / "Projects.mbox", std::ios::binary) << MboxMessage("three");
        StartServer({});
        ASSERT_GT(port, 0) << "pyftpdlib did not start";
    }
    void TearDown() override
    {
        engine.Stop();
        server.reset();
        SetFTPDriveFactory(nullptr);
    }

    // The server over the test's own root folder, on the port it had before once it had one.
    void StartServer(std::vector<std::string> options)
    {
        options.insert(options.end(), {"--root", ftpRoot.string()});
        if (port > 0)
            options.insert(options.end(), {"--port", std::to_string(port)});
        server = std::make_unique<FTPStandIn>(options);
        if (port == 0)
            port = server->Port();
    }

    // An MBOX profile whose backup store lies in the FTP space, which the settings added as they
    // add one: the password in the key chain, the row in the space manager.
    ProfilePtr SetUpProfile()
    {
        auto drive = std::make_shared<FTPServerDrive>("127.0.0.1", port, FTPPlainOrTLS, "alice", kPassword,
                                                      "orvane.velmoor.ftplogin");
        EXPECT_TRUE(drive->SaveCredentials());
        auto spaces = GetSpaceManager();
        EXPECT_TRUE(spaces);
        if (!spaces || !spaces->AddSpace(kSpaceUID, u"FTP Account alice",
                                         DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive),
                                                              kSpaceFolder),
                                         {}, 1, 0))
            return nullptr;
        auto setup = VelmoorTest::MBOXProfileSetup(mail, temp.Path() / "stores");
        for (const auto& store : setup->stores) {
            if (store->storeRole != StoreRoleBackup)
                continue;
            store->locations.front()->spaceUID = kSpaceUID;
            store->locations.front()->path = DVFileSystem::DVPath(
                std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive), DVPlatform::FromHostPath(kLocationFolder));
        }
        ProfilePtr profile;
        EXPECT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);
        return profile;
    }

    void MakeLocationUnusable(Loss loss)
    {
        server.reset();
        switch (loss) {
        case Loss::PasswordChanged:
            StartServer({"--password", kChangedPassword});
            break;
        case Loss::ServerStopped:
            break;
        case Loss::FolderReadOnly:
            StartServer({"--readonly", "backups/" + std::string(kLocationFolder)});
            break;
        case Loss::FolderRemoved:
            fs::remove_all(ftpRoot / "backups" / kLocationFolder);
            StartServer({});
            break;
        }
        if (loss != Loss::ServerStopped)
            ASSERT_EQ(server->Port(), port) << "the server did not start again on its port";
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
    fs::path mail = temp.Path() / "mail";
    fs::path ftpRoot = temp.Path() / "ftproot";
    std::unique_ptr<FTPStandIn> server;
    int port = 0;
    VelmoorTest::EngineStart engine {temp.Path() / "AppData"};
};

TEST_P(FTPBackupLocation, ARunIntoALocationThatCannotBeUsedFailsAndSaysWhich)
{
    ASSERT_EQ(engine.Start(), 0);
    auto profile = SetUpProfile();
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << VelmoorTest::ProfileLogText(profile);
    ASSERT_EQ(profile->GetTotalAssetCount(), 3u);
    const fs::path location = ftpRoot / "backups" / kLocationFolder;
    const auto backedUp = FilesBelow(location);
    ASSERT_FALSE(backedUp.empty()) << "the first run wrote nothing to the server";

    // New mail waits to be written, into a location that can no longer take it.
    std::ofstream(mail / "Inbox.mbox", std::ios::binary | std::ios::app) << MboxMessage("four");
    const auto source = FilesBelow(mail);
    ASSERT_NO_FATAL_FAILURE(MakeLocationUnusable(GetParam().loss));
    const int result = profile->SyncWithSource(true);

    const std::string log = VelmoorTest::ProfileLogText(profile);
    SCOPED_TRACE(log);
    EXPECT_NE(result, 0);
    EXPECT_EQ(profile->GetLastSyncStatus().status, SyncFailed);
    const size_t lastRun = log.rfind("Backup started from following source");
    ASSERT_NE(lastRun, std::string::npos);
    EXPECT_EQ(log.find("Last backup successfully completed", lastRun), std::string::npos);
    // The location as the log names it: the server and the location's folder on it.
    const std::string said = "[Error] The backup location [FTP] 127.0.0.1/backups/velmoor";
    const size_t line = log.find(said, lastRun);
    ASSERT_NE(line, std::string::npos);
    const std::string text = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(text.find(" could not be used. " + std::string(GetParam().reason)), std::string::npos) << text;
    // The items wait for the server, not for room on it.
    EXPECT_NE(log.find("written to the backup location as soon as it can be reached", line), std::string::npos);
    EXPECT_EQ(log.find("once there is room", lastRun), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_EQ(log.find(kChangedPassword), std::string::npos);

    // Nothing of the source or of the earlier backup was changed, and a removed folder was not
    // made again to hold only the new item: it waits in the profile.
    const auto kept = GetParam().loss == Loss::FolderRemoved ? decltype(backedUp)() : backedUp;
    EXPECT_EQ(FilesBelow(mail), source);
    EXPECT_EQ(FilesBelow(location), kept);
    EXPECT_EQ(profile->GetTotalAssetCount(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, FTPBackupLocation,
    ::testing::Values(LossCase {"PasswordChanged", Loss::PasswordChanged, "The server refused the login ("},
                      LossCase {"ServerStopped", Loss::ServerStopped, "The server could not be reached ("},
                      LossCase {"FolderReadOnly", Loss::FolderReadOnly, "The server refused the request ("},
                      LossCase {"FolderRemoved", Loss::FolderRemoved, "The server refused the request ("}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

}  // namespace FTPBackupLocationTest
