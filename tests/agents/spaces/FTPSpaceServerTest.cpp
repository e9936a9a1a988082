// An FTP space against pyftpdlib on loopback: the password saved at set-up in the real key chain,
// the row added, and the loaded space creating its folder on the server, before and after an
// update of the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "agents/security/DVSecureKeychainStorage.h"
#include "agents/spaces/ClientSpace.h"
#include "agents/spaces/SpaceManager.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "core/text/StringConversions.h"
#include "profiles/team/ProfileDatabase.h"
#include "streams/security/SecureStorage.h"
#include "streams/transfer/CurlMultiW.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestCertificateAuthority.h"

using namespace VMRAppCommon;
using DVFileSystem::DVPath;
using VelmoorTest::FTPStandIn;

namespace {

class FTPSpaceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FTPStandIn::Available())
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        CurlMultiW::Initialize();
        previousKeychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
        keychain = std::make_unique<DVSecureKeychainStorage>(
            DraveneStringUtilities::UTF8ToWide((home.Dir() / "SecureStorage").string()), "com.orvane.velmoor.standalone");
        DraveneMIMEEngineCommon::SetSecureKeychainStorage(keychain.get());
        RegisterFTPServerDrive();
        ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
    }
    void TearDown() override
    {
        SetFTPDriveFactory(nullptr);
        if (keychain)
            DraveneMIMEEngineCommon::SetSecureKeychainStorage(previousKeychain);
    }

    // The FTP drive of the space the manager loaded from its row.
    static std::shared_ptr<FTPDrive> LoadedDrive(const std::shared_ptr<ISpace>& space)
    {
        auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsFTP>(space->GetLocation().traits);
        return traits ? traits->drive : nullptr;
    }

    static bool Lists(FTPDrive& drive, const std::u16string& directory, const std::u16string& name)
    {
        const auto entries = drive.ListContents(directory);
        return std::any_of(entries.begin(), entries.end(),
                           [&](const FTPListEntry& entry) { return entry.name == name && entry.isDirectory; });
    }

    // What curl, as a peer client, sees in a LIST of the folder.
    static std::vector<std::string> CurlListing(const FTPStandIn& server, const std::string& folder)
    {
        VelmoorTest::ChildProcess curl({"/usr/bin/curl", "-s", "--user", "alice:secret",
                                        "ftp://127.0.0.1:" + std::to_string(server.Port()) + folder + "/"});
        std::vector<std::string> lines;
        std::string line;
        while (curl.Started() && curl.ReadLine(line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    static bool ListingNamesFolder(const std::vector<std::string>& lines, const std::string& name)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind('d', 0) == 0 && line.size() > name.size() &&
                   line.compare(line.size() - name.size() - 1, std::string::npos, " " + name) == 0;
        });
    }

    // Set before the Qt threads start and restored after they end.
    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::ProfileTestDatabase db;
    std::unique_ptr<DVSecureKeychainStorage> keychain;
    DraveneMIMEEngineCommon::ISecureStorage* previousKeychain = nullptr;
};

}  // namespace

TEST_F(FTPSpaceServerTest, LoadedSpaceCreatesItsFolderOnTheServerBeforeAndAfterAnUpdate)
{
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0);

    // The set-up: the password goes to the key chain, the row keeps only the credential key.
    auto setUp = std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, "alice", "secret",
                                                  "orvane.velmoor.ftplogin");
    ASSERT_TRUE(setUp->SaveCredentials());
    const std::string credentialKey = setUp->GetCredentialKey();
    auto manager = std::make_shared<ClientSpaceManager>(db.Db());
    ASSERT_EQ(manager->LoadSpaces(), 0);
    ASSERT_TRUE(manager->AddSpace("ftp-live", u"FTP Account alice",
                                  DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(setUp), u"/backups/velmoor"),
                                  {}, 1, 0));
    EXPECT_EQ(db.Rows("SELECT AUTHENTICATIONTOKEN FROM Spaces WHERE SPACEUID='ftp-live'"),
              (std::vector<std::string> {credentialKey}));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "backups"));

    // The next start loads the row over the registered client, which reads the password from
    // the key chain, and initialising the space makes its folder tree on the server.
    auto loaded = std::make_shared<ClientSpaceManager>(db.Db());
    ASSERT_EQ(loaded->LoadSpaces(), 0);
    auto space = loaded->GetSpace("ftp-live");
    ASSERT_TRUE(space);
    auto drive = LoadedDrive(space);
    ASSERT_TRUE(std::dynamic_pointer_cast<FTPServerDrive>(drive));
    EXPECT_EQ(drive->GetCredentialKey(), credentialKey);
    EXPECT_EQ(drive->GetPort(), server.Port());
    EXPECT_TRUE(std::filesystem::is_directory(server.Root() / "backups" / "velmoor"));
    EXPECT_TRUE(Lists(*drive, u"/backups", u"velmoor"));
    EXPECT_TRUE(ListingNamesFolder(CurlListing(server, "/backups"), "velmoor"));
    EXPECT_EQ(space->GetStatus(), 0);

    // Moved to another folder in the settings (over a drive object without the password): the
    // row stays loadable with its credential key and the next start makes the new folder.
    auto settingsDrive = std::make_shared<FTPDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, credentialKey);
    ASSERT_EQ(loaded->UpdateSpace("ftp-live", u"FTP Account alice (moved)",
                                  DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(settingsDrive), u"/archive/v2"),
                                  {}, 1, 0),
              0);
    auto restarted = std::make_shared<ClientSpaceManager>(db.Db());
    ASSERT_EQ(restarted->LoadSpaces(), 0);
    auto moved = restarted->GetSpace("ftp-live");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->GetName(), u"FTP Account alice (moved)");
    auto movedDrive = LoadedDrive(moved);
    ASSERT_TRUE(movedDrive);
    EXPECT_EQ(movedDrive->GetCredentialKey(), credentialKey);
    EXPECT_TRUE(std::filesystem::is_directory(server.Root() / "archive" / "v2"));
    EXPECT_TRUE(Lists(*movedDrive, u"/archive", u"v2"));
    EXPECT_TRUE(ListingNamesFolder(CurlListing(server, "/archive"), "v2"));
}

// A space saved as "Plain Text" (which once sent no AUTH TLS) on a server that offers TLS with a
// certificate of its own making: the space fails with the reason the sign-in form gives, that the
// password was not sent, and the server never sees USER or PASS.
TEST_F(FTPSpaceServerTest, APlainTextSpaceOnAServerOfItsOwnCertificateSaysWhyItFails)
{
    VelmoorTest::TestCertificateAuthority ownAuthority;
    ASSERT_TRUE(ownAuthority.Ok());
    const auto certificate = ownAuthority.MakeServerCertificate("pyftpdlib");
    FTPStandIn server({"--tls", certificate.certificate.string(), certificate.key.string(), "--tls-optional"});
    ASSERT_GT(server.Port(), 0);
    auto setUp = std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, "alice", "secret",
                                                  "orvane.velmoor.ftplogin");
    ASSERT_TRUE(setUp->SaveCredentials());
    auto manager = std::make_shared<ClientSpaceManager>(db.Db());
    ASSERT_EQ(manager->LoadSpaces(), 0);
    ASSERT_TRUE(manager->AddSpace("ftp-own", u"FTP Account alice",
                                  DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(setUp), u"/backups"), {}, 1, 0));

    auto loaded = std::make_shared<ClientSpaceManager>(db.Db());
    ASSERT_EQ(loaded->LoadSpaces(), 0);
    auto space = loaded->GetSpace("ftp-own");
    ASSERT_TRUE(space);
    auto drive = LoadedDrive(space);
    ASSERT_TRUE(drive);
    EXPECT_FALSE(drive->CheckConnection());
    EXPECT_EQ(space->GetStatus(), SpaceFailed);
    const std::string failure = space->GetFailureText();
    EXPECT_EQ(failure.rfind("Unable to connect, ", 0), 0u) << failure;
    EXPECT_NE(failure.find("The server offers TLS, but its certificate could not be verified: the connection was "
                           "refused and the password was not sent."),
              std::string::npos)
        << failure;
    server.Mark();
    EXPECT_TRUE(FTPStandIn::Only(server.CommandsSince(0), {"USER", "PASS"}).empty());
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "backups"));
}
