// The IMAP store against scripted servers: what a real server seldom does (refused selections,
// \Noselect parents, UIDs above 2^31, absurd literal sizes, the user@domain login retry).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>

#include "assets/AssetStoreBase.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "tests/sources/imap/IMAPFullRun.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/sources/imap/ScriptedIMAPServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

// An untagged OK greeting leaves the client unauthenticated, so a session with any of these
// servers has to log in before it can list or select. A PREAUTH greeting would let it skip the
// LOGIN that several tests count.
const char* const kAccountGreeting = "* OK scripted account ready\r\n";
// The scripted FETCH announces this text's size as its literal length, 47 bytes as it stands, and
// the first test compares the fetched bytes with it, so headers and body may change freely as long
// as the CRLFs stay.
const std::string kStoredMessage = "From: a@example.com\r\nSubject: big uid\r\n\r\nbody\r\n";

// Matches anywhere in the line and is case-sensitive. Scripts built on it therefore depend on the
// order of their branches: a narrow pattern has to be tested before a wider one that also fits the
// line.
bool Has(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

// A small account: INBOX (UIDVALIDITY 5, one message of UID 3,000,000,000), a \Noselect
// "[Gmail]" with a Trash below it. Logs in "alice"/"secret" only.
std::string AccountScript(const std::string& line)
{
    // The arguments are compared in their bare form, so a LOGIN with another user, another
    // password or quoted arguments falls into the NO answer. "$TAG" stands where the tag of the
    // command being answered belongs.
    if (Has(line, " LOGIN "))
        return Has(line, "LOGIN alice secret") ? "$TAG OK LOGIN done\r\n" : "$TAG NO [AUTHENTICATIONFAILED] no\r\n";
    if (Has(line, " LIST "))
        return "* LIST (\\HasNoChildren) \"/\" INBOX\r\n"
               "* LIST (\\Noselect \\HasChildren) \"/\" \"[Gmail]\"\r\n"
               "* LIST (\\HasNoChildren \\Trash) \"/\" \"[Gmail]/Trash\"\r\n"
               "$TAG OK LIST done\r\n";
    // Copies the mailbox name with both its quotes into the answer: from `STATUS "INBOX" (...)` it
    // takes the seven characters `"INBOX"`. The client has to send the name quoted, since substr
    // throws when no quote is found.
    if (Has(line, " STATUS ")) {
        const size_t open = line.find('"');
        const std::string name = line.substr(open, line.find('"', open + 1) - open + 1);
        // UIDNEXT is one above the only message's UID, and both lie beyond the signed 32-bit
        // maximum of 2,147,483,647. A client that parses either as a signed number shows it in the
        // first test.
        return "* STATUS " + name + " (UIDNEXT 3000000001 MESSAGES 1 UIDVALIDITY 5)\r\n$TAG OK STATUS done\r\n";
    }
    // Has to stand before the general SELECT branch, which would otherwise open the \Noselect
    // mailbox like any other. Both the quoted and the bare spelling are refused.
    if (Has(line, "SELECT \"[Gmail]\"") || Has(line, "SELECT [Gmail]"))
        return "$TAG NO [NONEXISTENT] Mailbox doesn't exist\r\n";
    if (Has(line, " SELECT "))
        return "* 1 EXISTS\r\n* OK [UIDVALIDITY 5] UIDs valid\r\n* OK [UIDNEXT 3000000001] next\r\n$TAG OK [READ-WRITE] done\r\n";
    // The answer is the same whatever range the client asked for, so a test that cares about the
    // range has to look at the command that was sent.
    if (Has(line, "UID SEARCH"))
        return "* SEARCH 3000000000\r\n$TAG OK SEARCH done\r\n";
    // The blank after the UID keeps a longer number that begins with the same digits from
    // matching. The literal length comes from the string itself, so the answer stays well formed
    // when the message changes.
    if (Has(line, "UID FETCH 3000000000 "))
        return "* 1 FETCH (UID 3000000000 BODY[] {" + std::to_string(kStoredMessage.size()) + "}\r\n" +
               kStoredMessage + ")\r\n$TAG OK FETCH done\r\n";
    // The announced length is far above 4,294,967,295 and only "abc" follows it. A client that
    // believed the number would wait for, or try to reserve, some 100 TB.
    if (Has(line, "UID FETCH 7 "))
        return "* 1 FETCH (UID 7 BODY[] {99999999999999}\r\nabc\r\n$TAG OK FETCH done\r\n";
    // Every other UID ends with OK and no FETCH data, which is how IMAP answers for a UID the
    // mailbox does not hold. It has to follow the two branches for particular UIDs.
    if (Has(line, "UID FETCH "))
        return "$TAG OK FETCH done\r\n";
    // The " UID " pattern covers UID STORE, UID COPY, UID MOVE and UID EXPUNGE alike, and would
    // swallow UID SEARCH and UID FETCH too if it stood above them. These commands succeed without
    // any change of state, so the same message can be deleted again and again.
    if (Has(line, " CREATE ") || Has(line, " UID ") || Has(line, " EXPUNGE") || Has(line, " NOOP"))
        return "$TAG OK done\r\n";
    // EXAMINE ends here as well: a test that expects the client to use it has to answer it before
    // handing the line on to this script.
    return "$TAG BAD unknown\r\n";
}

std::vector<std::string> CommandsOf(ScriptedIMAPServer& server)
{
    // Strips the tag, so that callers can compare whole commands or their beginnings without
    // knowing how the client numbers them. Lines without a blank are dropped. Lines of an uploaded
    // message are kept, but lose their first word just as a command loses its tag.
    std::vector<std::string> commands;
    for (const auto& line : server.Lines()) {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            commands.push_back(line.substr(space + 1));
    }
    return commands;
}

// Looks at everything the server has received since it was started, the opening of the account
// included. A test about one step alone has to remember a position first and search from there.
bool SentSomething(ScriptedIMAPServer& server, const std::string& part)
{
    for (const auto& command : CommandsOf(server)) {
        if (Has(command, part))
            return true;
    }
    return false;
}

// Gives null both when there is no such child and when the child is not an IMAP folder. The parent
// is dereferenced unchecked, so tests assert each level before they descend to the next.
std::shared_ptr<IMAPAssetFolder> ChildNamed(const std::shared_ptr<IAssetFolder>& parent, const std::u16string& name)
{
    return std::dynamic_pointer_cast<IMAPAssetFolder>(parent->GetSubFolderByName(name));
}

// GoogleTest builds a new fixture for each test, so the logger starts empty there. Within one test
// it collects the lines of all stores and loop passes, which is why a test that counts lines in a
// loop takes the count beforehand.
class IMAPStoreScripted : public ::testing::Test {
protected:
    // With inlineCredentials false the store has to get the password elsewhere, so the test must
    // have put one into a key chain before calling this.
    std::shared_ptr<IMAPAssetStore> OpenAccount(ScriptedIMAPServer& server, bool inlineCredentials = true)
    {
        auto store = std::make_shared<IMAPAssetStore>(
            LoopbackAccount(PortOfURL(server.Url()), "alice", "secret", inlineCredentials), u"Test IMAP Store", u"",
            19);
        // ASSERT macros need a function returning void, so a failed opening is only recorded here
        // and the store is returned all the same. Callers that go on to use folders check
        // GetOpenState or the folder pointer themselves.
        EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
        return store;
    }

    LogCapture quiet{700};
    std::shared_ptr<LineLogger> logger = std::make_shared<LineLogger>();
};

}  // namespace

TEST_F(IMAPStoreScripted, UnselectableParentsUIDsAbove2To31AndTheFolderTree)
{
    ScriptedIMAPServer server(kAccountGreeting, AccountScript);
    auto store = OpenAccount(server);
    ASSERT_TRUE(store->GetOpenState());
    auto root = store->GetRootFolder(0);
    ASSERT_TRUE(root);
    auto inbox = ChildNamed(root, u"INBOX");
    auto gmail = ChildNamed(root, u"[Gmail]");
    // Stops the test before the next lookup would dereference a null parent.
    ASSERT_TRUE(inbox && gmail);
    auto trash = ChildNamed(gmail, u"Trash");
    ASSERT_TRUE(trash);
    // Compares pointers: the store hands out the very object that hangs in the tree, so state read
    // through one is state of the other.
    EXPECT_EQ(store->GetINBOXFolder(), inbox);
    // Masked, so other attribute bits may be set beside the INBOX one. The two folders after it
    // are compared whole and may carry nothing else.
    EXPECT_EQ(inbox->GetAttributes() & IMAPAttributeInbox, IMAPAttributeInbox);
    EXPECT_EQ(gmail->GetAttributes(), IMAPAttributeNoSelect);
    EXPECT_EQ(trash->GetAttributes(), IMAPAttributeTrash);
    EXPECT_EQ(trash->GetPath(), u"[Gmail]/Trash");
    // A folder's id is its path, a dot and the UIDVALIDITY from STATUS: "INBOX" and 5 give
    // "INBOX.5". When the server renumbers the mailbox the id changes with it, and ids of the old
    // generation no longer fit.
    EXPECT_EQ(inbox->GetFolderId(), "INBOX.5");
    EXPECT_EQ(inbox->GetUIDNext(), 3000000001u);
    EXPECT_EQ(inbox->GetAssetCount(), 1u);
    EXPECT_FALSE(SentSomething(server, "STATUS \"[Gmail]\"")) << "a \\Noselect folder has no status to ask for";
    EXPECT_EQ(store->GetStorePath(), u"alice");
    EXPECT_EQ(store->GetHierarchyDelimiter(), '/');

    // A UID above 2^31 is listed, fetched and named as the unsigned number it is.
    std::vector<uint32_t> uids;
    // 2,147,483,648 is 2^31, the first value a signed 32-bit integer cannot hold. Treated as
    // signed it would go out as a negative number, which the check of the sent range would catch.
    EXPECT_EQ(inbox->UIDsFrom(nullptr, nullptr, 2147483648u, uids), 0);
    EXPECT_EQ(uids, std::vector<uint32_t>{3000000000u});
    EXPECT_TRUE(SentSomething(server, "UID SEARCH UID 2147483648:*"));
    std::shared_ptr<IAsset> asset;
    // An asset id is "UIDVALIDITY.UID", so "5.3000000000" names UID 3,000,000,000 in generation 5
    // of the mailbox.
    EXPECT_EQ(inbox->RetrieveAsset("5.3000000000", nullptr, nullptr, logger, &asset), 0) << logger->All();
    auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
    ASSERT_TRUE(eml);
    // Equality of all the bytes shows that the literal was cut at its announced length: the
    // closing parenthesis of the FETCH answer is no part of the message.
    EXPECT_EQ(std::string(eml->GetContent()->begin(), eml->GetContent()->end()), kStoredMessage);

    // A message of another mailbox generation is neither fetched nor deleted.
    const size_t before = server.Lines().size();
    EXPECT_EQ(inbox->DeleteMessage("6.3000000000", nullptr, logger), 2);
    EXPECT_EQ(inbox->RetrieveAsset("6.3000000000", nullptr, nullptr, logger, &asset), 2);
    EXPECT_EQ(inbox->DeleteMessage("not-a-uid", nullptr, logger), 2);
    // An unchanged line count means that the ids were rejected before anything was sent, not even
    // a SELECT. If the generation were checked only after the DELETE or FETCH had gone out, UID
    // 3,000,000,000 of the present generation would have been hit.
    EXPECT_EQ(server.Lines().size(), before);

    // A UID the mailbox does not hold: the transfer ends well without a message.
    EXPECT_EQ(inbox->RetrieveAsset("5.8", nullptr, nullptr, logger, &asset), 2);
    // A literal size no message can have is a protocol error of that fetch, nothing worse.
    EXPECT_EQ(inbox->RetrieveAsset("5.7", nullptr, nullptr, logger, &asset), 2);
    // A \Noselect folder starts no fetch.
    EXPECT_EQ(gmail->RetrieveAsset("5.1", nullptr, nullptr, logger, &asset), 2);
    EXPECT_FALSE(gmail->FetchMessages("1", nullptr, nullptr, nullptr).valid());

    // CREATE goes to the account, so the unselectable parent does not make it fail.
    std::shared_ptr<IAssetFolderMutable> created;
    const size_t beforeCreate = server.Lines().size();
    // "/" is this server's hierarchy delimiter. Sent as it is, "New/Sub" would make a folder Sub
    // inside a folder New; replaced by an underscore, it stays one level, "New_Sub".
    EXPECT_EQ(gmail->CreateAssetFolder(u"New/Sub", 4, "", nullptr, logger, created), 0) << logger->All();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->GetPath(), u"[Gmail]/New_Sub");
    const auto commands = CommandsOf(server);
    bool selectedParent = false;
    for (size_t i = beforeCreate; i < commands.size(); ++i)
        selectedParent = selectedParent || Has(commands[i], "SELECT \"[Gmail]\"");
    EXPECT_FALSE(selectedParent);
    EXPECT_TRUE(SentSomething(server, "CREATE \"[Gmail]/New_Sub\""));
    // An existing name of a mail folder gives the folder; of a contacts folder, a refusal.
    std::shared_ptr<IAssetFolderMutable> again;
    EXPECT_EQ(gmail->CreateAssetFolder(u"New_Sub", 4, "", nullptr, logger, again), 0);
    // The same object comes back, so there are not two folder objects for one mailbox.
    EXPECT_EQ(again, created);
    EXPECT_EQ(gmail->CreateAssetFolder(u"New_Sub", 2, "", nullptr, logger, again), 2);
    // The variable still held the folder from the call before, so this shows that a refusal clears
    // the output and leaves the caller no stale folder.
    EXPECT_FALSE(again);
}

TEST_F(IMAPStoreScripted, AnUnselectableMailboxIsAFailureWithoutAPrompt)
{
    // Declared before the scope that is given its address, so it is destroyed after it.
    MemoryKeychain keychain;
    KeychainScope scope(&keychain);
    ScriptedIMAPServer server(kAccountGreeting, AccountScript);
    // The key is built from the service name and the user name. The entry has to exist before the
    // opening, because this store carries no password of its own.
    keychain.SetValue(JoinAndEncodeBase64("orvane.velmoor.imap", "alice"), "secret");
    auto store = OpenAccount(server, false);
    ASSERT_TRUE(store->GetOpenState());
    // Taken after the opening, which has already read the key chain for its login, so only reads
    // caused by the refused selection would show.
    const int reads = keychain.reads.load();
    // The folder is passed percent-encoded: %5B and %5D are the square brackets, so this is
    // "[Gmail]", whose SELECT the script refuses. The refusal must come back as an ordinary
    // failure and not be taken for a lost login.
    EXPECT_EQ(store->RunCommand(NoopCommandBody(), "%5BGmail%5D", nullptr, logger), 2);
    EXPECT_EQ(keychain.reads.load(), reads) << "no new login, no prompt for a refused selection";
    EXPECT_FALSE(logger->Has("[Error] Failed to login into IMAP Server."));
    // The connection is usable afterwards.
    EXPECT_EQ(store->RunCommand(NoopCommandBody(), "", nullptr, logger), 0);
}

TEST_F(IMAPStoreScripted, AnAddressUserNameIsRetriedWithTheAuthorisationIdentityOnce)
{
    // Raised in the server's callback and read in the test body, which need not run on the same
    // thread, hence atomic.
    std::atomic<int> fullAddress{0}, bare{0};
    ScriptedIMAPServer server(kAccountGreeting, [&](const std::string& line) -> std::string {
        // The two login patterns exclude each other: after "alice" one expects "@" and the other a
        // blank. Each counter therefore stands for exactly one form of the name.
        if (Has(line, "LOGIN alice@example.com secret")) {
            ++fullAddress;
            return "$TAG NO [AUTHENTICATIONFAILED] no\r\n";
        }
        if (Has(line, "LOGIN alice secret")) {
            ++bare;
            return "$TAG OK LOGIN done\r\n";
        }
        return "$TAG OK done\r\n";
    });
    auto store = std::make_shared<IMAPAssetStore>(
        LoopbackAccount(PortOfURL(server.Url()), "alice@example.com", "secret"), u"Test IMAP Store", u"", 19);
    // A named string, since Authenticate takes the secret by reference and may rewrite it, as it
    // does with an OAuth token pair.
    std::string secret = "secret";
    EXPECT_EQ(store->Authenticate("alice@example.com", secret, nullptr, logger), 0) << logger->All();
    // Mode 2 records that the split form worked. A mode of 0, as checked for the second store
    // below, means that no form is known yet.
    EXPECT_EQ(store->GetLoginMode(), 2);
    EXPECT_EQ(fullAddress.load(), 1);
    EXPECT_EQ(bare.load(), 1);
    // Learned once: the next login sends the split form at once.
    EXPECT_EQ(store->Authenticate("alice@example.com", secret, nullptr, logger), 0);
    // Unchanged at 1 while the bare count goes to 2: the second login did not try the refused form
    // again.
    EXPECT_EQ(fullAddress.load(), 1);
    EXPECT_EQ(bare.load(), 2);
    EXPECT_EQ(store->GetCapabilities(), 0x001 | 0x002 | 0x080);

    // A refused name without "@" is not retried and leaves the mode unknown.
    auto other = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "bob", "secret"),
                                                  u"Test IMAP Store", u"", 19);
    std::string bobSecret = "secret";
    ScriptedIMAPServer refusing(kAccountGreeting,
                                [](const std::string&) { return std::string("$TAG NO [AUTHENTICATIONFAILED] no\r\n"); });
    // The configuration is exchanged before the first login, so the store talks to the refusing
    // server alone. The first server would have let bob in, because it answers OK to whatever is
    // not the full address.
    other->SetServerConfiguration(LoopbackAccount(PortOfURL(refusing.Url()), "bob", "secret"));
    // Result 5 is a login the server refused; the next test tells it apart from 4 for an
    // unreachable server and 1 for a cancelled opening.
    EXPECT_EQ(other->Authenticate("bob", bobSecret, nullptr, logger), 5);
    EXPECT_EQ(other->GetLoginMode(), 0);
    EXPECT_TRUE(logger->Has("[Error] Failed to login into IMAP Server."));
}

TEST_F(IMAPStoreScripted, CredentialStatusFollowsTheKeychainsAnswer)
{
    ScriptedIMAPServer server(kAccountGreeting, AccountScript);
    const int port = PortOfURL(server.Url());
    int closedPort = 0;
    {
        // Lives only to the end of this block. Its port was really in use a moment ago and has no
        // listener afterwards, which gives a connection failure without guessing a free port
        // number.
        ScriptedIMAPServer gone(kAccountGreeting, AccountScript);
        closedPort = PortOfURL(gone.Url());
    }
    // "login" is what OpenStore returns and "status" what the store says about its credentials
    // afterwards. The two are independent: a locked key chain and a wrong password both return 5
    // but leave status 1 and 4, and a cancelled opening returns 1 yet leaves status 0, as a
    // success does.
    const struct {
        const char* name;
        std::string stored;
        bool locked;
        bool cancelled;
        int port;
        int login;
        int status;
        // Null means that no particular line is expected; the row then checks that no login
        // failure was reported.
        const char* line;
    } rows[] = {
        {"accepted", "secret", false, false, port, 0, 0, "[Success] Login succeeded."},
        {"key chain locked", "secret", true, false, port, 5, 1, "[Failed] Login failed."},
        {"refused, no prompt", "wrong", false, false, port, 5, 4, "[Failed] Login failed."},
        {"server unreachable", "secret", false, false, closedPort, 4, 5, "[Network issue]"},
        {"cancelled", "secret", false, true, port, 1, 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has a key chain, store and log of its own, so nothing remembered from a
        // successful row can help or spoil the next.
        MemoryKeychain keychain;
        KeychainScope scope(&keychain);
        keychain.locked = row.locked;
        // The locked row stores the right password, so its failure can come only from the lock and
        // not from the server's answer.
        keychain.SetValue(JoinAndEncodeBase64("orvane.velmoor.imap", "alice"), row.stored);
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(row.port, "alice", "", false),
                                                      u"Test IMAP Store", u"", 19);
        auto log = std::make_shared<LineLogger>();
        auto cancel = std::make_shared<CancelSwitch>();
        // Set before the opening starts, so the cancellation is already there at the first point
        // where the store looks for it.
        cancel->cancelled = row.cancelled;
        EXPECT_EQ(store->OpenStore({}, nullptr, cancel, log, false, false, nullptr, nullptr), row.login) << log->All();
        EXPECT_EQ(store->GetCredentialStatus(), row.status);
        EXPECT_EQ(store->GetOpenState(), row.login == 0);
        if (row.line != nullptr) {
            EXPECT_TRUE(log->Has(row.line)) << log->All();
        } else {
            EXPECT_FALSE(log->Has("[Failed] Login failed.")) << log->All();
        }
        if (row.locked) {
            EXPECT_TRUE(log->Has("[Error] Secure KeyChain Access Denied. Please allow Velmoor to access KeyChain "
                                 "when prompted."));
        }
        // Every line is searched for the password this row used, accepted or wrong, since a
        // rejected password is often a near miss of the real one.
        for (const auto& line : log->lines)
            EXPECT_EQ(line.find(row.stored), std::string::npos) << "a secret in the log: " << line;
    }
}

TEST_F(IMAPStoreScripted, OAuthBearerComesFromTheRefresherAndIsKeptInTheSecret)
{
    std::atomic<int> authentications{0};
    ScriptedIMAPServer server(
        kAccountGreeting,
        [&](const std::string& line) -> std::string {
            // With SASL-IR the client may put the token on the AUTHENTICATE line itself, so the
            // script can accept at once without sending a "+" continuation first.
            if (Has(line, "AUTHENTICATE")) {
                ++authentications;
                return "$TAG OK authenticated\r\n";
            }
            return "$TAG OK done\r\n";
        },
        "IMAP4rev1 AUTH=XOAUTH2 AUTH=OAUTHBEARER SASL-IR");
    auto configuration = LoopbackAccount(PortOfURL(server.Url()), "alice", "");
    configuration->AuthenticationType = AuthenticationOAuth2;
    auto store = std::make_shared<IMAPAssetStore>(configuration, u"Test IMAP Store", u"", 25);
    // The OAuth secret is two lines, the refresh token and then the access token. A text without a
    // line break cannot be split and is refused before anything is sent.
    std::string oneLine = "only-one-line";
    EXPECT_EQ(store->Authenticate("alice", oneLine, nullptr, logger), 2) << "one line is no token pair";
    std::string secret = "refresh-1\nold-access";
    // The old access token is at hand here, yet without a refresher it is not tried: the count of
    // authentications stays at 0 after both failures.
    EXPECT_EQ(store->Authenticate("alice", secret, nullptr, logger), 2) << "no refresher";
    EXPECT_EQ(authentications.load(), 0);
    auto refresher = std::make_shared<FixedTokenRefresher>("new-access");
    store->SetTokenRefresher(refresher);
    EXPECT_EQ(store->Authenticate("alice", secret, nullptr, logger), 0) << logger->All();
    // The secret is both input and output: the first line is kept and the second replaced by the
    // token the refresher gave. The caller has to keep this changed string, not the one it passed
    // in.
    EXPECT_EQ(secret, "refresh-1\nnew-access");
    EXPECT_EQ(refresher->calls.load(), 1);
    EXPECT_EQ(authentications.load(), 1);
}

TEST_F(IMAPStoreScripted, DeleteOptionsFollowTheServersCapabilities)
{
    // The options build on one another: 0 only sets the \Deleted flag, 1 also expunges that one
    // UID, 2 moves the message to the trash. Option 1 needs UID EXPUNGE, which UIDPLUS brings.
    // Option 2 needs MOVE or UIDPLUS, and MOVE is preferred when both are offered.
    const struct {
        const char* capability;
        int defaultOption;
        bool permanentAllowed;
        bool trashAllowed;
        std::vector<const char*> trashCommands;  // what option 2 sends (or option 0 when not allowed)
    } rows[] = {
        {"IMAP4rev1", 0, false, false, {"UID STORE 3000000000 +FLAGS (\\Deleted)"}},
        {"IMAP4rev1 ESEARCH", 0, false, false, {"UID STORE 3000000000 +FLAGS (\\Deleted)"}},
        {"IMAP4rev1 MOVE", 2, false, true, {"UID MOVE 3000000000 \"[Gmail]/Trash\""}},
        {"IMAP4rev1 UIDPLUS",
         2,
         true,
         true,
         {"UID COPY 3000000000 \"[Gmail]/Trash\"", "UID STORE 3000000000 +FLAGS (\\Deleted)",
          "UID EXPUNGE 3000000000"}},
        {"IMAP4rev1 MOVE UIDPLUS", 2, true, true, {"UID MOVE 3000000000 \"[Gmail]/Trash\""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.capability);
        ScriptedIMAPServer server(kAccountGreeting, AccountScript, row.capability);
        auto store = OpenAccount(server);
        EXPECT_EQ(store->GetDeleteOption(), row.defaultOption);
        // The setter returns whether the option is allowed, and a refused one leaves the old in
        // force. With MOVE alone, 1 is refused and 2 taken, so the option ends at 2; with plain
        // IMAP4rev1 both are refused and it stays 0.
        EXPECT_EQ(store->SetDeleteOption(1), row.permanentAllowed);
        EXPECT_EQ(store->SetDeleteOption(2), row.trashAllowed);
        EXPECT_EQ(store->GetDeleteOption(), row.trashAllowed ? 2 : 0);
        EXPECT_EQ(store->GetTrashMailboxArgument(), "\"[Gmail]/Trash\"");
        auto inbox = store->GetINBOXFolder();
        // Counted with the same helper that is indexed below, so the position fits: both leave out
        // the same lines.
        const size_t before = CommandsOf(server).size();
        EXPECT_EQ(inbox->DeleteMessage("5.3000000000", nullptr, logger), 0) << logger->All();
        std::vector<std::string> sent;
        const auto commands = CommandsOf(server);
        for (size_t i = before; i < commands.size(); ++i) {
            // Only commands that begin with "UID " are compared, so a SELECT the client needs in
            // between does not disturb the expected list.
            if (commands[i].rfind("UID ", 0) == 0)
                sent.push_back(commands[i]);
        }
        // The order is part of the check. For UIDPLUS without MOVE the copy has to come before the
        // flag and the expunge; otherwise a failed copy could leave the message in neither folder.
        EXPECT_EQ(sent, std::vector<std::string>(row.trashCommands.begin(), row.trashCommands.end()));
        if (row.permanentAllowed) {
            ASSERT_TRUE(store->SetDeleteOption(1));
            EXPECT_EQ(store->GetDeleteOption(), 1);
            const size_t start = CommandsOf(server).size();
            EXPECT_EQ(inbox->DeleteMessage("5.3000000000", nullptr, logger), 0);
            const auto after = CommandsOf(server);
            // Guards the index below: with fewer than two new commands, the last two would belong
            // to an earlier step or not exist at all.
            ASSERT_GE(after.size(), start + 2);
            // Only the last two commands are compared. The flag has to be set first, since UID
            // EXPUNGE removes only messages already marked \Deleted.
            EXPECT_EQ(after[after.size() - 2], "UID STORE 3000000000 +FLAGS (\\Deleted)");
            EXPECT_EQ(after.back(), "UID EXPUNGE 3000000000");
        }
    }
}

TEST_F(IMAPStoreScripted, TrashArgumentIsEscapedAndChosenBySpecialUseFirst)
{
    // The first row's mailbox is named Tr"a\sh: it is unescaped from the LIST answer and has to be
    // escaped again for commands. Then a \Trash flag on "Bin" beats the name TRASH listed before
    // it, the name alone serves when no flag is there, nothing suitable gives an empty quoted
    // string, and of two flagged mailboxes the first wins.
    const struct {
        const char* list;
        const char* argument;
    } rows[] = {
        {"* LIST (\\Trash) \"/\" \"Tr\\\"a\\\\sh\"\r\n", "\"Tr\\\"a\\\\sh\""},
        {"* LIST () \"/\" TRASH\r\n* LIST (\\Trash) \"/\" Bin\r\n", "\"Bin\""},
        {"* LIST () \"/\" TRASH\r\n", "\"TRASH\""},
        {"* LIST () \"/\" Other\r\n", "\"\""},
        {"* LIST (\\Trash) \"/\" First\r\n* LIST (\\Trash) \"/\" Second\r\n", "\"First\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        const std::string list = row.list;
        // Captures the list by reference, so the string has to be declared before the server and
        // outlive it.
        ScriptedIMAPServer server(kAccountGreeting, [&](const std::string& line) -> std::string {
            if (Has(line, " LIST "))
                return list + "$TAG OK LIST done\r\n";
            return AccountScript(line);
        });
        auto store = OpenAccount(server);
        EXPECT_EQ(store->GetTrashMailboxArgument(), row.argument);
    }
}

TEST_F(IMAPStoreScripted, HistoryMarksTheItemsABackupHoldsAndOldTablesGoBelowTheirVersion)
{
    // Declared first and therefore destroyed last, after the store that keeps its database file in
    // it.
    TempDir dir;
    ScriptedIMAPServer server(kAccountGreeting, AccountScript);
    auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                  u"Test IMAP Store", DraveneStringUtilities::UTF8ToWide((dir / "imap.db").string()),
                                                  19);
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
    // The handle belongs to the store and is good only until CloseStore, so the queries below all
    // run before that call.
    sqlite3* db = store->GetDatabase();
    // The result stays -1 when the statement fails or yields no row, so a table that does not
    // exist cannot pass for an empty one.
    const auto count = [db](const std::string& sql) {
        int64_t value = -1;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* target, int, char** values, char**) {
                *static_cast<int64_t*>(target) = values[0] ? std::atoll(values[0]) : -1;
                return 0;
            },
            &value, nullptr);
        return value;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('IMAPAssetStore.FolderAssetHistory', "
                    "'IMAPAssetStore.FolderStatus')"),
              2);

    // A backup store of the asset-store base whose items carry IMAP source ids.
    class Backup : public AssetStoreBase {
    public:
        Backup() : AssetStoreBase(u"", u"backup", 17, u"") {}
        bool SupportsContentType(int) override { return true; }
        int OpenStore(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                      std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>, bool, bool,
                      StoreKey, std::shared_ptr<RSAEncryption>) override
        {
            isOpen = true;
            return 0;
        }
        std::shared_ptr<IAssetIterator> GetAllAssetIterator() override
        {
            class Items : public IAssetIterator {
            public:
                explicit Items(std::vector<AssetMetaInfo> items) : items_(std::move(items)) {}
                int Initialize() override { return 0; }
                bool IsEqual(const IAssetIterator&) const override { return false; }
                // No item can be opened through this iterator, so the mapping has to manage with
                // the meta information alone.
                std::shared_ptr<IAssetQueryResult> Dereference() override { return nullptr; }
                void Increment() override { ++at_; }
                // Has to be true before GetMetaInfo is called, which indexes the vector unchecked.
                bool HasCurrent() override { return at_ < items_.size(); }
                // Reports failure and leaves the count unset: a caller must not rely on knowing
                // the total beforehand.
                int GetTotalCount(uint64_t*) override { return 2; }
                AssetMetaInfo GetMetaInfo() override { return items_[at_]; }

            private:
                std::vector<AssetMetaInfo> items_;
                size_t at_ = 0;
            };
            return std::make_shared<Items>(items);
        }
        std::vector<IAssetIterator::AssetMetaInfo> items;
    };
    auto backup = std::make_shared<Backup>();
    // Three of the eight count. "5.1234", "5.+1235" (read as 1235) and "5.3000000000" are usable
    // ids. "5.12x" has trailing text, "5." no number and "nodot" no dot. b7 differs from the good
    // ones in its fourth field, 3 instead of 2, and b8 lies in the folder the filter turns away.
    backup->items = {
        {"b1", "5.1234", "INBOX.5", 2, 0},       {"b2", "5.+1235", "INBOX.5", 2, 0},
        {"b3", "5.3000000000", "INBOX.5", 2, 0}, {"b4", "5.12x", "INBOX.5", 2, 0},
        {"b5", "5.", "INBOX.5", 2, 0},           {"b6", "nodot", "INBOX.5", 2, 0},
        {"b7", "5.99", "INBOX.5", 3, 0},         {"b8", "5.77", "Skipped.1", 2, 0},
    };
    EXPECT_EQ(store->MapSourceStoreStatus(backup, nullptr), 2) << "the backup store is closed";
    backup->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
    EXPECT_EQ(store->MapSourceStoreStatus(backup, [](IAssetIterator::AssetMetaInfo info) {
        return info.folderId != "Skipped.1";
    }),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `IMAPAssetStore.FolderAssetHistory`"), 3);
    // With the total of 3 checked just before, this shows that exactly the three expected UIDs
    // were written, the one above 2^31 undamaged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `IMAPAssetStore.FolderAssetHistory` WHERE MESSAGEID IN (1234, 1235, "
                    "3000000000) AND STATUS=1"),
              3);
    // A store of another kind is refused and nothing is written.
    class Foreign : public IAssetStore {
    public:
        bool MatchesFoldersById() override { return false; }
        int GetSenderType() override { return 0; }
    };
    EXPECT_EQ(store->MapSourceStoreStatus(std::make_shared<Foreign>(), nullptr), 2);
    EXPECT_EQ(store->ResetFolderHistory("INBOX.5"), 0);
    // All three rows belonged to INBOX.5, so clearing that one folder's history empties the table.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `IMAPAssetStore.FolderAssetHistory`"), 0);

    // The old query-state tables are dropped only below their version.
    const struct {
        // The two values lie on either side of the limit: at 212809 both old tables go, while
        // 212810 is no longer below it and both stay.
        int version;
        int64_t left;
    } versions[] = {{212809, 0}, {212810, 2}};
    for (const auto& row : versions) {
        SCOPED_TRACE(row.version);
        // Created anew in each pass, since the first pass drops them.
        sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS `IMAPAssetStore.FolderQueryState`(A);"
                     "CREATE TABLE IF NOT EXISTS `IMAPAssetStore.FolderQueryStateV1`(A);",
                     nullptr, nullptr, nullptr);
        // The version is set back by hand in each pass, because WriteSchemaVersion looks at the
        // stored value to decide about the tables and then replaces it with the current one.
        const std::string set = "UPDATE DBSchemaInfo SET VALUE='" + std::to_string(row.version) +
                                "' WHERE KEY='DB_SCHEMA_MINOR'";
        sqlite3_exec(db, set.c_str(), nullptr, nullptr, nullptr);
        store->WriteSchemaVersion();
        EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'IMAPAssetStore.FolderQueryState%'"),
                  row.left);
        EXPECT_EQ(DraveneCommon::ReadDBSchemaVersion(db), DraveneCommon::kDBSchemaVersion);
    }
    store->CloseStore(nullptr, nullptr);
    EXPECT_FALSE(store->GetOpenState());
}

TEST_F(IMAPStoreScripted, OddListAnswersAndStatusByExamineWithoutIMAP4rev1)
{
    const std::string longName(30000, 'n');
    // A mailbox nested 129 levels deep is left out, with the lines after it kept; 128 levels are
    // taken.
    std::string deepest = "d", tooDeep;
    // Starts from one level and adds 127, which gives 128; the name with "/e" appended is the
    // 129th.
    for (int level = 1; level < 128; ++level)
        deepest += "/d";
    tooDeep = deepest + "/e";
    // The too-deep line stands before the deepest allowed one, so giving up at the former would
    // lose the latter. None of the parents of the deep name is listed, so they have to be made up
    // on the way. In the literal, {8} counts the characters of "Lit)eral", and its parenthesis
    // must not end a list.
    const std::string list = "* LIST () \"/\" inbox\r\n"
                             "* LIST (\\HasChildren) \"/\" Foo\r\n"
                             "* LIST () \"/\" Foo/INBOX\r\n"
                             "* LIST () \"/\" " + tooDeep + "\r\n"
                             "* LIST () \"/\" " + deepest + "\r\n"
                             "* LIST () \"/\" {8}\r\nLit)eral\r\n"
                             "* LIST () \"/\" \"" + longName + "\"\r\n"
                             "* LIST (\\Sent) \"/\" Dup\r\n"
                             "* LIST (\\Junk) \"/\" Dup\r\n"
                             "* LIST (unbalanced \"/\" Broken\r\n";
    ScriptedIMAPServer server(
        kAccountGreeting,
        [&](const std::string& line) -> std::string {
            if (Has(line, " LIST "))
                return list + "$TAG OK LIST done\r\n";
            // EXAMINE opens a mailbox read-only, so asking for the numbers changes nothing in it.
            // EXISTS supplies the message count, and the two bracketed codes the UIDVALIDITY and
            // UIDNEXT that STATUS would have given.
            if (Has(line, " EXAMINE "))
                return "* 3 EXISTS\r\n* OK [UIDVALIDITY 9] x\r\n* OK [UIDNEXT 11] y\r\n$TAG OK [READ-ONLY] done\r\n";
            return AccountScript(line);
        },
        "IDLE");
    auto store = OpenAccount(server);
    auto root = store->GetRootFolder(0);
    ASSERT_TRUE(root);
    auto inbox = ChildNamed(root, u"inbox");
    ASSERT_TRUE(inbox);
    EXPECT_EQ(store->GetINBOXFolder(), inbox);
    EXPECT_EQ(inbox->GetAssetCount(), 3u);
    EXPECT_EQ(inbox->GetUIDNext(), 11u);
    // The id keeps the server's own spelling. INBOX is recognised in any case, but its name is not
    // rewritten to capitals.
    EXPECT_EQ(inbox->GetFolderId(), "inbox.9");
    auto nested = ChildNamed(ChildNamed(root, u"Foo"), u"INBOX");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->GetAttributes() & IMAPAttributeInbox, 0) << "only the whole name INBOX counts";
    EXPECT_TRUE(ChildNamed(root, u"Lit)eral"));
    auto longFolder = ChildNamed(root, std::u16string(longName.begin(), longName.end()));
    ASSERT_TRUE(longFolder);
    EXPECT_EQ(longFolder->GetAssetCount(), 3u);
    auto dup = ChildNamed(root, u"Dup");
    ASSERT_TRUE(dup);
    // Exactly the junk attribute: the second line for one name replaces the first line's
    // attributes and does not add to them.
    EXPECT_EQ(dup->GetAttributes(), IMAPAttributeJunk) << "the later line's attributes";
    EXPECT_FALSE(ChildNamed(root, u"Broken"));
    std::shared_ptr<IAssetFolder> level = root;
    // Goes down one level per pass and stops at the first gap, so a null after the loop means that
    // the chain is shorter than 128.
    for (int depth = 1; depth <= 128 && level; ++depth)
        level = ChildNamed(level, u"d");
    ASSERT_TRUE(level) << "128 levels are taken";
    EXPECT_FALSE(ChildNamed(level, u"e")) << "the 129th level is left out";
    EXPECT_FALSE(SentSomething(server, "STATUS"));

    EXPECT_EQ(inbox->ExpungeMailbox(nullptr, logger), 0);
    EXPECT_TRUE(logger->Has("Expunged mailbox : 'inbox'")) << logger->All();
    EXPECT_TRUE(SentSomething(server, "EXPUNGE"));
}

TEST_F(IMAPStoreScripted, ConfigurationRelocationAndDefaultFolder)
{
    // A store without a configuration can be built, but opening, logging in and authenticating
    // each have to return 2 and not follow the null pointer.
    auto store = std::make_shared<IMAPAssetStore>(nullptr, u"Test IMAP Store", u"", 19);
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 2);
    EXPECT_EQ(store->Login(false, nullptr, logger), 2);
    std::string secret;
    EXPECT_EQ(store->Authenticate("alice", secret, nullptr, logger), 2);
    EXPECT_EQ(store->RelocateStore({}), 2);

    ScriptedIMAPServer server(kAccountGreeting, AccountScript);
    auto account = LoopbackAccount(PortOfURL(server.Url()), "alice", "secret");
    EXPECT_EQ(store->RelocateStore({account}), 0);
    EXPECT_EQ(store->GetServerConfiguration(), account);
    // Before the opening the path is the host; the opened store in the first test gives the user
    // name instead.
    EXPECT_EQ(store->GetStorePath(), u"127.0.0.1");
    std::shared_ptr<IAssetFolderMutable> folder;
    EXPECT_EQ(store->GetDefaultFolderMutable(2, false, nullptr, nullptr, folder), 2) << "no folder list yet";
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
    // Opening an open store again counts as success, so callers need not ask for its state first.
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(store->RelocateStore({account}), 2) << "an open store keeps its server";
    EXPECT_EQ(store->GetDefaultFolderMutable(2, false, nullptr, nullptr, folder), 0);
    EXPECT_EQ(folder, store->GetINBOXFolder());
    EXPECT_EQ(store->GetDefaultFolderMutable(1, false, nullptr, nullptr, folder), 2);
    // The folder found by the call before must not survive a failed lookup, or a caller could
    // write to INBOX by mistake.
    EXPECT_FALSE(folder);
    EXPECT_TRUE(store->SupportsContentType(4));
    EXPECT_FALSE(store->SupportsContentType(2));

    // Kept as the configuration rule has it: typed-in credentials are never written out.
    const std::string xml = ServerConfiguration::ToXML(*store->GetServerConfiguration(), "IMAPServer");
    // The token as the configuration holds it and the password in clear are looked for separately,
    // since finding either one would mean that the credentials were written.
    EXPECT_EQ(xml.find(account->AuthenticationToken), std::string::npos) << xml;
    EXPECT_EQ(xml.find("secret"), std::string::npos);
}

TEST_F(IMAPStoreScripted, EncryptionIsRequiredUnlessLoopbackOrChosenOff)
{
    // The server offers no STARTTLS. Reached by a name that is not a loopback name, mode 0 must
    // refuse to send the password in clear; an explicit "no encryption" (a negative mode) and a
    // loopback name go ahead.
    ScriptedIMAPServer server(kAccountGreeting, AccountScript);
    const int port = PortOfURL(server.Url());
    const struct {
        const char* host;
        int security;
        int result;
    } rows[] = {
        {"[::ffff:127.0.0.1]", SecurityPlain, 2},
        {"[::ffff:127.0.0.1]", -1, 0},
        {"127.0.0.1", SecurityPlain, 0},
        {"[::ffff:127.0.0.1]", SecurityStartTLS, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.host) + " mode " + std::to_string(row.security));
        auto account = LoopbackAccount(port, "alice", "secret", true, row.host);
        // Set before the store is built, so the very first connection already follows it.
        account->SSLTSLType = row.security;
        auto store = std::make_shared<IMAPAssetStore>(account, u"Test IMAP Store", u"", 19);
        auto log = std::make_shared<LineLogger>();
        std::string secret = "secret";
        EXPECT_EQ(store->Authenticate("alice", secret, nullptr, log), row.result) << log->All();
        if (row.result != 0) {
            // The return value 2 covers many failures; the text shows that the store stopped for
            // want of encryption.
            EXPECT_NE(log->All().find("the password was not sent"), std::string::npos) << log->All();
        }
    }
    // The password reached the server only from the two rows that went ahead.
    int logins = 0;
    for (const auto& command : CommandsOf(server))
        logins += command.find("LOGIN alice secret") != std::string::npos ? 1 : 0;
    // One server took all four rows, so the count is the sum: the explicit "no encryption" and the
    // loopback name send one LOGIN each, the two refused rows none.
    EXPECT_EQ(logins, 2);
}

namespace {

// The account above, with APPENDs answered by the script: every message's answer waits until the
// last of `count` messages has arrived and then all come newest first, the message at `refused`
// getting a NO; or, with `byeAt`, the messages before it are answered as they come, the server
// says BYE at that one and closes the connection at the next.
struct PipelineScript {
    int count = 0;
    int refused = -1;
    int byeAt = -1;
    bool synchronising = false;
    // Shared by pointer because the server works with a copy of the script: the tags that copy
    // collects are visible in the test's own object, and the const call operator can still add to
    // them.
    std::shared_ptr<std::vector<std::string>> tags = std::make_shared<std::vector<std::string>>();

    std::string operator()(const std::string& line) const
    {
        // "Body N" is the last line of a numbered message, so its arrival shows that message N is
        // complete. N also indexes the tags, which holds as long as the APPENDs arrive in the
        // order of the message numbers.
        if (line.rfind("Body ", 0) == 0) {
            const int number = std::atoi(line.c_str() + 5);
            if (byeAt >= 0) {
                // With byeAt 2, messages 0 and 1 get their OK, message 2 gets the BYE in place of
                // an answer, and the line of message 3 closes the connection.
                if (number < byeAt)
                    return (*tags)[number] + " OK [APPENDUID 5 " + std::to_string(100 + number) + "] done\r\n";
                return number == byeAt ? "* BYE Server shutting down\r\n" : ScriptedIMAPServer::kClose;
            }
            // No answer until the last message is in. A client that waited for each result before
            // sending the next message would hang here.
            if (number != count - 1)
                return {};
            std::string answers;
            // For five messages with number 2 refused, the tags are answered 4, 3, 2 (the NO), 1,
            // 0. The untagged EXISTS lines in between must not be taken for results, and a client
            // that matched answers by arrival would blame the wrong message wherever the order
            // matters.
            for (int i = count - 1; i >= 0; --i) {
                answers += "* " + std::to_string(i + 1) + " EXISTS\r\n";
                answers += (*tags)[i] + (i == refused ? " NO [OVERQUOTA] Quota exceeded (mailbox for user is full)\r\n"
                                                      : " OK [APPENDUID 5 " + std::to_string(100 + i) + "] done\r\n");
            }
            return answers;
        }
        // The server passes the lines of a message on to the script like commands. They have to be
        // met with silence, or the fallback would answer each with BAD.
        if (line.empty() || line.rfind("From: ", 0) == 0 || line.rfind("Subject: ", 0) == 0)
            return {};
        if (Has(line, " APPEND ")) {
            // Keeps everything before the first blank, the client's own tag. "$TAG" would not do
            // here, since the answer is given later, while another line is being handled.
            tags->push_back(line.substr(0, line.find(' ')));
            // A synchronising literal obliges the client to wait for this "+" before it sends the
            // message. With LITERAL+ it sends at once and expects none.
            return synchronising ? "+ Ready for literal data\r\n" : "";
        }
        return AccountScript(line);
    }
};

std::vector<AssetCopyItem> NumberedMessages(int count)
{
    // The text has to fit PipelineScript: only From and Subject as headers, and a body line "Body
    // N" with N counted from 0 without gaps. Another header or body line would be answered as an
    // unknown command.
    std::vector<AssetCopyItem> items;
    for (int i = 0; i < count; ++i) {
        const std::string bytes =
            "From: a@example.com\r\nSubject: m" + std::to_string(i) + "\r\n\r\nBody " + std::to_string(i) + "\r\n";
        items.push_back({std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), 0),
                         "source-" + std::to_string(i)});
    }
    return items;
}

size_t LinesStartingWith(LineLogger& logger, const std::string& prefix)
{
    // The list is held locked while it is counted, since a store may still be logging from another
    // thread.
    std::lock_guard<std::mutex> hold(logger.mutex);
    return static_cast<size_t>(std::count_if(logger.lines.begin(), logger.lines.end(),
                                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

size_t Logins(ScriptedIMAPServer& server)
{
    // Counts attempts, refused ones included. Each new connection has to log in, so a rise in this
    // number shows that the store has reconnected.
    size_t logins = 0;
    for (const auto& command : CommandsOf(server))
        logins += command.rfind("LOGIN ", 0) == 0 ? 1 : 0;
    return logins;
}

// The results UpdateAssets reports, with the order it reported them in.
std::vector<std::pair<size_t, AssetCopyResult>> CopyAll(IMAPAssetFolder& folder, const std::vector<AssetCopyItem>& items,
                                                        const std::shared_ptr<LineLogger>& logger)
{
    // Filled by a callback that refers to this local vector, so UpdateAssets has to have made its
    // last call before it returns. Its return value is left aside: the tests judge the copy by the
    // reports alone.
    std::vector<std::pair<size_t, AssetCopyResult>> reported;
    folder.UpdateAssets(items, nullptr, nullptr, logger, [&](size_t index, const AssetCopyResult& copy) {
        reported.emplace_back(index, copy);
        return true;
    });
    return reported;
}

}  // namespace

TEST_F(IMAPStoreScripted, PipelinedAppendsAreSettledByTagAndARefusalFailsOnlyItsMessage)
{
    for (const bool synchronising : {false, true}) {
        SCOPED_TRACE(synchronising ? "synchronising literals" : "LITERAL+");
        // The fields have to be set before the server is given the script, as later changes would
        // not reach its copy.
        PipelineScript script;
        script.count = 5;
        script.refused = 2;
        script.synchronising = synchronising;
        ScriptedIMAPServer server(kAccountGreeting, script, synchronising ? "IMAP4rev1" : "IMAP4rev1 LITERAL+");
        auto store = OpenAccount(server);
        ASSERT_TRUE(store->GetOpenState());
        auto inbox = store->GetINBOXFolder();
        ASSERT_TRUE(inbox);
        const std::string refusal = "[Error] Failed to upload message, server responded with - NO [OVERQUOTA]";
        // The logger is shared by both passes, so the second finds the first pass's refusal
        // already in it.
        const size_t refusalsBefore = LinesStartingWith(*logger, refusal);
        const auto reported = CopyAll(*inbox, NumberedMessages(5), logger);
        ASSERT_EQ(reported.size(), 5u);
        for (size_t i = 0; i < reported.size(); ++i) {
            EXPECT_EQ(reported[i].first, i) << "results come in the items' order";
            // Status 3 marks the one message the server refused; those before and after it in the
            // same batch are 0.
            EXPECT_EQ(reported[i].second.status, i == 2 ? 3 : 0) << i << " " << reported[i].second.detail;
        }
        // The server's own words without tag and line end, so that the user can read why the
        // message was refused.
        EXPECT_EQ(reported[2].second.detail, "NO [OVERQUOTA] Quota exceeded (mailbox for user is full)");
        EXPECT_EQ(LinesStartingWith(*logger, refusal), refusalsBefore + 1) << logger->All();
        // Every command went out before the first answer came (the script answers only after the
        // last message), each with its own tag, and the mailbox was selected once.
        EXPECT_EQ(script.tags->size(), 5u);
        // A set drops duplicates, so five entries mean five different tags. With a repeated tag an
        // answer could not be matched to its message.
        EXPECT_EQ(std::set<std::string>(script.tags->begin(), script.tags->end()).size(), 5u);
        size_t selects = 0;
        for (const auto& command : CommandsOf(server)) {
            selects += Has(command, "SELECT ") ? 1 : 0;
            // A literal is announced as {n} when the client waits for the "+" and as {n+} when it
            // does not.
            if (Has(command, "APPEND "))
                EXPECT_NE(command.find(synchronising ? "}" : "+}"), std::string::npos) << command;
        }
        EXPECT_EQ(selects, 1u);
        // The refusal left the connection in use: the next command needs no new login.
        const size_t logins = Logins(server);
        EXPECT_EQ(store->RunCommand(NoopCommandBody(), "", nullptr, logger), 0);
        EXPECT_EQ(Logins(server), logins);
    }
}

TEST_F(IMAPStoreScripted, AByeInTheMiddleOfPipelinedAppendsFailsTheUnansweredAsNetworkFailures)
{
    PipelineScript script;
    script.count = 5;
    script.byeAt = 2;
    ScriptedIMAPServer server(kAccountGreeting, script, "IMAP4rev1 LITERAL+");
    auto store = OpenAccount(server);
    ASSERT_TRUE(store->GetOpenState());
    auto inbox = store->GetINBOXFolder();
    ASSERT_TRUE(inbox);
    const auto reported = CopyAll(*inbox, NumberedMessages(5), logger);
    ASSERT_EQ(reported.size(), 5u);
    for (size_t i = 0; i < reported.size(); ++i) {
        EXPECT_EQ(reported[i].first, i);
        // 6: a network failure, which the restore retries.
        EXPECT_EQ(reported[i].second.status, i < 2 ? 0 : 6) << i << " " << reported[i].second.detail;
    }
    // One line for the lost connection, not one for each of the three messages it took along.
    EXPECT_EQ(LinesStartingWith(*logger, "[Error] Following network-error occurred"), 1u) << logger->All();
    // A new connection serves the next command.
    const size_t logins = Logins(server);
    EXPECT_EQ(store->RunCommand(NoopCommandBody(), "", nullptr, logger), 0) << logger->All();
    // Exactly one more login: the broken connection was given up, and a single new one took its
    // place.
    EXPECT_EQ(Logins(server), logins + 1);
}

namespace {

// An asset that is not an EMLEmailAsset. Its display name is the part that shows up in the
// expected log line.
class NoteAsset : public IAsset {
public:
    std::u16string GetDisplayName() override { return u"a note"; }
    std::u16string GetSourcePath() override { return u"note"; }
    int GetAssetType() override { return 5; }
    uint64_t GetSize() override { return 0; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
};

}  // namespace

TEST_F(IMAPStoreScripted, AnItemThatIsNoEmailKeepsItsPlaceAmongPipelinedResults)
{
    PipelineScript script;
    // Counts the messages that reach the server, not the items. With 4 the script would wait for a
    // "Body 3" that is never sent.
    script.count = 3;
    ScriptedIMAPServer server(kAccountGreeting, script, "IMAP4rev1 LITERAL+");
    auto store = OpenAccount(server);
    auto inbox = store->GetINBOXFolder();
    ASSERT_TRUE(inbox);
    auto items = NumberedMessages(3);
    // The items are now message 0, the note, message 1, message 2. From the note on, an item's
    // index and its message number differ by one, so results stored under the number of the upload
    // would land one place too early.
    items.insert(items.begin() + 1, AssetCopyItem {std::make_shared<NoteAsset>(), "note"});
    const auto reported = CopyAll(*inbox, items, logger);
    ASSERT_EQ(reported.size(), 4u);
    for (size_t i = 0; i < reported.size(); ++i) {
        EXPECT_EQ(reported[i].first, i);
        EXPECT_EQ(reported[i].second.status, i == 1 ? 1 : 0) << i;
    }
    EXPECT_TRUE(logger->Has("[Error] Can not copy following item as it is not an email:\na note")) << logger->All();
    // Three tags for four items: the note was turned away before any APPEND was sent for it.
    EXPECT_EQ(script.tags->size(), 3u);
}

// Mailboxes whose names differ only in case are folders of their own, each under the server's
// name for its commands; INBOX is one mailbox in any case, so "Inbox" and "INBOX/Sent" are one
// folder with its child.
TEST_F(IMAPStoreScripted, MailboxesDifferingOnlyInCaseAreAllListed)
{
    ScriptedIMAPServer server(kAccountGreeting, [](const std::string& line) -> std::string {
        if (Has(line, " LIST "))
            return "* LIST (\\HasChildren) \"/\" Inbox\r\n"
                   "* LIST (\\HasNoChildren) \"/\" INBOX/Sent\r\n"
                   "* LIST (\\HasNoChildren) \"/\" Work\r\n"
                   "* LIST (\\HasNoChildren) \"/\" work\r\n"
                   "* LIST (\\HasNoChildren) \"/\" WORK\r\n"
                   "$TAG OK LIST done\r\n";
        return AccountScript(line);
    });
    auto store = OpenAccount(server);
    ASSERT_TRUE(store->GetOpenState());
    auto root = store->GetRootFolder(0);
    ASSERT_TRUE(root);
    // Inbox, Work, work (1) and WORK (2). "Sent" is not among them, because "INBOX/Sent" found its
    // parent in the folder listed as "Inbox".
    EXPECT_EQ(root->GetSubFolderCount(), 4u);
    auto inbox = ChildNamed(root, u"Inbox");
    ASSERT_TRUE(inbox);
    EXPECT_TRUE(ChildNamed(inbox, u"Sent"));
    // The number in brackets belongs to the displayed name alone and follows the order of the
    // list. The path keeps the server's spelling, since commands sent with "work (1)" would name a
    // mailbox the server does not have.
    const struct {
        const char16_t* name;
        const char16_t* path;
    } expected[] = {{u"Work", u"Work"}, {u"work (1)", u"work"}, {u"WORK (2)", u"WORK"}};
    std::set<std::string> ids;
    for (const auto& e : expected) {
        auto folder = ChildNamed(root, e.name);
        ASSERT_TRUE(folder) << DraveneStringUtilities::WideToUTF8(e.name);
        EXPECT_EQ(folder->GetPath(), e.path);
        ids.insert(folder->GetFolderId());
    }
    // Ids are built from the path, not from the displayed name, and are compared with their case.
    // Three equal ids would make a backup treat the three mailboxes as one.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_NE(logger->All().find("[Warning] A second folder named \"work\" below "), std::string::npos)
        << logger->All();
    EXPECT_NE(logger->All().find(" is listed as \"WORK (2)\"."), std::string::npos) << logger->All();
}

// A profile that backs up one folder of many leaves the others out by the ids an earlier run
// gave them ("path.UIDVALIDITY"): the opening asks the status of the chosen folder alone, and the
// folders left alone, those below them included, keep their ids.
TEST_F(IMAPStoreScripted, FoldersLeftOutAreNotAskedForAndKeepTheirIds)
{
    constexpr int kBoxes = 300;
    // INBOX, Box0 and Box0/Sub, then Box1 to Box299: 302 mailboxes, which is kBoxes + 2.
    std::string list = "* LIST (\\HasNoChildren) \"/\" INBOX\r\n* LIST (\\HasChildren) \"/\" Box0\r\n"
                       "* LIST (\\HasNoChildren) \"/\" Box0/Sub\r\n";
    for (int n = 1; n < kBoxes; ++n)
        list += "* LIST (\\HasNoChildren) \"/\" Box" + std::to_string(n) + "\r\n";
    ScriptedIMAPServer server(kAccountGreeting, [&list](const std::string& line) -> std::string {
        if (Has(line, " LIST "))
            return list + "$TAG OK LIST done\r\n";
        // Answers with UIDVALIDITY 7, and before AccountScript could answer with 5, so every id of
        // this test ends in ".7".
        if (Has(line, " STATUS ")) {
            const size_t open = line.find('"');
            const std::string name = line.substr(open, line.find('"', open + 1) - open + 1);
            return "* STATUS " + name + " (UIDNEXT 4 MESSAGES 3 UIDVALIDITY 7)\r\n$TAG OK STATUS done\r\n";
        }
        return AccountScript(line);
    });
    // Counts over the server's whole life, hence over both stores. The second part has to subtract
    // what the first one caused.
    const auto statusCommands = [&server] {
        int count = 0;
        for (const auto& command : CommandsOf(server))
            count += command.rfind("STATUS ", 0) == 0 ? 1 : 0;
        return count;
    };
    // The run that chose the folders: every mailbox's status is read.
    FolderIdSet leftOut;
    std::map<std::string, std::string> idOfPath;
    {
        auto store = OpenAccount(server);
        ASSERT_TRUE(store->GetOpenState());
        EXPECT_EQ(statusCommands(), kBoxes + 2);
        ForEachIMAPFolder(store, [&](const std::shared_ptr<IMAPAssetFolder>& folder) {
            const std::string path = DraveneStringUtilities::WideToUTF8(folder->GetPath());
            idOfPath[path] = folder->GetFolderId();
            // Everything but INBOX goes into the set, 301 ids, which is kBoxes + 1.
            if (path != "INBOX")
                leftOut.insert(folder->GetFolderId());
        });
        store->CloseStore(nullptr, nullptr);
    }
    ASSERT_EQ(idOfPath["Box0/Sub"], "Box0/Sub.7");
    ASSERT_EQ(leftOut.size(), size_t(kBoxes + 1));

    const int before = statusCommands();
    // Built by hand because OpenAccount opens with an empty set of folders to leave out.
    auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                  u"Test IMAP Store", u"", 19);
    ASSERT_EQ(store->OpenStore(leftOut, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
    EXPECT_EQ(statusCommands() - before, 1) << "only the chosen INBOX is asked for its status";
    auto root = store->GetRootFolder(0);
    auto box0 = ChildNamed(root, u"Box0");
    ASSERT_TRUE(box0);
    auto sub = ChildNamed(box0, u"Sub");
    ASSERT_TRUE(sub);
    for (const auto& folder : {box0, sub, ChildNamed(root, u"Box299")}) {
        ASSERT_TRUE(folder);
        const std::string path = DraveneStringUtilities::WideToUTF8(folder->GetPath());
        EXPECT_EQ(folder->GetFolderId(), idOfPath[path]) << path;
        // These folders were not asked for their status in this run, so the 7 can only come from
        // the ids handed in: "Box299.7" supplies it without a command to the server.
        EXPECT_EQ(folder->GetUIDValidity(), 7u) << path;
    }
    // INBOX gets its id by the other way, from its STATUS answer, and has to arrive at the same
    // one as in the earlier run.
    EXPECT_EQ(store->GetINBOXFolder()->GetFolderId(), idOfPath["INBOX"]);
    store->CloseStore(nullptr, nullptr);
}
