#include <gtest/gtest.h>

#include "assets/mime/EMLEmailAsset.h"
#include "sources/imap/CurlIMAPFetchReader.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

struct FetchedMessage {
    uint32_t uid;
    std::string bytes;
    int64_t arrival = 0;  // the item's arrival date
    bool operator==(const FetchedMessage&) const = default;
};

struct ReaderRun {
    std::vector<FetchedMessage> messages;
    std::vector<std::pair<uint32_t, std::string>> refusals;  // as the refusal callback heard them
    bool failed = false;
    bool tooManyAnswers = false;
    CURLcode first = CURLE_OK;
};

// Feeds the response in chunks of `chunk` bytes (0: one call per line, as the IMAP layer does);
// `asked`, when given, are the UID ranges the command asked for.
ReaderRun Feed(const std::string& response, size_t chunk, std::vector<std::pair<uint32_t, uint32_t>> asked = {})
{
    ReaderRun run;
    CurlIMAPFetchReader reader([&run](std::shared_ptr<IAsset> asset, uint32_t uid) {
        auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
        run.messages.push_back({uid, eml ? std::string(eml->GetContent()->begin(), eml->GetContent()->end()) : "",
                                eml ? eml->GetArrivalDate() : 0});
        return true;
    }, [&run](uint32_t uid, const std::string& why) { run.refusals.emplace_back(uid, why); });
    if (!asked.empty())
        reader.SetAskedUIDs(std::move(asked));
    size_t at = 0;
    while (at < response.size()) {
        size_t size = chunk;
        if (chunk == 0) {
            const size_t feed = response.find('\n', at);
            size = (feed == std::string::npos ? response.size() : feed + 1) - at;
        }
        size = std::min(size, response.size() - at);
        if (reader.Write_UnLocked(response.data() + at, size) != size)
            break;
        at += size;
    }
    reader.SetResult(CURLE_OK);
    run.first = reader.WaitFirstResult();
    run.failed = reader.Failed();
    run.tooManyAnswers = reader.TooManyAnswers();
    return run;
}

}  // namespace

TEST(CurlIMAPFetchReader, CutsMessagesOutOfFetchAnswersInAnyChunking)
{
    VelmoorTest::LogCapture quiet(700);
    const std::string body = "abc\r\n";
    const struct {
        const char* name;
        std::string response;
        std::vector<FetchedMessage> messages;
    } rows[] = {
        {"UID before the literal", "* 3 FETCH (UID 42 BODY[] {5}\r\n" + body + ")\r\nA1 OK done\r\n", {{42, body}}},
        {"UID after the literal", "* 3 FETCH (BODY[] {5}\r\n" + body + " UID 42)\r\nA1 OK\r\n", {{42, body}}},
        {"FLAGS after the literal", "* 3 FETCH (UID 7 BODY[] {5}\r\n" + body + " FLAGS (\\Seen))\r\nA1 OK\r\n",
         {{7, body}}},
        {"UID above 2^31", "* 1 FETCH (UID 3000000000 BODY[] {5}\r\n" + body + ")\r\n", {{3000000000u, body}}},
        {"flags-only FETCH passed over", "* 1 FETCH (FLAGS (\\Seen))\r\n* 2 FETCH (UID 9 BODY[] {5}\r\n" + body + ")\r\n",
         {{9, body}}},
        {"two messages", "* 1 FETCH (UID 1 BODY[] {5}\r\n" + body + ")\r\n* 2 fetch (uid 2 BODY[] {3}\r\nxyz)\r\n",
         {{1, body}, {2, "xyz"}}},
        {"improper closing drops one message",
         "* 1 FETCH (UID 1 BODY[] {5}\r\n" + body + "\r\n* 2 FETCH (UID 2 BODY[] {3}\r\nxyz)\r\n", {{2, "xyz"}}},
        {"empty literal", "* 1 FETCH (UID 5 BODY[] {0}\r\n)\r\n", {{5, ""}}},
        // 05-Mar-2021 14:02:03 +0100 is 2021-03-05 13:02:03 UTC.
        {"internal date before the literal",
         "* 3 FETCH (UID 42 INTERNALDATE \"05-Mar-2021 14:02:03 +0100\" BODY[] {5}\r\n" + body + ")\r\n",
         {{42, body, 1614949323}}},
        {"internal date after the literal",
         "* 3 FETCH (UID 42 BODY[] {5}\r\n" + body + " INTERNALDATE \" 5-Mar-2021 13:02:03 +0000\")\r\n",
         {{42, body, 1614949323}}},
        {"each message its own internal date",
         "* 1 FETCH (UID 1 INTERNALDATE \"05-Mar-2021 14:02:03 +0100\" BODY[] {5}\r\n" + body +
             ")\r\n* 2 FETCH (UID 2 BODY[] {3}\r\nxyz)\r\n",
         {{1, body, 1614949323}, {2, "xyz", 0}}},
        {"an internal date that is no date", "* 1 FETCH (UID 5 INTERNALDATE \"yesterday\" BODY[] {0}\r\n)\r\n",
         {{5, ""}}},
    };
    for (const auto& row : rows) {
        for (const size_t chunk : {size_t(0), size_t(1), size_t(7), size_t(4096)}) {
            SCOPED_TRACE(std::string(row.name) + ", chunk " + std::to_string(chunk));
            const ReaderRun run = Feed(row.response, chunk);
            EXPECT_EQ(run.messages, row.messages);
            EXPECT_FALSE(run.failed);
            EXPECT_EQ(run.first, CURLE_OK);
        }
    }
}

// A long answer (thousands of messages, lines between them, a long tail after a literal that
// arrives a byte at a time) gives every message once, the same whatever the chunking: the bytes
// already read are dropped as the reading goes on, never the ones still needed.
TEST(CurlIMAPFetchReader, LongAnswersGiveEveryMessageInAnyChunking)
{
    VelmoorTest::LogCapture quiet(700);
    std::string response;
    std::vector<FetchedMessage> expected;
    for (uint32_t uid = 1; uid <= 3000; ++uid) {
        const std::string body = uid % 7 == 0 ? "" : "message " + std::to_string(uid) + "\r\n";
        if (uid % 5 == 0)
            response += "* " + std::to_string(uid) + " FETCH (FLAGS (\\Seen))\r\n";
        response += "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " BODY[] {" +
                    std::to_string(body.size()) + "}\r\n" + body;
        response += uid % 11 == 0 ? " FLAGS (" + std::string(2000, 'f') + "))\r\n" : ")\r\n";
        expected.push_back({uid, body});
    }
    response += "A1 OK done\r\n";
    for (const size_t chunk : {size_t(0), size_t(1), size_t(13), size_t(4096), response.size()}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        const ReaderRun run = Feed(response, chunk);
        EXPECT_FALSE(run.failed);
        EXPECT_TRUE(run.messages == expected);
    }
}

TEST(CurlIMAPFetchReader, ImpossibleSizesAndUIDsAreProtocolErrors)
{
    VelmoorTest::LogCapture quiet(700);
    const struct {
        const char* response;
        CURLcode first;  // a message whose closing is bad had already begun
    } rows[] = {
        {"* 1 FETCH (UID 1 BODY[] {99999999999999}\r\nabc", CURLE_WEIRD_SERVER_REPLY},
        {"* 1 FETCH (UID 1 BODY[] {99999999999999999999999}\r\nabc", CURLE_WEIRD_SERVER_REPLY},
        {"* 1 FETCH (UID 1 BODY[] {12x}\r\nabc", CURLE_WEIRD_SERVER_REPLY},
        {"* 1 FETCH (UID 1 BODY[] {-5}\r\nabc", CURLE_WEIRD_SERVER_REPLY},
        {"* 1 FETCH (UID 99999999999 BODY[] {3}\r\nabc)\r\n", CURLE_WEIRD_SERVER_REPLY},
        {"* 1 FETCH (UID x1 BODY[] {3}\r\nabc)\r\n", CURLE_WEIRD_SERVER_REPLY},
        {"* 1 FETCH (BODY[] {3}\r\nabc UID -4)\r\n", CURLE_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.response);
        const ReaderRun run = Feed(row.response, 0);
        EXPECT_TRUE(run.failed);
        EXPECT_TRUE(run.messages.empty());
        EXPECT_EQ(run.first, row.first);
    }
}

// A message of more than 1.5 GiB is refused as soon as the server announces it, its bytes read
// past and never held; one of 1.5 GiB is taken.
TEST(CurlIMAPFetchReader, MessagesOverOneAndAHalfGiBAreRefusedWhenAnnounced)
{
    const std::string refusal = "is not fetched: its 1610612737 bytes are more than a message may have";
    {
        VelmoorTest::LogCapture log(500);
        const ReaderRun run = Feed("* 1 FETCH (UID 1 BODY[] {1610612737}\r\nabc", 0);
        EXPECT_TRUE(run.messages.empty());
        EXPECT_NE(log.Text().find(refusal), std::string::npos) << log.Text();
    }
    {
        VelmoorTest::LogCapture log(500);
        Feed("* 1 FETCH (UID 1 BODY[] {1610612736}\r\nabc", 0);
        EXPECT_EQ(log.Text().find("more than a message may have"), std::string::npos) << log.Text();
    }
}

TEST(CurlIMAPFetchReader, FirstResultIsTheTransferCodeWhenNoMessageBegan)
{
    CurlIMAPFetchReader reader(nullptr);
    const std::string line = "A1 OK nothing\r\n";
    reader.Write_UnLocked(line.data(), line.size());
    reader.SetResult(CURLE_REMOTE_FILE_NOT_FOUND);
    reader.SetResult(CURLE_OK);
    EXPECT_EQ(reader.WaitFirstResult(), CURLE_REMOTE_FILE_NOT_FOUND);
}

// Every message the reader gives up on is told to the refusal callback with its reason, at the
// moment it gives up: a server may never send the rest of what it announced. What follows a
// literal up to its closing is a line like any other, with the same cap.
TEST(CurlIMAPFetchReader, GivingUpOnAMessageIsToldAtOnceAndTheTextAfterALiteralHasTheLineCap)
{
    VelmoorTest::LogCapture quiet(700);
    const std::string overlong(kMaxFetchLineBytes + 1, 'A');
    const std::string announced = "* 1 FETCH (UID 8 BODY[] {4294967295}\r\n";
    const struct {
        const char* name;
        std::string response;
        std::vector<FetchedMessage> messages;
        std::vector<std::pair<uint32_t, std::string>> refusals;
        bool failed;
    } rows[] = {
        {"bytes after a literal without its closing",
         "* 1 FETCH (UID 7 BODY[] {1}\r\nx" + overlong,
         {},
         {{7, "its closing does not come within 1048576 bytes after its 1 bytes"}},
         true},
        {"a long closing within the cap", "* 1 FETCH (UID 7 BODY[] {1}\r\nx FLAGS (" + overlong.substr(100) + "))\r\n",
         {{7, "x"}},
         {},
         false},
        // Told before the answer ends: it never does.
        {"more than a message may have, then silence", announced + std::string(1000, 'y'),
         {},
         {{8, "its 4294967295 bytes are more than a message may have"}},
         false},
        {"no closing after the literal", "* 1 FETCH (UID 1 BODY[] {5}\r\nabc\r\n\r\n* 2 FETCH (UID 2 BODY[] {3}\r\nxyz)\r\n",
         {{2, "xyz"}},
         {{1, "the server's answer does not close after its announced 5 bytes"}},
         false},
    };
    for (const auto& row : rows) {
        for (const size_t chunk : {size_t(0), size_t(7), size_t(65536)}) {
            SCOPED_TRACE(std::string(row.name) + ", chunk " + std::to_string(chunk));
            const ReaderRun run = Feed(row.response, chunk);
            EXPECT_EQ(run.messages, row.messages);
            EXPECT_EQ(run.refusals, row.refusals);
            EXPECT_EQ(run.failed, row.failed);
        }
    }
}

// What the server says of the answer's end: a BYE once the session is at the mailbox, a tagged NO
// or BAD, as the server wrote it; nothing from a greeting or the login, nor from an OK.
TEST(CurlIMAPFetchReader, TheServersClosingWordsAreKept)
{
    struct Case {
        const char* what;
        std::string lines;
        IMAPFetchEnding ending;
    };
    const std::vector<Case> cases = {
        {"a BYE at a message",
         "* 3 EXISTS\r\nA1 OK [READ-WRITE] done\r\n* 3 FETCH (UID 3 INTERNALDATE \"01-Dec-2026 10:00:00 +0000\")\r\n"
         "* BYE FETCH failed: Internal error occurred.\r\n",
         {"BYE FETCH failed: Internal error occurred.", true, true}},
        {"a BYE of the greeting", "* BYE Too many connections\r\n", {"", false, false}},
        {"a tagged NO", "* 1 FETCH (UID 1 FLAGS ())\r\nA7 NO [SERVERBUG] Internal error occurred.\r\n",
         {"NO [SERVERBUG] Internal error occurred.", false, true}},
        {"a tagged BAD with a control byte", "A7 BAD bad\x01thing\r\n", {"BAD bad thing", false, false}},
        {"a tagged OK", "* 2 EXISTS\r\nA7 OK done\r\n", {"", false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CurlIMAPFetchReader reader(nullptr);
        reader.Write_UnLocked(c.lines.data(), c.lines.size());
        EXPECT_EQ(reader.Ending().serverWords, c.ending.serverWords);
        EXPECT_EQ(reader.Ending().bye, c.ending.bye);
        EXPECT_EQ(reader.Ending().answered, c.ending.answered);
    }
}

// A message is held once, in a place of its announced size: what the reader holds at most is the
// message and a line, whatever the chunking (a buffer grown by doubling and a copy of the message
// beside it held up to three times as much).
TEST(CurlIMAPFetchReader, AMessageIsHeldOnceInThePlaceOfItsAnnouncedSize)
{
    VelmoorTest::LogCapture quiet(700);
    std::string body(4 << 20, 'm');
    for (size_t at = 998; at < body.size(); at += 1000)
        body.replace(at, 2, "\r\n");
    const std::string response = "* 1 FETCH (UID 4 BODY[] {" + std::to_string(body.size()) + "}\r\n" + body +
                                 " FLAGS (\\Seen))\r\nA1 OK done\r\n";
    for (const size_t chunk : {size_t(0), size_t(1000), size_t(65539), response.size()}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        ResetIMAPFetchReaderPeakBytes();
        const ReaderRun run = Feed(response, chunk);
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_TRUE(run.messages[0].bytes == body);
        EXPECT_GE(IMAPFetchReaderPeakBytes(), body.size());
        EXPECT_LE(IMAPFetchReaderPeakBytes(), body.size() + kMaxFetchLineBytes);
    }
}

// Given the UIDs asked for, answers for others are passed over (never held, never handed on);
// an answer of more lines than one per UID asked for and kMaxUnaskedFetchAnswers besides ends
// the reading as the server's fault.
TEST(CurlIMAPFetchReader, AnswersNotAskedForArePassedOverAndBounded)
{
    VelmoorTest::LogCapture quiet(700);
    const auto message = [](uint32_t uid, const std::string& body, bool uidAfter = false) {
        const std::string n = std::to_string(uid);
        const std::string size = "{" + std::to_string(body.size()) + "}\r\n";
        return uidAfter ? "* " + n + " FETCH (BODY[] " + size + body + " UID " + n + ")\r\n"
                        : "* " + n + " FETCH (UID " + n + " BODY[] " + size + body + ")\r\n";
    };
    std::string flood;
    for (uint64_t n = 0; n <= kMaxUnaskedFetchAnswers + 3; ++n)
        flood += message(900, "x");
    std::string news;
    for (uint64_t n = 0; n < kMaxUnaskedFetchAnswers; ++n)
        news += "* 9 EXISTS\r\n";
    const struct {
        const char* name;
        std::string response;
        std::vector<FetchedMessage> messages;
        bool failed;
    } rows[] = {
        {"a UID not asked for, named before and after its literal",
         message(1, "one") + message(900, std::string(70000, 'u')) + message(901, "later", true) + message(3, "three") +
             "A1 OK done\r\n",
         {{1, "one"}, {3, "three"}},
         false},
        {"the mailbox's news within the bound", message(1, "one") + news + message(3, "three") + "A1 OK done\r\n",
         {{1, "one"}, {3, "three"}},
         false},
        {"answers not asked for without end", message(1, "one") + flood + message(3, "three"), {{1, "one"}}, true},
    };
    for (const auto& row : rows) {
        for (const size_t chunk : {size_t(0), size_t(7), size_t(65536)}) {
            SCOPED_TRACE(std::string(row.name) + ", chunk " + std::to_string(chunk));
            ResetIMAPFetchReaderPeakBytes();
            const ReaderRun run = Feed(row.response, chunk, {{1, 3}});
            EXPECT_EQ(run.messages, row.messages);
            EXPECT_TRUE(run.refusals.empty());
            EXPECT_EQ(run.failed, row.failed);
            EXPECT_EQ(run.tooManyAnswers, row.failed);
            EXPECT_LT(IMAPFetchReaderPeakBytes(), size_t(70000)) << "the passed-over literal is not held";
        }
    }
}
