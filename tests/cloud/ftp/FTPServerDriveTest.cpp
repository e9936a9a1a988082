// The FTP drive against pyftpdlib on loopback: the exact command sequences the server receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "cloud/ftp/FTPServerDrive.h"
#include "core/text/StringConversions.h"
#include "streams/fs/RemoteFileData.h"
#include "streams/security/SecureStorage.h"
#include "streams/transfer/CurlMultiW.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/support/LogCapture.h"

using VelmoorTest::FTPStandIn;

namespace {

// Each test starts a server of its own, because the options differ and some tests stop the server
// halfway.
class FTPServerDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FTPStandIn::Available())
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        CurlMultiW::Initialize();
    }

    // The port comes from the running server, so the server has to be started first. The defaults
    // are the login the tests expect to succeed; other values are passed to see a refusal or an
    // anonymous login.
    std::shared_ptr<FTPServerDrive> Drive(FTPStandIn& server, const std::string& user = "alice",
                                          const std::string& password = "secret")
    {
        return std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, user, password,
                                                "orvane.velmoor.ftplogin");
    }
};

TEST_F(FTPServerDriveTest, FeaturesAnnounceUTF8BeforeEveryCommand)
{
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    auto drive = Drive(server);
    bool hasMLST = false;
    // Asked before the mark, so the FEAT falls outside the window. The expected list below has
    // none although the filter lets FEAT through, which shows that the answer is remembered.
    ASSERT_TRUE(drive->QueryFeatures(&hasMLST));
    EXPECT_TRUE(hasMLST);
    std::filesystem::create_directory(server.Root() / "dir");
    server.Root().WriteFile("file.txt", "x");

    const size_t mark = server.Mark();
    bool isDirectory = false;
    EXPECT_TRUE(drive->GetEntryInfo(u"/dir", isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_TRUE(drive->GetEntryInfo(u"/file.txt", isDirectory));
    EXPECT_FALSE(isDirectory);
    // A missing entry gives false as the return value; the flag says nothing in that case.
    EXPECT_FALSE(drive->GetEntryInfo(u"/missing", isDirectory));
    const auto commands = FTPStandIn::Only(server.CommandsSince(mark, "MLST /missing"), {"FEAT", "OPTS", "MLST"});
    const std::vector<std::string> expected = {"OPTS UTF8 ON", "MLST /dir",         "OPTS UTF8 ON",
                                               "MLST /file.txt", "OPTS UTF8 ON", "MLST /missing"};
    EXPECT_EQ(commands, expected);

    // The root needs no server.
    const size_t rootMark = server.Mark();
    // The flag is reset because the calls for the root return true without setting it. A caller
    // can't take false to mean that the root is a file.
    isDirectory = false;
    EXPECT_TRUE(drive->GetEntryInfo(u"/", isDirectory));
    EXPECT_TRUE(drive->GetEntryInfo(u"", isDirectory));
    server.Mark();
    EXPECT_FALSE(isDirectory);
    EXPECT_TRUE(FTPStandIn::Only(server.CommandsSince(rootMark), {"USER", "FEAT", "OPTS", "MLST"}).empty());
}

TEST_F(FTPServerDriveTest, FeaturesAreAskedAgainAfterAFailure)
{
    // The server fails one FEAT and answers the ones after it.
    FTPStandIn server({"--fail-feat", "1"});
    ASSERT_GT(server.Port(), 0);
    std::filesystem::create_directory(server.Root() / "d");
    auto drive = Drive(server);
    const size_t mark = server.Mark();
    // The failure must not be stored as "no features". The next request asks again, and the one
    // after it uses the answer, which makes two FEATs for three calls.
    EXPECT_FALSE(drive->QueryFeatures(nullptr));
    bool isDirectory = false;
    EXPECT_TRUE(drive->GetEntryInfo(u"/d", isDirectory));
    EXPECT_TRUE(drive->GetEntryInfo(u"/d", isDirectory));
    const std::vector<std::string> expected = {"FEAT", "FEAT", "OPTS UTF8 ON", "MLST /d", "OPTS UTF8 ON", "MLST /d"};
    EXPECT_EQ(FTPStandIn::Only(server.CommandsSince(mark, "MLST /d", 2), {"FEAT", "OPTS", "MLST"}), expected);
}

TEST_F(FTPServerDriveTest, RecursiveCreationProbesThenCreates)
{
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    std::filesystem::create_directory(server.Root() / "a");
    auto drive = Drive(server);
    ASSERT_TRUE(drive->QueryFeatures(nullptr));
    const size_t mark = server.Mark();
    // The whole path is tried first. When that fails, the probes go down from the root until /a/b
    // is missing; then the drive returns to /a, the deepest folder that exists, and makes b and c
    // one at a time, entering /a/b in between.
    ASSERT_TRUE(drive->CreateDirectories(u"/a/b/c", true));
    const auto commands = FTPStandIn::Only(server.CommandsSince(mark, "MKD c"), {"CWD", "MKD"});
    const std::vector<std::string> expected = {"CWD /a/b/c", "CWD /", "CWD /a", "CWD /a/b",
                                               "CWD /a",     "MKD b", "CWD /a/b", "MKD c"};
    EXPECT_EQ(commands, expected);
    EXPECT_TRUE(std::filesystem::is_directory(server.Root() / "a" / "b" / "c"));

    // With the path in place the first probe succeeds, so a repeated call costs one CWD and no
    // MKD.
    const size_t again = server.Mark();
    EXPECT_TRUE(drive->CreateDirectories(u"/a/b/c", true));
    EXPECT_EQ(FTPStandIn::Only(server.CommandsSince(again, "CWD /a/b/c"), {"CWD", "MKD"}),
              std::vector<std::string>{"CWD /a/b/c"});

    EXPECT_TRUE(drive->CreateDirectories(u"/a/one", false));
    EXPECT_TRUE(std::filesystem::is_directory(server.Root() / "a" / "one"));
    // Without the recursive flag a missing parent is a failure and isn't created.
    EXPECT_FALSE(drive->CreateDirectories(u"/nowhere/two", false));
}

TEST_F(FTPServerDriveTest, ListingAfterCreatingFoldersListsTheFolderAskedFor)
{
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    std::filesystem::create_directory(server.Root() / "top");
    auto drive = Drive(server);
    ASSERT_TRUE(drive->QueryFeatures(nullptr));
    // Warm the connection on the root first, as a picker does before a backup creates folders.
    ASSERT_EQ(drive->ListContents(u"/").size(), 1u);
    ASSERT_TRUE(drive->CreateDirectories(u"/top/inner/deep", true));
    ASSERT_TRUE(drive->CreateDirectories(u"/top/other", false));

    // Each listing follows a recursive creation, whose probes leave the server in the deepest folder.
    const std::vector<std::pair<std::u16string, std::vector<std::u16string>>> listings = {
        {u"/", {u"top"}}, {u"/top/inner", {u"deep"}}, {u"/", {u"top"}}, {u"/top", {u"inner", u"other"}}, {u"/", {u"top"}}};
    // The root comes up three times between other folders, so a listing that used the server's
    // current folder instead of the one asked for would return the wrong names.
    for (const auto& [folder, want] : listings) {
        std::vector<std::u16string> names;
        for (const auto& entry : drive->ListContents(folder))
            names.push_back(entry.name);
        // The order of a listing is the server's choice, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, want) << DraveneStringUtilities::UTF16ToUTF8(folder);
        // Puts the server back into the deepest folder before the next pass; without it a listing
        // would start from wherever the previous listing left the connection.
        ASSERT_TRUE(drive->CreateDirectories(u"/top/inner/deep", true));
    }
}

TEST_F(FTPServerDriveTest, ListingDeletingAndRenaming)
{
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    std::filesystem::create_directory(server.Root() / "sub dir");
    // The # and the %41 are literal parts of the name, and the next name ends in a dot; all of it
    // has to come back unchanged.
    server.Root().WriteFile("a#b %41.txt", "1");
    server.Root().WriteFile("a.", "2");
    auto drive = Drive(server);

    auto entries = drive->ListContents(u"/");
    std::map<std::u16string, bool> found;
    for (const auto& entry : entries)
        found[entry.name] = entry.isDirectory;
    // Compared as a whole map, so an additional entry fails the test just as a missing one does.
    const std::map<std::u16string, bool> expected = {{u"sub dir", true}, {u"a#b %41.txt", false}, {u"a.", false}};
    EXPECT_EQ(found, expected);
    // An empty folder gives an empty list, while a missing folder throws, as checked further down;
    // callers can tell the two apart.
    EXPECT_TRUE(drive->ListContents(u"/sub dir").empty());

    EXPECT_TRUE(drive->Rename(u"/a.", u"/sub dir/moved"));
    EXPECT_TRUE(std::filesystem::exists(server.Root() / "sub dir" / "moved"));
    EXPECT_TRUE(drive->DeleteFile(u"/sub dir/moved"));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "sub dir" / "moved"));
    // The file is gone after the first call, so deleting it again reports failure rather than
    // success.
    EXPECT_FALSE(drive->DeleteFile(u"/sub dir/moved"));

    VelmoorTest::LogCapture log(500);
    // Written with try and catch rather than EXPECT_THROW because the text of the exception is
    // checked too.
    try {
        drive->ListContents(u"/missing");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FTPDrive::ListContents - unable to get list of directories");
    }
    EXPECT_EQ(log.Count("ERROR: FTPDrive::GetContents - Directory does not exist on server [550]"), 1u) << log.Text();
}

TEST_F(FTPServerDriveTest, PathsWithLineBreaksAreRefusedWithNothingSent)
{
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    std::filesystem::create_directory(server.Root() / "important");
    auto drive = Drive(server);
    ASSERT_TRUE(drive->QueryFeatures(nullptr));
    const size_t mark = server.Mark();
    bool isDirectory = false;
    // If this were sent, the server would take the text after the line break as a command of its
    // own and remove the folder that is checked at the end.
    EXPECT_FALSE(drive->DeleteFile(u"/x\r\nRMD /important"));
    EXPECT_FALSE(drive->CreateDirectories(u"/x\nRMD /important", true));
    // The explicit length of 6 keeps the NUL and the "RMD" after it in the string; built from the
    // literal alone, the path would end at "/y".
    EXPECT_FALSE(drive->Rename(u"/important", std::u16string(u"/y\0RMD", 6)));
    EXPECT_FALSE(drive->GetEntryInfo(u"/x\rRMD /important", isDirectory));
    // ListContents returns its entries and has no result for failure, so a refused path shows as
    // an exception.
    EXPECT_THROW(drive->ListContents(u"/x\r\nRMD /important"), std::runtime_error);
    // A later ordinary command shows the server got nothing in between.
    EXPECT_TRUE(drive->GetEntryInfo(u"/important", isDirectory));
    const auto commands = server.CommandsSince(mark, "MLST /important");
    // The filter holds both the commands the refused calls would have issued themselves and the
    // RMD hidden in the paths.
    EXPECT_EQ(FTPStandIn::Only(commands, {"RMD", "DELE", "RNFR", "CWD", "MKD", "LIST"}).size(), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(server.Root() / "important"));
}

TEST_F(FTPServerDriveTest, AnonymousSendsNoCredentialsOfItsOwn)
{
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    // An empty user name and password ask for an anonymous login.
    auto drive = Drive(server, "", "");
    const size_t mark = server.Mark();
    ASSERT_TRUE(drive->QueryFeatures(nullptr));
    const auto commands = FTPStandIn::Only(server.CommandsSince(mark, "FEAT"), {"USER", "PASS"});
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "USER anonymous");
    // The password the other tests use must not appear when none was given.
    for (const auto& command : commands)
        EXPECT_EQ(command.find("secret"), std::string::npos);
}

TEST_F(FTPServerDriveTest, VerboseLogMasksThePassword)
{
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    auto drive = Drive(server, "alice", "secret");
    // The capture starts before the first request, so the login is part of the logged text.
    VelmoorTest::LogCapture log(200);
    ASSERT_TRUE(drive->QueryFeatures(nullptr));
    // The data stream's own handles log through the same masking.
    server.Root().WriteFile("f.txt", "abc");
    // The size question goes through the stream, so its requests are in the captured text as well.
    DraveneMIMEEngineCommon::DVFTPData data(drive, u"/f.txt");
    EXPECT_EQ(data.GetSize_UnLocked(), 3u);
    const std::string text = log.Text();
    // Shows that the login was logged at all. Without this, the missing password in the next check
    // would prove nothing, as an empty log would pass it too.
    EXPECT_NE(text.find("PASS"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST_F(FTPServerDriveTest, WrongPasswordFailsEveryOperation)
{
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    auto drive = Drive(server, "alice", "wrong");
    // Each operation must fail by itself, and the missing folder on disk confirms that nothing was
    // carried out without a login.
    EXPECT_FALSE(drive->QueryFeatures(nullptr));
    EXPECT_FALSE(drive->CreateDirectories(u"/x", false));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "x"));
}

}  // namespace

namespace {

// A key chain in memory, installed for one test.
class MemoryKeychain : public DraveneMIMEEngineCommon::ISecureStorage {
public:
    // Remembers the storage in use before replacing it. The global setting points at this object,
    // so the destructor has to put the old one back before the object is gone; nested instances
    // must end in reverse order.
    MemoryKeychain() : previous_(DraveneMIMEEngineCommon::GetSecureKeychainStorage())
    {
        DraveneMIMEEngineCommon::SetSecureKeychainStorage(this);
    }
    ~MemoryKeychain() override { DraveneMIMEEngineCommon::SetSecureKeychainStorage(previous_); }
    int SetValue(const std::string& key, const std::string& secret) override
    {
        values[key] = secret;
        return DraveneMIMEEngineCommon::SecureStorageSuccess;
    }
    // Ignores the verifier and the prompt settings, since the map can answer at once. For an
    // unknown key it returns SecureStorageNotStored and leaves the secret as the caller passed it.
    int GetValue(std::string& key, std::string& secret,
                 const std::shared_ptr<DraveneMIMEEngineCommon::CredentialVerifier>& /*verifier*/, bool /*allowPrompt*/,
                 bool /*accountEditable*/, const std::shared_ptr<DraveneCommon::ICancelable>& /*cancel*/,
                 const std::shared_ptr<void>& /*context*/) override
    {
        const auto found = values.find(key);
        if (found == values.end())
            return DraveneMIMEEngineCommon::SecureStorageNotStored;
        secret = found->second;
        return DraveneMIMEEngineCommon::SecureStorageSuccess;
    }
    // Removing a key that isn't stored counts as success too.
    int RemoveValue(const std::string& key) override
    {
        values.erase(key);
        return DraveneMIMEEngineCommon::SecureStorageSuccess;
    }

    // Public so that a test can look at what was saved and empty the storage between two drives.
    std::map<std::string, std::string> values;

private:
    // Not owned; kept just to be restored.
    DraveneMIMEEngineCommon::ISecureStorage* previous_;
};

TEST_F(FTPServerDriveTest, StoredSpacesReadThePasswordSavedAtSetUp)
{
    FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    // Has to be in place before SaveCredentials and has to outlive the drives' requests, which
    // look the password up in it.
    MemoryKeychain keychain;
    auto setUp = Drive(server, "alice", "secret");
    EXPECT_EQ(setUp->GetUserName(), "alice");
    EXPECT_EQ(setUp->GetBaseURL(), "ftp://127.0.0.1:" + std::to_string(server.Port()));
    ASSERT_TRUE(setUp->SaveCredentials());
    // One entry, with the drive's credential key as its key and the bare password as its value.
    ASSERT_EQ(keychain.values.size(), 1u);
    EXPECT_EQ(keychain.values.begin()->first, setUp->GetCredentialKey());
    EXPECT_EQ(keychain.values.begin()->second, "secret");

    // This constructor gets the credential key in place of a user name and password, as a space
    // loaded from its settings would.
    auto stored = std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, setUp->GetCredentialKey());
    EXPECT_TRUE(stored->QueryFeatures(nullptr));
    // With the password gone, the same key must make the login fail instead of succeeding in some
    // other way.
    keychain.values.clear();
    auto withoutPassword =
        std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, setUp->GetCredentialKey());
    EXPECT_FALSE(withoutPassword->QueryFeatures(nullptr));
}

// What the space's status row shows follows these reports: the server answered (a missing
// folder is an answer), refused the login, or is gone.
TEST_F(FTPServerDriveTest, EveryRequestReportsWhatItShowedOfTheServer)
{
    // Held by pointer so that the server can be stopped in the middle of the test while the drive
    // lives on.
    auto server = std::make_unique<FTPStandIn>();
    ASSERT_GT(server->Port(), 0);
    server->Root().WriteFile("kept.bin", "kept");
    // Saved now because the server object no longer exists when the last message needs the port.
    const int port = server->Port();
    auto drive = Drive(*server);
    std::vector<DVNetwork::OperationStatus> reports;
    drive->statusCallback = [&reports](DVNetwork::OperationStatus status) { reports.push_back(status); };

    EXPECT_FALSE(drive->ListContents(u"/").empty());
    // The folder is missing, but the server did answer, so this failure has to be reported as
    // Reachable like the success before it.
    EXPECT_THROW(drive->ListContents(u"/missing"), std::runtime_error);
    {
        DVFTPData data(drive, u"/kept.bin");
        EXPECT_EQ(data.GetSize_UnLocked(), 4u);
    }
    // Needed before the count: with no reports at all, 0 equals 0 and the next check would pass.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(std::count(reports.begin(), reports.end(), DVNetwork::Reachable), static_cast<long>(reports.size()));

    auto refused = Drive(*server, "alice", "wrong");
    std::vector<DVNetwork::OperationStatus> refusals;
    refused->statusCallback = [&refusals](DVNetwork::OperationStatus status) { refusals.push_back(status); };
    EXPECT_FALSE(refused->QueryFeatures(nullptr));
    // Exactly one report, so a refused login isn't also announced as Reachable or Unreachable.
    EXPECT_EQ(refusals, std::vector<DVNetwork::OperationStatus>{DVNetwork::AuthorizationFailed});

    server.reset();
    // Drops the Reachable reports from before, so that the count below covers just the requests
    // made after the server stopped.
    reports.clear();
    EXPECT_THROW(drive->ListContents(u"/"), std::runtime_error);
    {
        // The stream reports through its drive as well. With no server the size is 0 and the write
        // takes no bytes.
        DVFTPData data(drive, u"/kept.bin");
        EXPECT_EQ(data.GetSize_UnLocked(), 0u);
        EXPECT_EQ(data.Write_UnLocked("x", 1), 0u);
    }
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(std::count(reports.begin(), reports.end(), DVNetwork::Unreachable), static_cast<long>(reports.size()))
        << "port " << port;
}

// Why the last request failed, in the words a backup's log names its location with: a refused
// login, a refused write and a server gone each say so (never with the password), and a file that
// is not there is an answer like a success, since new files are looked for before they are written.
TEST_F(FTPServerDriveTest, TheLastFailedRequestIsKeptInTheUsersWords)
{
    auto server = std::make_unique<FTPStandIn>(std::vector<std::string>{"--readonly", "locked"});
    ASSERT_GT(server->Port(), 0);
    // A password found nowhere else in the test, so finding it in the text could mean just one
    // thing.
    auto refused = Drive(*server, "alice", "wrong-Pa55");
    EXPECT_FALSE(refused->QueryFeatures(nullptr));
    const std::string login = refused->GetRequestFailureText();
    // rfind with position 0 tests for a prefix. What follows the bracket depends on the failure
    // and isn't fixed here.
    EXPECT_EQ(login.rfind("The server refused the login (", 0), 0u) << login;
    EXPECT_EQ(login.find("wrong-Pa55"), std::string::npos) << login;

    auto drive = Drive(*server);
    {
        DVFTPData data(drive, u"/locked/new.bin");
        // The file doesn't exist yet, so size 0 is the right answer and no failure text may be
        // left behind by the question.
        EXPECT_EQ(data.GetSize_UnLocked(), 0u);
        EXPECT_EQ(drive->GetRequestFailureText(), "");
        // The write is refused because the folder is read-only. The text is read after the stream
        // is destroyed, so it has to be kept by the drive.
        EXPECT_EQ(data.Write_UnLocked("x", 1), 0u);
    }
    const std::string write = drive->GetRequestFailureText();
    EXPECT_EQ(write.rfind("The server refused the request (", 0), 0u) << write;
    // A request that succeeds clears the text, so an old failure isn't blamed for a later one.
    EXPECT_FALSE(drive->ListContents(u"/").empty());
    EXPECT_EQ(drive->GetRequestFailureText(), "");

    // From here on the drive has no server to connect to, so its failure must be worded
    // differently from the refusals above.
    server.reset();
    EXPECT_THROW(drive->ListContents(u"/"), std::runtime_error);
    const std::string gone = drive->GetRequestFailureText();
    EXPECT_EQ(gone.rfind("The server could not be reached (", 0), 0u) << gone;
    EXPECT_EQ(gone.find("secret"), std::string::npos) << gone;
}

}  // namespace
