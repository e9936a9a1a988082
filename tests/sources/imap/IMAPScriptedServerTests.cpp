/*
 * Drives an IMAP client connection pool against an in-process server whose replies come from a
 * callback that is handed the client's lines. A test builds the server from a greeting and a
 * script, points requests at its URL, performs them through the pool, and then checks the result
 * code, the bytes that reached the header and body sinks, the lines the server recorded and the
 * number of idle connections. In a reply, $TAG becomes the tag of the command being answered, an
 * empty string means silence, and kClose ends the connection. Scripts capture test variables by
 * reference, so those variables are declared before the server that uses them. Where requests
 * share a pool, they also share its connection, its tag counter and its selected mailbox, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/sources/imap/IMAPTestSupport.h"
#include "tests/sources/imap/ScriptedIMAPServer.h"
#include "tests/support/WaitFor.h"

using namespace DVIMAP;
using namespace VelmoorTest;

namespace {

const char* const kGreeting = "* OK [CAPABILITY IMAP4rev1] ready\r\n";

// A server that selects every mailbox with UIDVALIDITY 5 and answers the rest by `other`.
ScriptedIMAPServer::Script SelectingThen(std::function<std::string(const std::string&)> other)
{
    // The callback is captured by value because the returned script outlives this function's
    // parameter. Variables that the callback itself refers to must still live as long as the
    // server does.
    return [other](const std::string& line) -> std::string {
        // The spaces on both sides match the command word after a tag, not a longer word that
        // contains it. SELECT is answered here before `other` is asked, so such a line does not
        // reach that callback.
        if (line.find(" SELECT ") != std::string::npos)
            return "* 3 EXISTS\r\n* OK [UIDVALIDITY 5] ok\r\n$TAG OK [READ-WRITE] done\r\n";
        return other(line);
    };
}

}  // namespace

TEST(IMAPScriptedServer, FailureTableRowByRow)
{
    // One failing request: what the server says, which URL path is asked for, and the code and
    // error text that must come back. abortSoon has a default, so only the row that needs it names
    // it.
    struct Row {
        const char* name;
        const char* greeting;
        const char* path;
        std::function<std::string(const std::string&)> reply;
        CURLcode code;
        const char* error;
        bool abortSoon = false;
    };
    // Leaves the client waiting for an answer, so the request can end only by its time-out or by
    // the abort flag.
    const auto silent = [](const std::string&) { return std::string(); };
    // The two literal rows differ in kind: 2^60 still fits a 64-bit integer and is refused for its
    // range, while the longer number does not fit at all; both must give the same error. In the
    // UIDVALIDITY row the URL asks for 6 and SelectingThen answers 5. A FETCH refused with NO and
    // no data means a missing message, whereas a BAD after data has come is a strange server
    // reply.
    const Row rows[] = {
        {"BYE greeting", "* BYE not today\r\n", "", silent, CURLE_WEIRD_SERVER_REPLY, "Got unexpected imap-server response"},
        {"unexpected continuation", kGreeting, "", [](const std::string&) { return std::string("+ more\r\n"); },
         CURLE_WEIRD_SERVER_REPLY, "Unexpected continuation response"},
        {"silence", kGreeting, "", silent, CURLE_OPERATION_TIMEDOUT, "server response timeout"},
        {"close", kGreeting, "", [](const std::string&) { return std::string(ScriptedIMAPServer::kClose); },
         CURLE_RECV_ERROR, "response reading failed"},
        {"abort", kGreeting, "", silent, CURLE_ABORTED_BY_CALLBACK, "", true},
        {"literal of 2^60", kGreeting, "INBOX;UID=1",
         SelectingThen([](const std::string&) { return std::string("* 1 FETCH (UID 1 BODY[] {1152921504606846976}\r\n"); }),
         CURLE_WEIRD_SERVER_REPLY, "Literal size out of range"},
        {"literal size overflowing 64 bits", kGreeting, "INBOX;UID=1",
         SelectingThen([](const std::string&) { return std::string("* 1 FETCH (BODY[] {99999999999999999999999}\r\n"); }),
         CURLE_WEIRD_SERVER_REPLY, "Literal size out of range"},
        {"FETCH line without literal", kGreeting, "INBOX;UID=1",
         SelectingThen([](const std::string&) { return std::string("* 1 FETCH (UID 1 FLAGS ())\r\n$TAG OK\r\n"); }),
         CURLE_WEIRD_SERVER_REPLY, "Failed to parse FETCH response."},
        {"FETCH answered only by NO", kGreeting, "INBOX;UID=1",
         SelectingThen([](const std::string&) { return std::string("$TAG NO no such message\r\n"); }),
         CURLE_REMOTE_FILE_NOT_FOUND, ""},
        {"FETCH final answer not OK", kGreeting, "INBOX;UID=1",
         SelectingThen([](const std::string&) { return std::string("* 1 FETCH (BODY[] {2}\r\nhi)\r\n$TAG BAD eh\r\n"); }),
         CURLE_WEIRD_SERVER_REPLY, ""},
        {"SELECT refused", kGreeting, "INBOX;UID=1", [](const std::string&) { return std::string("$TAG NO nope\r\n"); },
         CURLE_LOGIN_DENIED, "Select failed"},
        {"LIST refused", kGreeting, "", [](const std::string&) { return std::string("$TAG BAD what\r\n"); },
         CURLE_QUOTE_ERROR, ""},
        {"UIDVALIDITY changed", kGreeting, "INBOX;UIDVALIDITY=6;UID=1",
         SelectingThen([](const std::string&) { return std::string("$TAG OK\r\n"); }), CURLE_REMOTE_FILE_NOT_FOUND,
         "Mailbox UIDVALIDITY has changed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Server and pool are new for each row, so the idle count at the end speaks for this row's
        // request alone.
        ScriptedIMAPServer server(row.greeting, row.reply);
        auto pool = std::make_shared<IMAPConnectionPool>();
        CapturedIMAPRequest capture(server.Url(row.path));
        // The abort comes while the server is silent about the command, long before the time-out.
        const std::chrono::seconds timeout(row.abortSoon ? 60 : 1);
        capture.request.serverResponseTimeout = static_cast<long>(timeout.count());
        std::thread aborter;
        // The thread gets its own copy of the pointer to the abort flag and sets the flag only
        // once the server has seen the LIST that an empty path leads to. That way the abort meets
        // a request already waiting for its answer, not one that has yet to start.
        if (row.abortSoon)
            aborter = std::thread([&server, abort = capture.abort] {
                // The wait is bounded, and the flag is set even when it fails, so a LIST that does
                // not arrive is reported without leaving the request to run into its 60 s
                // time-out.
                EXPECT_TRUE(WaitFor([&] {
                    const auto lines = server.Lines();
                    return std::any_of(lines.begin(), lines.end(),
                                       [](const std::string& line) { return line.find(" LIST ") != std::string::npos; });
                }, std::chrono::seconds(30)));
                *abort = true;
            });
        const auto started = std::chrono::steady_clock::now();
        // A non-fatal check on purpose of flow: an ASSERT would return from the test with the
        // aborter still joinable, and destroying a joinable std::thread ends the whole process.
        EXPECT_EQ(pool->Perform(capture.request), row.code);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        if (aborter.joinable())
            aborter.join();
        // The configured time-out, not the default of 120 s: the margin is for a loaded machine.
        if (row.code == CURLE_OPERATION_TIMEDOUT)
            EXPECT_GE(elapsed, timeout);
        // For the ordinary rows the limit is 1 + 30 = 31 s, well below the default, so a request
        // that ignored its configured time-out would fail here.
        EXPECT_LT(elapsed, timeout + std::chrono::seconds(30));
        // The text is compared whole, so the rows with an empty string also check that no error
        // text was set.
        EXPECT_EQ(*capture.error, row.error);
        EXPECT_EQ(pool->IdleConnections(), 0u) << "a failed request keeps no connection";
    }
}

// All rows run over one connection, so a SELECT is expected only where the mailbox changes. The
// first row selects INBOX and the next three rely on it, "inbox" in lower case counting as the
// same mailbox; "Sent%20Items" with a command then needs a new SELECT. Moving a row changes what
// its neighbours must send.
TEST(IMAPScriptedServer, CommandTextsAndSelectedMailboxReuse)
{
    // The APPEND literal arrives as lines; its stated size and the closing CR LF tell its end.
    std::string appendTag;
    // Bytes of the message still to come, counting the CR LF that closes the command after the
    // literal.
    long appendLeft = 0;
    ScriptedIMAPServer server(kGreeting, SelectingThen([&](const std::string& line) -> std::string {
        if (line.find(" APPEND ") != std::string::npos) {
            appendTag = line.substr(0, line.find(' '));
            // The recorded lines come without their CR LF, so 2 is added back for each one. For
            // "{4}" the count starts at 4 + 2 = 6; "Hi" takes 4 and leaves 2, and the empty line
            // takes the last 2. For "{2}" it starts at 4, and "Yo" alone brings it to 0.
            appendLeft = std::stol(line.substr(line.rfind('{') + 1)) + 2;
            return "+ go\r\n";
        }
        // While a tag is held, a line is message text and carries no tag of its own, so the final
        // answer is built from the saved one and not from $TAG.
        if (!appendTag.empty()) {
            appendLeft -= static_cast<long>(line.size()) + 2;
            return appendLeft > 0 ? "" : appendTag + " OK appended\r\n";
        }
        if (line.find(" UID FETCH ") != std::string::npos || line.find(" FETCH ") != std::string::npos)
            return "* 1 FETCH (BODY[] {0}\r\n)\r\n$TAG OK\r\n";
        return "$TAG OK\r\n";
    }));
    auto pool = std::make_shared<IMAPConnectionPool>();
    // The path is percent-decoded before it is written as an IMAP string: INBOX goes out bare, a
    // space calls for quotes, and a quote or backslash inside gets a backslash in front. SECTION
    // and PARTIAL end up in the FETCH item, so TEXT and 0.100 give BODY[TEXT]<0.100>.
    const struct {
        std::string path;
        std::string custom;
        std::string upload;
        std::vector<std::string> sent;  // client lines without their tags
    } rows[] = {
        {"INBOX;UID=12", "", "", {"SELECT INBOX", "UID FETCH 12 BODY[]"}},
        {"inbox;UID=13;SECTION=TEXT;PARTIAL=0.100", "", "", {"UID FETCH 13 BODY[TEXT]<0.100>"}},
        {"INBOX;MAILINDEX=2", "", "", {"FETCH 2 BODY[]"}},
        {"INBOX?UNSEEN", "", "", {"SEARCH UNSEEN"}},
        {"Sent%20Items", "UID SEARCH ALL", "", {"SELECT \"Sent Items\"", "UID SEARCH ALL"}},
        {"Sent%20Items", "", "", {"LIST \"Sent Items\" *"}},
        {"a%22b%5Cc;UID=1", "", "", {"SELECT \"a\\\"b\\\\c\"", "UID FETCH 1 BODY[]"}},
        {"", "", "", {"LIST \"\" *"}},
        {"INBOX;DATE=%2201-Feb-2021%2010:11:12%20+0100%22", "", "Hi\r\n",
         {"APPEND INBOX (\\Seen) \"01-Feb-2021 10:11:12 +0100\" {4}", "Hi", ""}},
        {"INBOX", "", "Yo", {"APPEND INBOX (\\Seen) {2}", "Yo"}},
    };
    // The server's record grows over all rows; this index marks where the next row's lines begin.
    size_t seen = server.Lines().size();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path + " " + row.custom);
        // A finished upload leaves the tag set, and while it is set, lines other than SELECT and
        // APPEND are counted as message text. Clearing it lets each row start with ordinary
        // commands.
        appendTag.clear();
        CapturedIMAPRequest capture(server.Url(row.path), row.custom);
        capture.request.serverResponseTimeout = 2;
        if (!row.upload.empty()) {
            capture.request.upload = true;
            auto text = std::make_shared<std::string>(row.upload);
            capture.request.uploadSource = std::make_shared<DraveneMIMEEngineCommon::DVStringData>(text);
            capture.request.uploadSize = static_cast<int64_t>(row.upload.size());
        }
        ASSERT_EQ(pool->Perform(capture.request), CURLE_OK) << *capture.error;
        const auto lines = server.Lines();
        std::vector<std::string> sent;
        for (size_t i = seen; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // A tag is a letter and digits filling four characters, then a space: "A002 SELECT
            // INBOX" becomes "SELECT INBOX". Message lines such as "Hi" or the empty one are too
            // short to match and are kept as they are.
            const bool tagged = line.size() > 5 && line[0] >= 'A' && line[0] <= 'Z' && line[4] == ' ' &&
                                std::isdigit(static_cast<unsigned char>(line[1]));
            const std::string text = tagged ? line.substr(5) : line;
            // CAPABILITY belongs to opening the connection, not to a row's request, so it is left
            // out of the comparison.
            if (text != "CAPABILITY")
                sent.push_back(text);
        }
        seen = lines.size();
        EXPECT_EQ(sent, row.sent);
    }
    EXPECT_EQ(pool->IdleConnections(), 1u);
}

// A server that takes "{n+}" literals reads the message right after the command line; without
// the capability (or above LITERAL-'s 4,096 bytes) the client waits for the "+". The upload's own
// selection happens once per connection, and a refused one does not stop the APPEND.
TEST(IMAPScriptedServer, NonSynchronisingLiteralsAndTheUploadsSelection)
{
    // The capability name is matched without regard to case, as the lower-case row shows. For
    // LITERAL- the limit is inclusive: 4096 bytes go at once, 4097 wait for the server.
    const struct {
        const char* capability;
        size_t size;
        bool nonSynchronising;
    } rows[] = {
        {"IMAP4rev1", 10, false},         {"IMAP4rev1 LITERAL+", 10, true},
        {"IMAP4rev1 literal+", 70000, true}, {"IMAP4rev1 LITERAL-", 4096, true},
        {"IMAP4rev1 LITERAL-", 4097, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.capability) + " " + std::to_string(row.size));
        std::string appendTag;
        long appendLeft = 0;
        int continuations = 0;
        // Read by the script at each SELECT, so a test step can change the server's mind between
        // two requests.
        bool refuseSelect = false;
        ScriptedIMAPServer server(
            kGreeting,
            [&](const std::string& line) -> std::string {
                if (line.find(" SELECT ") != std::string::npos)
                    return refuseSelect ? "$TAG NO [CANNOT] not now\r\n"
                                        : "* 0 EXISTS\r\n* OK [UIDVALIDITY 5] ok\r\n$TAG OK [READ-WRITE] done\r\n";
                // Only looked at outside a message, so text inside an upload cannot start a second
                // APPEND.
                if (appendTag.empty() && line.find(" APPEND ") != std::string::npos) {
                    appendTag = line.substr(0, line.find(' '));
                    // std::stol stops at the first character that is no digit, so "{10}" and
                    // "{10+}" both give 10, and the count starts at 12 with the closing CR LF.
                    appendLeft = std::stol(line.substr(line.rfind('{') + 1)) + 2;
                    // With "+}" at the end the client does not wait, so the server stays silent
                    // and just reads on; otherwise it invites the message and counts that it did.
                    if (line.back() == '}' && line[line.size() - 2] == '+')
                        return "";
                    ++continuations;
                    return "+ go\r\n";
                }
                if (!appendTag.empty()) {
                    appendLeft -= static_cast<long>(line.size()) + 2;
                    if (appendLeft > 0)
                        return "";
                    // The tag is copied before it is cleared, because the same connection carries
                    // more commands and those must be answered as commands again. The untagged
                    // EXISTS ahead of the OK is a line the client has to pass over to reach its
                    // answer.
                    const std::string tag = appendTag;
                    appendTag.clear();
                    return "* 1 EXISTS\r\n" + tag + " OK appended\r\n";
                }
                return "$TAG OK\r\n";
            },
            row.capability);
        auto pool = std::make_shared<IMAPConnectionPool>();
        // Builds exactly row.size bytes: the filler is 2 short and the final CR LF makes up for
        // it. Breaks at 70, 142 and so on give lines of 70 characters; at size 10 there are just 8
        // letters and the CR LF.
        std::string message(row.size - 2, 'm');
        for (size_t at = 70; at < message.size(); at += 72)
            message[at] = '\r', message[at + 1] = '\n';
        message += "\r\n";
        // Each call is a fresh request on the shared pool, so what differs between calls is the
        // state of the connection and the server's answer to SELECT.
        const auto append = [&](bool refused) {
            refuseSelect = refused;
            CapturedIMAPRequest capture(server.Url("INBOX"));
            capture.request.serverResponseTimeout = 2;
            capture.request.upload = true;
            capture.request.selectForUpload = true;
            capture.request.uploadSource =
                std::make_shared<DraveneMIMEEngineCommon::DVStringData>(std::make_shared<std::string>(message));
            capture.request.uploadSize = static_cast<int64_t>(message.size());
            return pool->Perform(capture.request);
        };
        // Position 4 is right behind a four-character tag, which keeps message text out; dropping
        // 5 characters removes the tag and its space.
        const auto commands = [&] {
            std::vector<std::string> sent;
            for (const auto& line : server.Lines()) {
                for (const char* word : {" SELECT ", " APPEND "}) {
                    if (line.find(word) != std::string::npos && line.find(word) == 4)
                        sent.push_back(line.substr(5));
                }
            }
            return sent;
        };
        const std::string literal =
            "APPEND INBOX (\\Seen) {" + std::to_string(row.size) + (row.nonSynchronising ? "+}" : "}");
        ASSERT_EQ(append(false), CURLE_OK);
        ASSERT_EQ(append(false), CURLE_OK);
        // Two uploads but one SELECT: the second finds the mailbox already selected on the kept
        // connection.
        EXPECT_EQ(commands(), (std::vector<std::string>{"SELECT INBOX", literal, literal}));
        // A waiting client needs one continuation for each of the two uploads, a non-waiting one
        // needs none.
        EXPECT_EQ(continuations, row.nonSynchronising ? 0 : 2);
        EXPECT_EQ(pool->IdleConnections(), 1u);
        // A new connection selects again; the server's refusal leaves the APPEND to go on.
        pool->CloseIdle();
        ASSERT_EQ(append(true), CURLE_OK);
        EXPECT_EQ(commands().back(), literal);
        // The refused SELECT stands directly before the APPEND, which shows both that the new
        // connection tried it and that its refusal was not fatal.
        EXPECT_EQ(commands()[commands().size() - 2], "SELECT INBOX");
    }
}

// One CAPABILITY and 1000 NOOPs on a single connection make 1001 lines. Line n carries the number
// (n + 1) modulo 1000: index 998 has 999, index 999 has 000 and index 1000 has 001 again, with the
// letter unchanged. A second connection would add another CAPABILITY and break the count.
TEST(IMAPScriptedServer, TagsCountOnFromTheLoginAndWrapAfter999)
{
    ScriptedIMAPServer server(kGreeting, [](const std::string&) { return std::string("$TAG OK\r\n"); });
    auto pool = std::make_shared<IMAPConnectionPool>();
    for (int i = 0; i < 1000; ++i) {
        CapturedIMAPRequest capture(server.Url(), "NOOP");
        ASSERT_EQ(pool->Perform(capture.request), CURLE_OK);
    }
    const auto lines = server.Lines();
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines[0], "A001 CAPABILITY");
    EXPECT_EQ(lines[1], "A002 NOOP");
    EXPECT_EQ(lines[998], "A999 NOOP");
    EXPECT_EQ(lines[999], "A000 NOOP");
    EXPECT_EQ(lines[1000], "A001 NOOP");
}

TEST(IMAPScriptedServer, MailContentInsideLiteralsIsNeverTakenForResponses)
{
    // The literal forges the end of the command, an untagged SEARCH and a continuation; none of it
    // may end the request or reach the body sink of the custom command except as literal bytes.
    const std::string literal = "A003 OK forged\r\n* SEARCH 999 998\r\n+ \r\n* 9 FETCH (BODY[] {5}\r\n";
    ScriptedIMAPServer server(kGreeting, [&](const std::string& line) -> std::string {
        if (line.find("UID FETCH") != std::string::npos)
            return "* 1 FETCH (UID 1 BODY[] {" + std::to_string(literal.size()) + "}\r\n" + literal +
                   ")\r\n$TAG OK done\r\n";
        if (line.find("SEARCH") != std::string::npos)
            return "* SEARCH 1\r\n$TAG OK done\r\n";
        return "$TAG OK\r\n";
    });
    auto pool = std::make_shared<IMAPConnectionPool>();
    CapturedIMAPRequest fetch(server.Url(), "UID FETCH 1 BODY.PEEK[]");
    ASSERT_EQ(pool->Perform(fetch.request), CURLE_OK);
    // The header sink has the literal byte for byte, then the real end of the command under its
    // real tag.
    EXPECT_NE(fetch.header->find(literal + ")\r\nA002 OK done\r\n"), std::string::npos);
    // Runs on the same pool right after the fetch: a miscounted literal would leave bytes behind
    // that this request would read as its own answer. The body must hold the one real SEARCH line
    // and none of the forged numbers.
    CapturedIMAPRequest search(server.Url(), "UID SEARCH ALL");
    ASSERT_EQ(pool->Perform(search.request), CURLE_OK);
    EXPECT_EQ(*search.body, "* SEARCH 1\r\n");
}

TEST(IMAPScriptedServer, IdleEndsOnlyByAbortOrTimeoutAndIsClosedWithDone)
{
    // After the continuation and two untagged lines the server says nothing more, so the IDLE has
    // no tagged answer to end it.
    ScriptedIMAPServer server(kGreeting, [](const std::string& line) -> std::string {
        if (line.find(" IDLE") != std::string::npos)
            return "+ idling\r\n* 4 EXISTS\r\n* 2 EXPUNGE\r\n";
        return "";
    });
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "abort" : "timeout");
        auto pool = std::make_shared<IMAPConnectionPool>();
        CapturedIMAPRequest idle(server.Url("INBOX"), "IDLE");
        idle.request.serverResponseTimeout = 1;
        // Replaces the mailbox URL given above, so the IDLE runs without a SELECT, which this
        // script would leave unanswered.
        idle.request.url = server.Url();
        // The flag is up before the request starts, which is why the abort case expects no
        // traffic.
        if (abort)
            *idle.abort = true;
        boost::future<CURLcode> result = pool->PerformAsync(idle.request);
        ASSERT_EQ(result.wait_for(boost::chrono::seconds(20)), boost::future_status::ready);
        if (abort) {
            // Aborted before anything was sent: no connection is even opened.
            EXPECT_EQ(result.get(), CURLE_ABORTED_BY_CALLBACK);
            continue;
        }
        EXPECT_EQ(result.get(), CURLE_OPERATION_TIMEDOUT);
        EXPECT_NE(idle.header->find("+ idling\r\n* 4 EXISTS\r\n* 2 EXPUNGE\r\n"), std::string::npos);
        EXPECT_EQ(*idle.body, "") << "IDLE's lines reach only the header sink";
        // The result can be ready before the server has read the client's last line, so the record
        // is polled, up to 2000 times 10 ms, or 20 s.
        bool done = false;
        for (int i = 0; i < 2000 && !done; ++i) {
            const auto lines = server.Lines();
            done = !lines.empty() && lines.back() == "DONE";
            if (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(pool->IdleConnections(), 0u);
    }
}

TEST(IMAPScriptedServer, LinesLongerThanAPieceReachBothSinksWholeInPieces)
{
    // Adds numbers until the line passes 300,000 bytes, so it is a single response line, not many
    // short ones.
    std::string line = "* SEARCH";
    for (int uid = 1; line.size() < 300000; ++uid)
        line += " " + std::to_string(uid);
    line += "\r\n";
    ScriptedIMAPServer server(kGreeting, [&](const std::string& sent) -> std::string {
        if (sent.find(" SEARCH ") != std::string::npos)
            return line + "$TAG OK done\r\n";
        return "$TAG OK\r\n";
    });
    auto pool = std::make_shared<IMAPConnectionPool>();
    CapturedIMAPRequest capture(server.Url("INBOX?ALL"));
    int bodyCalls = 0;
    // Takes the place of the capture's own body sink to count the calls as well. Returning true
    // tells the client to go on; false would end the request with a write error.
    capture.request.bodySink = [&](std::string_view bytes) {
        ++bodyCalls;
        capture.body->append(bytes);
        return true;
    };
    ASSERT_EQ(pool->Perform(capture.request), CURLE_OK) << *capture.error;
    EXPECT_EQ(*capture.body, line);
    // More than one call shows that the line came in pieces, while the comparison above shows that
    // joining them loses nothing, not even the CR LF.
    EXPECT_GT(bodyCalls, 1);
    // CAPABILITY and SELECT took A001 and A002, so the search ends under A003.
    EXPECT_NE(capture.header->find(line + "A003 OK done\r\n"), std::string::npos);
}

// The server's number has 25 digits; its first 19 are 1234567890123456789, exactly what the URL
// asks for, so the check passes and the fetch goes on. The 23 is the value of CURLE_WRITE_ERROR.
TEST(IMAPScriptedServer, UIDValidityKeepsItsFirst19DigitsAndARefusingSinkEndsWith23)
{
    ScriptedIMAPServer server(kGreeting, [](const std::string& line) -> std::string {
        if (line.find(" SELECT ") != std::string::npos)
            return "* OK [UIDVALIDITY 1234567890123456789012345] long\r\n$TAG OK done\r\n";
        if (line.find(" LIST ") != std::string::npos)
            return "* LIST () \"/\" INBOX\r\n$TAG OK\r\n";
        return "* 1 FETCH (BODY[] {2}\r\nhi)\r\n$TAG OK\r\n";
    });
    auto pool = std::make_shared<IMAPConnectionPool>();
    CapturedIMAPRequest fetch(server.Url("INBOX;UIDVALIDITY=1234567890123456789;UID=1"));
    ASSERT_EQ(pool->Perform(fetch.request), CURLE_OK) << *fetch.error;
    EXPECT_EQ(*fetch.body, "hi");

    // One sink refuses in each row while the other stays as it was, so either refusal alone must
    // be enough to end the request.
    const struct {
        const char* name;
        bool refuseHeader;
    } rows[] = {{"header sink", true}, {"body sink", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CapturedIMAPRequest list(server.Url());
        if (row.refuseHeader)
            list.request.headerSink = [](std::string_view) { return false; };
        else
            list.request.bodySink = [](std::string_view) { return false; };
        EXPECT_EQ(pool->Perform(list.request), CURLE_WRITE_ERROR);
    }
}

// A connection kept idle between runs that the server has since ended (an autologout: BYE, then
// the close) is not used again: the next request logs in anew and succeeds, with or without the
// farewell line.
TEST(IMAPScriptedServer, AConnectionTheServerEndedWhileIdleIsMadeAnew)
{
    for (const char* farewell : {"* BYE Disconnected for inactivity.\r\n", ""}) {
        SCOPED_TRACE(*farewell ? "BYE and close" : "close only");
        ScriptedIMAPServer server(kGreeting, SelectingThen([](const std::string&) { return std::string("$TAG OK\r\n"); }));
        auto pool = std::make_shared<IMAPConnectionPool>();
        // Both runs use the same user, so the second could take over the kept connection if the
        // server had not ended it.
        const auto run = [&] {
            CapturedIMAPRequest capture(server.Url("INBOX"), "UID SEARCH ALL");
            capture.Login("anna", "secret");
            capture.request.serverResponseTimeout = 2;
            return pool->Perform(capture.request);
        };
        ASSERT_EQ(run(), CURLE_OK);
        // Without a kept connection here the second run would log in anew in any case and the test
        // would show nothing.
        ASSERT_EQ(pool->IdleConnections(), 1u);
        ASSERT_TRUE(server.DropIdleClient(farewell));
        EXPECT_EQ(run(), CURLE_OK);
        const auto lines = server.Lines();
        const auto logins = std::count_if(lines.begin(), lines.end(),
                                          [](const std::string& line) { return line.find(" LOGIN ") != std::string::npos; });
        EXPECT_EQ(logins, 2) << "the second run logs in on a new connection";
        EXPECT_EQ(pool->IdleConnections(), 1u);
    }
}

// A kept connection that the server dropped while it sat idle, unnoticed until the next request
// (the next command is met by a closed socket): the request runs once more on a new connection
// and succeeds. An upload is not repeated, and a new connection that fails is not tried again.
TEST(IMAPScriptedServer, AKeptConnectionDroppedWhileIdleIsMadeAnewOnce)
{
    struct Case {
        const char* what;
        bool upload;     // the second request: an APPEND, else a listing
        int dropsFrom;   // the server closes instead of answering the second request's command
        int dropsUntil;  // from this one to this one (counted over both requests)
        CURLcode code;
        // For the listings the number includes the first request's LIST: 1 answered, 1 closed and
        // 1 repeated make 3. The upload's APPEND is counted on its own and appears once.
        int commands;  // the second request's commands the server saw
    };
    for (const Case& c : {Case {"a listing", false, 2, 2, CURLE_OK, 3},
                          Case {"a listing on a server that keeps closing", false, 2, 9, CURLE_RECV_ERROR, 3},
                          Case {"an upload", true, 1, 9, CURLE_RECV_ERROR, 1}}) {
        SCOPED_TRACE(c.what);
        // Atomic because the script runs while the test's own thread is busy with the request and
        // reads the counts afterwards.
        std::atomic<int> lists {0};
        std::atomic<int> appends {0};
        ScriptedIMAPServer server(kGreeting, [&](const std::string& line) -> std::string {
            std::atomic<int>* counter = line.find(" LIST ") != std::string::npos     ? &lists
                                        : line.find(" APPEND ") != std::string::npos ? &appends
                                                                                     : nullptr;
            if (counter != nullptr) {
                const int number = ++*counter;
                // True when this command is of the kind the second request sends. In the listing
                // rows the first request's LIST matches too, but it is number 1 and dropsFrom is
                // 2, so it is still answered.
                const bool second = (counter == &appends) == c.upload;
                if (second && number >= c.dropsFrom && number <= c.dropsUntil)
                    return ScriptedIMAPServer::kClose;
            }
            return "$TAG OK\r\n";
        });
        auto pool = std::make_shared<IMAPConnectionPool>();
        // Leaves an idle connection behind, which the second request then takes up and finds
        // closed.
        CapturedIMAPRequest first(server.Url(""));
        first.request.serverResponseTimeout = 2;
        ASSERT_EQ(pool->Perform(first.request), CURLE_OK) << *first.error;
        ASSERT_EQ(pool->IdleConnections(), 1u);

        CapturedIMAPRequest second(server.Url(c.upload ? "INBOX" : ""));
        second.request.serverResponseTimeout = 2;
        if (c.upload) {
            second.request.upload = true;
            second.request.uploadSource =
                std::make_shared<DraveneMIMEEngineCommon::DVStringData>(std::make_shared<std::string>("Hi"));
            second.request.uploadSize = 2;
        }
        EXPECT_EQ(pool->Perform(second.request), c.code) << *second.error;
        EXPECT_EQ((c.upload ? appends : lists).load(), c.commands);
    }
}
