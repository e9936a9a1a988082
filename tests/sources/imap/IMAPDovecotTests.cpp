/*
 * Runs the connection pool's requests against a real Dovecot server and checks both the curl
 * result code and what arrived at the two sinks. A request is built around a URL path and an
 * optional custom command, handed to the pool, and then read back through its header, body and
 * error strings. The server lives for the whole suite, so mail added by one test stays in that
 * account, while the pool is new for each test. Counts of idle connections and the presence of a
 * greeting in the header sink show whether a connection was reused.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "streams/ContainerData.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/sources/imap/IMAPTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/LogCapture.h"

using namespace DVIMAP;
using namespace VelmoorTest;

namespace {

// Tests that store mail each use an account of their own, so the first message they add gets UID 1
// whatever order the tests run in. The quota rule caps one account at 1K, and the "logged" account
// alone has a different password.
DovecotServer::Options ServerUsers()
{
    DovecotServer::Options options;
    options.users = {{"alice", "secret", ""},          {"evil", "secret", ""},
                     {"many", "secret", ""},           {"appender", "secret", ""},
                     {"quota", "secret", "userdb_quota_rule=*:storage=1K"},
                     {"pooled", "secret", ""},
                     {"logged", "Pa55-Word", ""}};
    return options;
}

// The body is appended as it stands, so the caller supplies its final CRLF; tests compare fetched
// bytes with this string exactly.
std::string Message(const std::string& subject, const std::string& body)
{
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject + "@example.com>\r\n\r\n" + body;
}

// GoogleTest builds a new fixture object for every test, so pool_ starts out empty and the exact
// IdleConnections counts hold; server_ is static and shared by the suite.
class IMAPDovecot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new DovecotServer(ServerUsers());
        // The CA file is registered only once the server is up; otherwise SetUp fails each test
        // and prints the server log.
        if (server_->Started())
            DVTransfer::SetExtraCABundle(server_->CAFile().string());
    }
    static void TearDownTestSuite()
    {
        DVTransfer::SetExtraCABundle("");
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server_->Started()) << ReadFile(server_->LogPath());
    }

    // Logs in with "secret", so a test for the "logged" account has to overwrite the password
    // afterwards. The response timeout of 10 is likewise a default that a test may raise before
    // performing the request.
    CapturedIMAPRequest Request(const std::string& user, const std::string& path, const std::string& custom = {})
    {
        CapturedIMAPRequest capture(server_->Url(path), custom);
        capture.Login(user, "secret");
        capture.request.serverResponseTimeout = 10;
        return capture;
    }

    static DovecotServer* server_;
    std::shared_ptr<IMAPConnectionPool> pool_ = std::make_shared<IMAPConnectionPool>();
};

DovecotServer* IMAPDovecot::server_ = nullptr;

}  // namespace

TEST_F(IMAPDovecot, PlainStartTLSAndImapsConnectAndTheLoginLinesReachTheHeaderSink)
{
    const struct {
        const char* name;
        bool imaps;
        curl_usessl use;
        bool secured;
    } rows[] = {
        {"plain", false, CURLUSESSL_NONE, false},
        {"STARTTLS", false, CURLUSESSL_ALL, true},
        {"STARTTLS if offered", false, CURLUSESSL_TRY, true},
        {"imaps", true, CURLUSESSL_NONE, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CapturedIMAPRequest capture(server_->Url("", row.imaps), "CAPABILITY");
        capture.Login("alice", "secret");
        capture.request.useSSL = row.use;
        ASSERT_EQ(pool_->Perform(capture.request), CURLE_OK) << *capture.error;
        // rfind with position 0 can match only at the start, so this asks that the greeting be the
        // very first thing in the header sink.
        EXPECT_EQ(capture.header->rfind("* OK [CAPABILITY", 0), 0u) << *capture.header;
        EXPECT_NE(capture.header->find(" OK Logged in\r\n"), std::string::npos);
        EXPECT_NE(capture.body->find("* CAPABILITY IMAP4rev1"), std::string::npos);
        // The capability list of the unencrypted port names STARTTLS, while a session that began
        // inside TLS must not show it. The comparison therefore expects presence for three rows
        // and absence for the imaps row.
        EXPECT_EQ(capture.header->find("STARTTLS") != std::string::npos, !row.imaps);
        // A second request on the kept connection sees no greeting.
        CapturedIMAPRequest list(server_->Url("", row.imaps));
        list.Login("alice", "secret");
        list.request.useSSL = row.use;
        ASSERT_EQ(pool_->Perform(list.request), CURLE_OK) << *list.error;
        EXPECT_EQ(list.header->find("* OK [CAPABILITY"), std::string::npos);
        EXPECT_NE(list.body->find("* LIST (\\HasNoChildren) \".\" INBOX\r\n"), std::string::npos) << *list.body;
    }
    // Eight requests leave four connections: each row reuses its own for the second request, but
    // never one opened under another row's TLS setting. Sharing a plain connection with a STARTTLS
    // row would lower this number.
    EXPECT_EQ(pool_->IdleConnections(), 4u);
}

TEST_F(IMAPDovecot, WrongPasswordIsLoginDenied)
{
    CapturedIMAPRequest capture(server_->Url());
    capture.Login("alice", "wrong");
    EXPECT_EQ(pool_->Perform(capture.request), CURLE_LOGIN_DENIED);
    // A connection whose login was refused must not be kept for later requests.
    EXPECT_EQ(pool_->IdleConnections(), 0u);
}

TEST_F(IMAPDovecot, TLSUseAgainstAServerWithoutStartTLS)
{
    // Against a listener that does not offer STARTTLS, "try" carries on unencrypted and succeeds,
    // while "all" must fail rather than continue in the clear.
    const struct {
        curl_usessl use;
        CURLcode code;
        const char* error;
    } rows[] = {
        {CURLUSESSL_TRY, CURLE_OK, ""},
        {CURLUSESSL_ALL, CURLE_USE_SSL_FAILED, "STARTTLS not supported."},
    };
    for (const auto& row : rows) {
        CapturedIMAPRequest capture(server_->Url("", false, "127.0.0.2"), "CAPABILITY");
        capture.Login("alice", "secret");
        capture.request.useSSL = row.use;
        EXPECT_EQ(pool_->Perform(capture.request), row.code) << row.use;
        EXPECT_EQ(*capture.error, row.error);
        EXPECT_EQ(capture.header->find("STARTTLS"), std::string::npos);
        if (row.code == CURLE_OK) {
            EXPECT_NE(capture.body->find("* CAPABILITY IMAP4rev1 IDLE\r\n"), std::string::npos) << *capture.body;
        }
    }
}

TEST_F(IMAPDovecot, AMailForgingResponsesIsFetchedWholeAndTheNextSearchIsRight)
{
    std::string body;
    // The lines carry tags A001 to A011, shaped like real completions. A reader that looked for
    // its tag inside the message literal would stop at one of them and leave the rest on the
    // connection.
    for (int i = 1; i <= 11; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "A%03d OK forged completion %d\r\n", i, i);
        body += line;
    }
    // Adds an untagged search result, a continuation and a literal header. If any of it leaked out
    // of the literal, the next search would report 999 998 instead of 1.
    body += "* SEARCH 999 998\r\n+ continue\r\n* 3 FETCH (BODY[] {4}\r\nlast line\r\n";
    const std::string message = Message("forged", body);
    server_->AddMessage("evil", message);

    auto fetch = Request("evil", "INBOX;UID=1");
    ASSERT_EQ(pool_->Perform(fetch.request), CURLE_OK) << *fetch.error;
    EXPECT_EQ(*fetch.body, message);
    EXPECT_EQ(fetch.header->find("forged completion"), std::string::npos) << "a URL fetch streams into the body only";

    auto search = Request("evil", "INBOX", "UID SEARCH ALL");
    ASSERT_EQ(pool_->Perform(search.request), CURLE_OK) << *search.error;
    EXPECT_EQ(*search.body, "* SEARCH 1\r\n");

    // The same through a custom FETCH, whose literal the header sink carries.
    auto custom = Request("evil", "INBOX", "UID FETCH 1 BODY.PEEK[]");
    ASSERT_EQ(pool_->Perform(custom.request), CURLE_OK) << *custom.error;
    // The sink must hold the announced size, exactly that many message bytes and then the closing
    // parenthesis, which shows that the literal was read by length and not by line.
    EXPECT_NE(custom.header->find("{" + std::to_string(message.size()) + "}\r\n" + message + ")\r\n"),
              std::string::npos);
    auto again = Request("evil", "INBOX", "UID SEARCH ALL");
    ASSERT_EQ(pool_->Perform(again.request), CURLE_OK) << *again.error;
    EXPECT_EQ(*again.body, "* SEARCH 1\r\n");
    // All four requests went over one connection, still in step with the server after two forged
    // messages.
    EXPECT_EQ(pool_->IdleConnections(), 1u);
}

TEST_F(IMAPDovecot, ASearchLineOfSixThousandUIDsReachesBothSinksWhole)
{
    for (int i = 0; i < 6000; ++i)
        server_->AddMessage("many", Message("m" + std::to_string(i), "x\r\n"));
    std::string expected = "* SEARCH";
    for (int uid = 1; uid <= 6000; ++uid)
        expected += " " + std::to_string(uid);
    expected += "\r\n";
    // Guards the size of the test input: 8 bytes of "* SEARCH", 28893 for the numbers with their
    // spaces and 2 for CRLF give 28903.
    ASSERT_GT(expected.size(), 28000u);

    // Nothing was expunged from this mailbox, so sequence numbers and UIDs coincide and the same
    // expected line serves both searches.
    auto search = Request("many", "INBOX?ALL");
    ASSERT_EQ(pool_->Perform(search.request), CURLE_OK) << *search.error;
    EXPECT_EQ(*search.body, expected);
    EXPECT_NE(search.header->find(expected), std::string::npos);

    auto uidSearch = Request("many", "INBOX", "UID SEARCH ALL");
    ASSERT_EQ(pool_->Perform(uidSearch.request), CURLE_OK) << *uidSearch.error;
    EXPECT_EQ(*uidSearch.body, expected);
}

TEST_F(IMAPDovecot, AppendKeepsTheDateAndSetsSeen)
{
    const std::string message = Message("restored", "Restored body\r\n");
    // The date is percent-encoded in the URL: %22 is the quote and %20 the space. 09:26:53 at
    // +0100 is 08:26:53 UTC, the time looked for further down.
    auto append = Request("appender", "INBOX;DATE=%2214-Mar-2021%2009:26:53%20+0100%22");
    append.request.upload = true;
    append.request.uploadSource = std::make_shared<DraveneMIMEEngineCommon::DVStringData>(std::make_shared<std::string>(message));
    // IMAP announces the literal's length before its bytes, so the size has to equal what the
    // source delivers.
    append.request.uploadSize = static_cast<int64_t>(message.size());
    ASSERT_EQ(pool_->Perform(append.request), CURLE_OK) << *append.error;
    EXPECT_NE(append.header->find(" OK [APPENDUID "), std::string::npos) << *append.header;

    std::string fetched;
    // Asks the server's own tool for date and flags, so the check does not rest on the client code
    // that did the upload.
    ASSERT_TRUE(server_->Doveadm({"fetch", "-u", "appender", "date.received flags", "mailbox", "INBOX"}, &fetched));
    EXPECT_NE(fetched.find("date.received: 2021-03-14 08:26:53"), std::string::npos) << fetched;
    EXPECT_NE(fetched.find("\\Seen"), std::string::npos) << fetched;

    auto back = Request("appender", "INBOX;UID=1");
    ASSERT_EQ(pool_->Perform(back.request), CURLE_OK) << *back.error;
    EXPECT_EQ(*back.body, message);
}

TEST_F(IMAPDovecot, AppendOverQuotaIsUploadFailedWithTheServersWords)
{
    // 4096 body bytes exceed the account's 1K of storage, so the server turns the APPEND down.
    const std::string message = Message("big", std::string(4096, 'q') + "\r\n");
    auto append = Request("quota", "INBOX");
    append.request.upload = true;
    append.request.uploadSource = std::make_shared<DraveneMIMEEngineCommon::DVStringData>(std::make_shared<std::string>(message));
    append.request.uploadSize = static_cast<int64_t>(message.size());
    EXPECT_EQ(pool_->Perform(append.request), CURLE_UPLOAD_FAILED);
    EXPECT_NE(append.header->find(" NO [OVERQUOTA]"), std::string::npos) << *append.header;
}

TEST_F(IMAPDovecot, SelectIsSentOncePerMailboxAndChecksUIDValidity)
{
    server_->AddMessage("alice", Message("one", "1\r\n"));
    auto first = Request("alice", "INBOX;UID=1");
    ASSERT_EQ(pool_->Perform(first.request), CURLE_OK) << *first.error;
    const size_t at = first.header->find("* OK [UIDVALIDITY ");
    ASSERT_NE(at, std::string::npos);
    // The prefix "* OK [UIDVALIDITY " is 18 characters long. With the prefix at 40 and the bracket
    // at 62, the value starts at 58 and has 62 - 40 - 18 = 4 digits.
    const std::string validity = first.header->substr(at + 18, first.header->find(']', at) - at - 18);

    // IMAP treats INBOX without regard to case, so the lower-case name must count as the mailbox
    // already selected.
    auto second = Request("alice", "inbox;UID=1;UIDVALIDITY=" + validity);
    ASSERT_EQ(pool_->Perform(second.request), CURLE_OK) << *second.error;
    EXPECT_EQ(second.header->find("UIDVALIDITY"), std::string::npos) << "no second SELECT: " << *second.header;
    EXPECT_EQ(*second.body, *first.body);

    // Another mailbox needs a new SELECT; the server refuses this one, and the refusal surfaces as
    // a login-denied code.
    auto changed = Request("alice", "Trash;UID=1");
    EXPECT_EQ(pool_->Perform(changed.request), CURLE_LOGIN_DENIED);
    EXPECT_EQ(*changed.error, "Select failed");

    // After the failed SELECT the inbox is named again, this time with a validity that differs
    // from the server's, so no message may be fetched.
    auto mismatch = Request("alice", "INBOX;UIDVALIDITY=1;UID=1");
    EXPECT_EQ(pool_->Perform(mismatch.request), CURLE_REMOTE_FILE_NOT_FOUND);
    EXPECT_EQ(*mismatch.error, "Mailbox UIDVALIDITY has changed");
}

TEST_F(IMAPDovecot, AsyncFetchRunsOnASecondConnectionWhileIdleWaitsAndAbortEndsIdle)
{
    server_->AddMessage("pooled", Message("pooled", "pooled body\r\n"));
    auto idle = Request("pooled", "INBOX", "IDLE");
    // Raised above the usual 10 because an idling server can be silent for the whole 20 seconds
    // the fetch is allowed to take.
    idle.request.serverResponseTimeout = 30;
    boost::future<CURLcode> idling = pool_->PerformAsync(idle.request);
    // Wait (bounded) until the server has accepted the IDLE.
    for (int i = 0; i < 2000 && idle.header->find("+ idling") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(idle.header->find("+ idling"), std::string::npos);

    auto fetch = Request("pooled", "INBOX;UID=1");
    boost::future<CURLcode> fetched = pool_->PerformAsync(fetch.request);
    ASSERT_EQ(fetched.wait_for(boost::chrono::seconds(20)), boost::future_status::ready);
    EXPECT_EQ(fetched.get(), CURLE_OK);
    EXPECT_NE(fetch.header->find("* OK [CAPABILITY"), std::string::npos) << "a second connection";
    EXPECT_EQ(fetched.valid(), false);
    // A wait of zero is only a poll: IDLE must still be running after the other request has
    // finished.
    EXPECT_NE(idling.wait_for(boost::chrono::milliseconds(0)), boost::future_status::ready);

    *idle.abort = true;
    ASSERT_EQ(idling.wait_for(boost::chrono::seconds(20)), boost::future_status::ready);
    EXPECT_EQ(idling.get(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(pool_->IdleConnections(), 1u) << "only the fetch connection is kept";

    // The fetch connection serves the next request; once it is gone a fresh one logs in.
    pool_->CloseIdle();
    auto next = Request("pooled", "INBOX", "NOOP");
    ASSERT_EQ(pool_->Perform(next.request), CURLE_OK);
    EXPECT_NE(next.header->find("* OK [CAPABILITY"), std::string::npos);
}

TEST_F(IMAPDovecot, TheMostVerboseLogCarriesNeitherSecretsNorMessageContent)
{
    server_->AddMessage("logged", Message("logged", "Confidential-Body-Text\r\n"));
    // Capturing starts before the first request, so the login exchange is in the log along with
    // both fetches.
    LogCapture log(DraveneCommon::LogVerbose);
    auto fetch = Request("logged", "INBOX;UID=1");
    fetch.request.password = "Pa55-Word";
    ASSERT_EQ(pool_->Perform(fetch.request), CURLE_OK) << *fetch.error;
    auto custom = Request("logged", "INBOX", "UID FETCH 1 BODY.PEEK[]");
    custom.request.password = "Pa55-Word";
    ASSERT_EQ(pool_->Perform(custom.request), CURLE_OK) << *custom.error;
    const std::string text = log.Text();
    // Finding the command and the download size proves that logging was active; without that, the
    // absence checks below would also pass on an empty log.
    EXPECT_NE(text.find("UID FETCH 1 BODY[]"), std::string::npos) << text;
    EXPECT_NE(text.find("bytes to download"), std::string::npos);
    EXPECT_EQ(text.find("Confidential-Body-Text"), std::string::npos) << text;
    EXPECT_EQ(text.find("Pa55-Word"), std::string::npos);
    // Searching for the plain password would not find its base64 form, so that form is checked
    // separately.
    EXPECT_EQ(text.find("AGxvZ2dlZABQYTU1LVdvcmQ="), std::string::npos) << "the SASL PLAIN answer";
}
