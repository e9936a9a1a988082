// Opening, login, folder tree and the request runner of the Exchange store against the mailbox
// stand-in.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "assets/ServerConfiguration.h"
#include "core/log/GlobalLog.h"
#include "ews/Exceptions.h"
#include "sources/ews/EWSStoreOperations.h"
#include "tests/sources/ews/EWSStoreTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::LineLogger;
using VelmoorTest::kEWSPassword;

std::vector<std::string> ChildNames(const std::shared_ptr<IAssetFolder>& folder)
{
    std::vector<std::string> names;
    for (const auto& child : folder->GetSubFolders())
        names.push_back(DraveneStringUtilities::WideToUTF8(child->GetName()));
    std::sort(names.begin(), names.end());
    return names;
}

class EWSStore : public VelmoorTest::EWSStoreTest {};

// The tree of mailbox and archive, read in pages of three folders: hidden folders, tasks folders
// and everything below them stay out; the default folders are found by the server's ids.
TEST_F(EWSStore, OpensWithTheMailboxAndArchiveTreeReadPageByPage)
{
    StartStandIn();
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    ASSERT_TRUE(store->GetOpenState());
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(store->GetStorePath()), "alice");
    EXPECT_TRUE(logger->Has("Performing login.")) << logger->All();

    auto root = store->GetRootFolderMutable();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetFolderType(), 9);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Archive", "Calendar", "Contacts", "Inbox", "Sent Items"}));
    auto inbox = store->GetFolderMutableById("AAMkInbox");
    ASSERT_TRUE(inbox);
    EXPECT_EQ(ChildNames(inbox), std::vector<std::string>{"Projects"});
    EXPECT_EQ(inbox->GetAssetCount(), 5u);
    EXPECT_EQ(inbox->GetFolderType(), 4);
    EXPECT_EQ(store->GetFolderMutableById("AAMkCal")->GetFolderType(), 1);
    auto archive = store->GetFolderMutableById("AAMkArchRoot");
    ASSERT_TRUE(archive);
    EXPECT_EQ(ChildNames(archive), std::vector<std::string>{"Archived mail"});
    for (const char* outside : {"AAMkHidden", "AAMkHiddenChild", "AAMkTask", "AAMkBelowTask"})
        EXPECT_FALSE(store->GetFolderMutableById(outside)) << outside;

    std::shared_ptr<IAssetFolderMutable> folder;
    EXPECT_EQ(store->GetDefaultFolderMutable(2, false, nullptr, nullptr, folder), 0);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->GetFolderId(), "AAMkInbox");
    EXPECT_EQ(store->GetDefaultFolderMutable(4, false, nullptr, nullptr, folder), 0);
    EXPECT_EQ(folder->GetFolderId(), "AAMkCal");
    EXPECT_EQ(store->GetDefaultFolderMutable(7, false, nullptr, nullptr, folder), 2);

    // 8 mailbox folders in pages of 3, 2 archive folders in one.
    const std::string state = State();
    size_t pages = 0;
    for (size_t at = state.find("\"SyncFolderHierarchy\""); at != std::string::npos;
         at = state.find("\"SyncFolderHierarchy\"", at + 1))
        ++pages;
    EXPECT_EQ(pages, 4u);
    // Opening again neither logs in nor asks the server.
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger, true, false, nullptr, nullptr), 0);
    EXPECT_EQ(State(), state);
}

TEST_F(EWSStore, AMailboxWithoutArchiveOpensWithItsOwnTree)
{
    StartStandIn({"--no-archive"});
    auto logger = std::make_shared<LineLogger>();
    VelmoorTest::LogCapture log(DraveneCommon::LogDiagnostic);
    auto store = OpenStore(logger);
    ASSERT_TRUE(store->GetOpenState());
    EXPECT_TRUE(store->GetFolderMutableById("AAMkInbox"));
    EXPECT_NE(log.Text().find("Exception while getting the archive_msg_folder_root"), std::string::npos);
}

// Logins: the account, the secret's form and the key chain decide; a failed login leaves the
// store closed without a service.
struct LoginCase {
    const char* name;
    bool typedIn;
    int authentication;
    const char* user;
    const char* secret;  // typed in, or kept in the key chain
    bool keychainLocked;
    int expected;
    const char* storePath;
    const char* logLine;
};

const LoginCase kLogins[] = {
    {"basic typed in", true, 0, "alice", "s3cret:pa55", false, 0, "alice", nullptr},
    {"basic from the key chain", false, 0, "alice", "s3cret:pa55", false, 0, "alice", "[Success] Login succeeded."},
    {"wrong password in the key chain", false, 0, "alice", "wrong", false, 2, "", "[Error] Failed to fetch credentials."},
    {"key chain locked", false, 0, "alice", "s3cret:pa55", true, 2, "",
     "[Error] Secure KeyChain Access Denied. Please allow Velmoor to access KeyChain when prompted."},
    {"oauth secret of one line", true, 2, "alice", "only-one-line", false, 2, "", "[Error] Failed to create EWS Service."},
    {"oauth secret of three lines", true, 2, "alice", "r\na\nx", false, 2, "", "[Error] Failed to create EWS Service."},
    {"oauth typed in", true, 2, "alice", "refresh-1\naccess-1", false, 0, "alice", nullptr},
    {"ntlm user@domain", true, 3, "alice@VELMOOR", "s3cret:pa55", false, 0, "alice@VELMOOR", nullptr},
    {"ntlm wrong domain", true, 3, "alice@OTHER", "s3cret:pa55", false, 2, "", nullptr},
};

TEST_F(EWSStore, LoginsFollowTheAccountAndTheKeyChain)
{
    StartStandIn({"--domain", "VELMOOR"});
    for (const auto& c : kLogins) {
        SCOPED_TRACE(c.name);
        VelmoorTest::MemoryKeychain keychain;
        keychain.locked = c.keychainLocked;
        VelmoorTest::KeychainScope scope(&keychain);
        auto configuration = Account(c.typedIn, c.authentication, c.user, c.secret);
        if (!c.typedIn)
            keychain.values[configuration->AuthenticationToken] = c.secret;
        auto logger = std::make_shared<LineLogger>();
        auto store = MakeStore(configuration);
        const int result = store->OpenStore({}, nullptr, nullptr, logger, true, false, nullptr, nullptr);
        EXPECT_EQ(result, c.expected) << logger->All();
        EXPECT_EQ(store->GetOpenState(), c.expected == 0);
        if (c.expected == 0)
            EXPECT_EQ(DraveneStringUtilities::WideToUTF8(store->GetStorePath()), c.storePath);
        if (c.logLine)
            EXPECT_TRUE(logger->Has(c.logLine)) << logger->All();
        EXPECT_EQ(store->GetCredentialStatus(), c.typedIn ? 0 : (c.keychainLocked ? 1 : (c.expected == 0 ? 0 : 4)));
        store->CloseStore(nullptr, nullptr);
    }
}

// Every row of the runner's table that the stand-in can produce: code and exact log line.
struct RunnerCase {
    const char* name;
    const char* control;
    int expected;
    const char* logLine;  // the beginning of the line
    bool keptError;
};

const RunnerCase kRunner[] = {
    {"busy server", R"({"busy": 1})", 4, "[Info] Will retry later because the server is busy right now.", false},
    {"mailbox move", R"({"move": 1})", 4, "[Info] Mailbox-store is temporarily unavailable. Will retry shortly: ", false},
    {"401 once, login again", R"({"fail401": "once"})", 0, nullptr, false},
    {"401 always", R"({"fail401": "always"})", 2, "[Error] Failed to populate credentials for EWS server.", false},
    {"garbled four times", R"({"garble": 4})", 0, nullptr, false},
    {"garbled five times", R"({"garble": 5})", 2, "[Info] Following xml_parse_error occurred while processing EWS request: ",
     true},
    {"connection dropped", R"({"drop_at_sync": 1})", 4,
     "[Info] Following network-error occurred while processing EWS request. Will retry shortly: ", false},
    {"pretty-printed answer", R"({"pretty": true})", 0, nullptr, false},
};

TEST_F(EWSStore, TheRunnerMapsEveryFailureToItsCodeAndLine)
{
    StartStandIn();
    auto logger = std::make_shared<LineLogger>();
    VelmoorTest::MemoryKeychain keychain;
    VelmoorTest::KeychainScope scope(&keychain);
    auto configuration = Account(false);
    keychain.values[configuration->AuthenticationToken] = kEWSPassword;
    auto store = MakeStore(configuration);
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, true, false, nullptr, nullptr), 0) << logger->All();
    const EWSOperation sync = [](EWSServicePtr service) {
        ews::sync_folder_items(*service, ews::folder_id("AAMkInbox"), "", {}, 512);
        return 0;
    };
    for (const auto& c : kRunner) {
        SCOPED_TRACE(c.name);
        logger->lines.clear();
        Control(c.control);
        const EWSRequestResult result = store->RunServiceRequest(nullptr, logger, sync, true);
        EXPECT_EQ(result.code, c.expected) << logger->All();
        EXPECT_EQ(static_cast<bool>(result.error), c.keptError);
        if (c.logLine) {
            ASSERT_FALSE(logger->lines.empty());
            EXPECT_EQ(logger->lines.back().rfind(c.logLine, 0), 0u) << logger->All();
        }
        Control(R"({"fail401": "", "pretty": false, "busy": 0, "garble": 0, "move": 0, "drop_at_sync": 0})");
    }
    // After a lasting 401 the store logs in again once per run and no more.
    EXPECT_EQ(store->RunServiceRequest(nullptr, logger, sync, true).code, 0);

    logger->lines.clear();
    const EWSOperation local = [](EWSServicePtr) { return 2; };
    EXPECT_EQ(store->RunServiceRequest(nullptr, logger, local, true).code, 2);
    EXPECT_EQ(logger->lines, std::vector<std::string>{"[Error] request failed at local level."});
    store->CloseStore(nullptr, nullptr);
    logger->lines.clear();
    EXPECT_EQ(store->RunServiceRequest(nullptr, logger, sync, true).code, 2);
    EXPECT_TRUE(logger->lines.empty());
}

// Corrupt answers may hold mail: they are kept only at diagnostic level, for the owner alone,
// the newest 20.
TEST_F(EWSStore, CorruptAnswersAreKeptOnlyForDiagnosticsAndOnlyTheNewest)
{
    StartStandIn();
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    const EWSOperation get = [](EWSServicePtr service) {
        service->get_folder(ews::folder_id("AAMkInbox"), ews::base_shape::id_only);
        return 0;
    };
    auto kept = [this] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(temp_.Path()))
            if (entry.path().filename().string().rfind("EWSCorruptXMLResponse-", 0) == 0)
                files.push_back(entry.path());
        return files;
    };
    {
        VelmoorTest::LogCapture quiet(DraveneCommon::LogError);
        Control(R"({"garble": 2})");
        EXPECT_EQ(store->RunServiceRequest(nullptr, logger, get, true).code, 0);
        EXPECT_TRUE(kept().empty());
    }
    VelmoorTest::LogCapture diagnostics(DraveneCommon::LogDiagnostic);
    for (int run = 0; run < 5; ++run) {
        Control(R"({"garble": 5})");
        EXPECT_EQ(store->RunServiceRequest(nullptr, logger, get, true).code, 2);
    }
    const auto files = kept();
    EXPECT_EQ(files.size(), 20u);
    for (const auto& file : files) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    EXPECT_LE(logger->lines.back().size(), 300u);
}

TEST_F(EWSStore, OAuthRefreshKeepsBothTokensWhenTheProviderRotatesThem)
{
    StartStandIn();
    class RotatingRefresher : public IOAuthTokenRefresher {
    public:
        int RefreshToken(std::string& refreshToken, std::string& accessToken, std::shared_ptr<DraveneCommon::ILogger>) override
        {
            refreshToken = "refresh-2";
            accessToken = "access-1";
            return 0;
        }
    };
    VelmoorTest::MemoryKeychain keychain;
    VelmoorTest::KeychainScope scope(&keychain);
    auto configuration = Account(false, 2);
    keychain.values[configuration->AuthenticationToken] = "refresh-1\nexpired";
    auto store = MakeStore(configuration);
    store->SetTokenRefresher(std::make_shared<RotatingRefresher>());
    auto logger = std::make_shared<LineLogger>();
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
    EXPECT_EQ(keychain.Value(configuration->AuthenticationToken), "refresh-2\naccess-1");

    std::string oneLine = "access-only";
    EXPECT_EQ(store->Authenticate("alice", oneLine, nullptr, logger), 2);
    EXPECT_EQ(oneLine, "access-only");
}

TEST_F(EWSStore, AConfigurationWithTypedInCredentialsIsSavedWithoutThem)
{
    StartStandIn();
    auto configuration = Account(true);
    const std::string xml = ServerConfiguration::ToXML(*configuration, "EWS");
    EXPECT_EQ(xml.find(configuration->AuthenticationToken), std::string::npos) << xml;
    EXPECT_EQ(xml.find(kEWSPassword), std::string::npos) << xml;
}

TEST_F(EWSStore, RelocationAndStateResetFollowTheirRules)
{
    StartStandIn();
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto other = Account();
    other->ServerHostName = "https://127.0.0.1:1/EWS/Exchange.asmx";
    EXPECT_EQ(store->RelocateStore({other}), 2);
    store->CloseStore(nullptr, nullptr);
    EXPECT_EQ(store->RelocateStore({}), 2);
    EXPECT_EQ(store->RelocateStore({other}), 0);
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(store->GetStorePath()), other->ServerHostName);
}

}  // namespace
