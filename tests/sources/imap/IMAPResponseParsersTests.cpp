#include <gtest/gtest.h>

#include <optional>

#include "assets/ServerConfiguration.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "sources/imap/IMAPUIDLists.h"
#include "sources/imap/IMAPServerPresets.h"

using namespace DVIMAP;
using namespace DraveneMIMEEngineCommon;

namespace {

std::optional<IMAPListEntry> ListOf(const std::string& line)
{
    std::string_view rest = line;
    IMAPResponse response;
    if (!NextIMAPResponse(rest, response))
        return std::nullopt;
    return ParseListResponse(response);
}

}  // namespace

TEST(IMAPResponseParsers, ListLinesOfEveryNameForm)
{
    const std::string longName(30000, 'x');
    const struct {
        const char* name;
        std::string line;
        std::optional<std::string> mailbox;
        std::optional<std::string> delimiter;
        size_t attributes;
    } rows[] = {
        {"quoted with delimiter", "* LIST (\\HasNoChildren \\Trash) \"/\" \"Archive/Old Trash\"\r\n",
         "Archive/Old Trash", "/", 2},
        {"NIL delimiter", "* LIST () NIL \"a/b.c\"\r\n", "a/b.c", std::nullopt, 0},
        {"escaped quote and backslash", "* LIST () \".\" \"say \\\"hi\\\" \\\\ there\"\r\n",
         "say \"hi\" \\ there", ".", 0},
        {"atom name", "* list (\\Noselect) \"/\" INBOX\r\n", "INBOX", "/", 1},
        {"literal name", "* LIST () \"/\" {11}\r\nwith\"quote)\r\n", "with\"quote)", "/", 0},
        {"30,000-character name", "* LIST () \"/\" \"" + longName + "\"\r\n", longName, "/", 0},
        {"30,000-character literal", "* LIST () \"/\" {30000}\r\n" + longName + "\r\n", longName, "/", 0},
        {"not a LIST", "* STATUS INBOX (MESSAGES 1)\r\n", std::nullopt, std::nullopt, 0},
        {"matching shape without * LIST", "A1 OK (x) \"/\" \"name\"\r\n", std::nullopt, std::nullopt, 0},
        {"unterminated quote", "* LIST () \"/\" \"open\r\n", std::nullopt, std::nullopt, 0},
        {"literal longer than the data", "* LIST () \"/\" {99999999999999}\r\nab\r\n", std::nullopt, std::nullopt,
         0},
        {"literal size not a number", "* LIST () \"/\" {12a}\r\nab\r\n", std::nullopt, std::nullopt, 0},
        {"unbalanced parentheses", "* LIST ((\\Noselect) \"/\" x\r\n", std::nullopt, std::nullopt, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto entry = ListOf(row.line);
        ASSERT_EQ(entry.has_value(), row.mailbox.has_value());
        if (!entry)
            continue;
        EXPECT_EQ(entry->name, *row.mailbox);
        EXPECT_EQ(entry->delimiter, row.delimiter);
        EXPECT_EQ(entry->attributes.size(), row.attributes);
    }
}

TEST(IMAPResponseParsers, DeepNestingAndHugeLinesEndAsMalformedWithoutRecursion)
{
    std::string deep = "* LIST " + std::string(100000, '(') + std::string(100000, ')') + " \"/\" x\r\n";
    EXPECT_FALSE(ListOf(deep).has_value());
    std::string_view rest = deep;
    IMAPResponse response;
    ASSERT_TRUE(NextIMAPResponse(rest, response));
    EXPECT_TRUE(response.malformed);
    EXPECT_TRUE(rest.empty());

    // A 100,000-character EXAMINE line and its neighbours.
    std::string examine = "* OK [UIDVALIDITY 77] " + std::string(100000, 'z') + "\r\n* 12 EXISTS\r\n" +
                          "* OK [UIDNEXT 3000000001] Predicted\r\n* OK [UIDVALIDITY x1] bad\r\nA3 OK done\r\n";
    IMAPMailboxStatus status;
    ReadIMAPExamineResponse(examine, status);
    EXPECT_EQ(status.uidValidity, 77u);
    EXPECT_EQ(status.messages, 12u);
    EXPECT_EQ(status.uidNext, 3000000001u);
}

// A byte that is no atom byte, outside quotes and literals (NUL, other control bytes, DEL),
// makes its response malformed; the reading goes on at the next line. Inside quotes it is text.
TEST(IMAPResponseParsers, ControlBytesOutsideStringsMakeTheirResponseMalformed)
{
    using namespace std::string_literals;
    const std::string lines[] = {
        "* LIST (\\HasNoChildren) \"/\" Foo\x7f" "Bar\r\n"s,
        "x\0\r\n"s,
        "* SEARCH 1\0 2\r\n"s,
        "\x01\r\n"s,
        "* STATUS INBOX (MESSAGES 2\x1f UIDNEXT 9)\r\n"s,
        "* LIST () \"/\" (\x7f)\r\n"s,
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(::testing::PrintToString(line));
        const std::string bytes = line + "* LIST () \"/\" Next\r\n";
        std::string_view rest = bytes;
        IMAPResponse response;
        ASSERT_TRUE(NextIMAPResponse(rest, response));
        EXPECT_TRUE(response.malformed);
        EXPECT_TRUE(response.tokens.empty());
        ASSERT_TRUE(NextIMAPResponse(rest, response));
        const auto next = ParseListResponse(response);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->name, "Next");
        EXPECT_FALSE(NextIMAPResponse(rest, response));
    }
    EXPECT_EQ(ParseSearchResponse("* SEARCH 1\0 2\r\nA1 OK\r\n"s), std::vector<uint32_t>{});
    IMAPMailboxStatus status;
    EXPECT_FALSE(ReadIMAPStatusPairs("MESSAGES 2\x7f", status));
    EXPECT_FALSE(TokenizeIMAPText("\x02"s).has_value());

    const auto quoted = ListOf("* LIST () \"/\" \"Foo\x7f" "Bar\x01\"\r\n");
    ASSERT_TRUE(quoted.has_value());
    EXPECT_EQ(quoted->name, "Foo\x7f" "Bar\x01");
}

TEST(IMAPResponseParsers, StatusLinesAndPairs)
{
    const struct {
        const char* line;
        std::optional<std::string> mailbox;
        std::string text;
    } rows[] = {
        {"* STATUS \"Sent Items\" (MESSAGES 2 UIDNEXT 9 UIDVALIDITY 4)\r\n", "Sent Items",
         "MESSAGES 2 UIDNEXT 9 UIDVALIDITY 4"},
        {"* STATUS Sent (MESSAGES 2)\r\n", "Sent", "MESSAGES 2"},
        {"* status {3}\r\na)b (UIDNEXT 1)\r\n", "a)b", "UIDNEXT 1"},
        {"* STATUS Sent\r\n", std::nullopt, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        std::string_view rest = row.line;
        IMAPResponse response;
        ASSERT_TRUE(NextIMAPResponse(rest, response));
        const auto entry = ParseStatusResponse(response);
        ASSERT_EQ(entry.has_value(), row.mailbox.has_value());
        if (entry) {
            EXPECT_EQ(entry->mailbox, *row.mailbox);
            EXPECT_EQ(entry->statusText, row.text);
        }
    }

    IMAPMailboxStatus status;
    EXPECT_TRUE(ReadIMAPStatusPairs("MESSAGES 12 UIDNEXT 40 UIDVALIDITY 7", status));
    EXPECT_EQ(status.messages, 12u);
    EXPECT_EQ(status.uidNext, 40u);
    EXPECT_EQ(status.uidValidity, 7u);
    IMAPMailboxStatus odd;
    EXPECT_TRUE(ReadIMAPStatusPairs("uidnext 4294967295 UNSEEN 3 MESSAGES", odd));
    EXPECT_EQ(odd.uidNext, 4294967295u);
    EXPECT_FALSE(odd.messages.has_value());
    IMAPMailboxStatus bad;
    EXPECT_FALSE(ReadIMAPStatusPairs("UIDNEXT 4294967296", bad));
    EXPECT_FALSE(ReadIMAPStatusPairs("MESSAGES -1", bad));
}

TEST(IMAPResponseParsers, SearchAnswers)
{
    const struct {
        const char* bytes;
        std::vector<uint32_t> uids;
    } rows[] = {
        {"* SEARCH 5 7 9\r\nA4 OK Search completed\r\n", {5, 7, 9}},
        {"* OK [UIDVALIDITY 3] x\r\n* search 2147483648 3000000000 4294967295\r\nA1 OK\r\n",
         {2147483648u, 3000000000u, 4294967295u}},
        {"* SEARCH 1 4294967296 3\r\nA1 OK\r\n", {1}},
        {"* SEARCH 1 x 3\r\n", {1}},
        {"* SEARCH\r\nA1 OK\r\n", {}},
        {"A1 OK no search here\r\n", {}},
        {"* SEARCHES 1 2\r\n", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(ParseSearchResponse(row.bytes), row.uids);
    }
}

// The internal date of a FETCH answer as an instant; a value that is not a whole, valid
// date-time gives none.
TEST(IMAPResponseParsers, InternalDates)
{
    const struct {
        const char* text;
        std::optional<int64_t> seconds;
    } rows[] = {
        {"* 1 FETCH (UID 4 INTERNALDATE \"05-Mar-2021 14:02:03 +0100\" BODY[] {5}", 1614949323},
        {"internaldate \"17-jul-1996 02:44:25 -0700\"", 837596665},
        {"INTERNALDATE \" 1-Jan-2026 00:00:00 -0530\"", 1767245400},
        {"INTERNALDATE \"29-Feb-2020 23:59:59 +0000\"", 1583020799},
        {"INTERNALDATE \"31-Dec-1969 23:59:59 +0000\"", -1},
        {"INTERNALDATE \"29-Feb-2021 10:00:00 +0000\"", std::nullopt},
        {"INTERNALDATE \"05-Foo-2021 14:02:03 +0100\"", std::nullopt},
        {"INTERNALDATE \"05-Mar-2021 24:02:03 +0100\"", std::nullopt},
        {"INTERNALDATE \"05-Mar-2021 14:02:03 +0160\"", std::nullopt},
        {"INTERNALDATE \"05-Mar-2021 14:02:03\"", std::nullopt},
        {"INTERNALDATE \"5-Mar-2021 14:02:03 +0100\"", 1614949323},
        {"INTERNALDATE \"-5-Mar-2021 14:02:03 +0100\"", std::nullopt},
        {"INTERNALDATE \"05-Mar-2021 14:02:03 +0100", std::nullopt},
        {"INTERNALDATE NIL", std::nullopt},
        {"* 1 FETCH (UID 4 BODY[] {5}", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FindIMAPInternalDate(row.text), row.seconds);
    }
}

TEST(IMAPResponseParsers, CapabilityWords)
{
    const struct {
        const char* text;
        uint16_t bits;
    } rows[] = {
        {"* CAPABILITY IMAP4rev1 IDLE MOVE\r\nA1 OK\r\n",
         IMAPCapabilityRead | IMAPCapabilityIMAP4rev1 | IMAPCapabilityIdle | IMAPCapabilityMove},
        {"* CAPABILITY imap4REV1 list-STATUS Special-Use ESEARCH OBJECTID COMPRESS=DEFLATE NOTIFY UIDPLUS\r\n",
         0x3ff & ~IMAPCapabilityIdle & ~IMAPCapabilityMove},
        {"* CAPABILITY MOVEX IMAP4 IDLEX UID COMPRESS\r\n", IMAPCapabilityRead},
        // The greeting's short list and the full one after the login: the last one counts.
        {"* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n* CAPABILITY IMAP4rev1 STARTTLS\r\nA1 OK\r\n"
         "* CAPABILITY IMAP4rev1 MOVE UIDPLUS\r\nA2 OK\r\n",
         IMAPCapabilityRead | IMAPCapabilityIMAP4rev1 | IMAPCapabilityMove | IMAPCapabilityUIDPlus},
        {"IMAP4rev1 IDLE", IMAPCapabilityRead | IMAPCapabilityIMAP4rev1 | IMAPCapabilityIdle},
        {"", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseIMAPCapabilityWords(row.text), row.bits);
    }
}

TEST(IMAPServerPresets, ProvidersByDomain)
{
    const struct {
        const char* address;
        bool result;
        const char* host;
        int port;
        int security;
        int type;
    } rows[] = {
        {"someone@gmail.com", true, "imap.gmail.com", 993, SecuritySSLTLS, 25},
        {"someone@HOTMAIL.COM", true, "outlook.office365.com", 993, SecuritySSLTLS, 26},
        {"x@btconnect.com", true, "imap4.btconnect.com", 143, SecurityStartTLS, 24},
        {"x@verizon.net", true, "incoming.verizon.net", 143, SecurityStartTLS, 30},
        {"x@o2online.de", true, "imap.o2online.de", 143, SecurityStartTLS, 29},
        {"x@me.com", true, "imap.mail.me.com", 993, SecuritySSLTLS, 44},
        {"x@att", true, "imap.mail.att.net", 993, SecuritySSLTLS, 23},
        {"x@mail.gmail.com", true, "mail.gmail.com", 993, SecuritySSLTLS, 19},
        {"a@b@gmail.com", true, "b@gmail.com", 993, SecuritySSLTLS, 19},
        {"no-at-sign", false, "kept", 1, 7, 99},
        {"ends@", false, "kept", 1, 7, 99},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        auto configuration = std::make_shared<ServerConfiguration>();
        configuration->ServerHostName = "kept";
        configuration->Port = 1;
        configuration->SSLTSLType = 7;
        configuration->ServerType = 99;
        configuration->AuthenticationType = AuthenticationOAuth2;
        const std::string address = row.address;
        EXPECT_EQ(IMAPHostForAddress(std::u16string(address.begin(), address.end()), configuration), row.result);
        EXPECT_EQ(configuration->ServerHostName, row.host);
        EXPECT_EQ(configuration->Port, row.port);
        EXPECT_EQ(configuration->SSLTSLType, row.security);
        EXPECT_EQ(configuration->ServerType, row.type);
        EXPECT_EQ(configuration->AuthenticationType, row.result ? AuthenticationPassword : AuthenticationOAuth2);
    }
}

// The sets the store writes are read back as the ranges they name; a set the store never writes
// ("*", a word, an empty range) is none.
TEST(IMAPUIDLists, SequenceSetsAreReadBackAsTheirRanges)
{
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
    const std::vector<uint32_t> uids = {3, 4, 5, 9, 4000000000u, 4000000001u};
    EXPECT_EQ(DVIMAP::ParseUIDSequenceSet(DVIMAP::BuildUIDSequenceSet(uids, 0, uids.size() - 1)),
              (Ranges {{3, 5}, {9, 9}, {4000000000u, 4000000001u}}));
    EXPECT_EQ(DVIMAP::ParseUIDSequenceSet("7"), (Ranges {{7, 7}}));
    EXPECT_EQ(DVIMAP::ParseUIDSequenceSet("9:2"), (Ranges {{2, 9}}));
    for (const char* refused : {"", "1:*", "*", "a", "1,,2", "4294967296", "1:"})
        EXPECT_FALSE(DVIMAP::ParseUIDSequenceSet(refused)) << refused;
}
