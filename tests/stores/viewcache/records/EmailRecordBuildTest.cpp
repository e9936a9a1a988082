// From a parsed message to its e-mail record: dates, addresses, body text and attachments.
#include <gtest/gtest.h>

#include <glib.h>

#include <string>

#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "tests/stores/viewcache/records/IndexingTestSupport.h"
#include "tests/stores/viewcache/records/RecordPrinters.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

// The size is the length of the raw text, and the other arguments are fixed values that the tests
// look for again. The parsed mail stays in a local variable, so it lives until the record is
// built.
ViewCacheEmailRecord Build(const std::string& text)
{
    auto mail = ParseMail(text);
    return BuildEmailRecord(mail->GetMessage().get(), text.size(), 4, 0xABCD, 0x4, "src", "bak", 77);
}

// 2024-01-02 10:00:00 UTC and later hours of that day.
constexpr int64_t k10h = 1704189600;
constexpr int64_t k11h = k10h + 3600;
constexpr int64_t k12h = k10h + 7200;

// The headers are whole lines, each with its newline, because the test adds a Subject line right
// after them. A time of 0 means that no date was found.
struct DateCase {
    const char* what;
    const char* headers;
    int64_t sent;
    int64_t received;
};

}  // namespace

TEST(EmailRecordBuild, DatesFromDateReceivedAndDeliveryDate)
{
    // With three Received headers, the first has no readable date, so the second gives 12:00 and
    // the third, 11:00, is not used. Delivery-Date takes precedence over Received whichever of
    // them comes first.
    const DateCase cases[] = {
        {"Date only", "Date: Tue, 02 Jan 2024 10:00:00 +0000\n", k10h, 0},
        {"neither", "X-Other: 1\n", 0, 0},
        {"the topmost Received that parses",
         "Received: from a by b; not a date at all\n"
         "Received: from c by d (10.0.0.1) with ESMTP id 42; Tue, 02 Jan 2024 12:00:00 +0000\n"
         "Received: from e by f; Tue, 02 Jan 2024 11:00:00 +0000\n"
         "Date: Tue, 02 Jan 2024 10:00:00 +0000\n",
         k10h, k12h},
        {"Delivery-Date after the Received headers replaces them",
         "Received: from c by d; Tue, 02 Jan 2024 12:00:00 +0000\n"
         "Delivery-Date: Tue, 02 Jan 2024 11:00:00 +0000\n",
         0, k11h},
        {"Delivery-Date before them holds",
         "Delivery-Date: Tue, 02 Jan 2024 11:00:00 +0000\n"
         "Received: from c by d; Tue, 02 Jan 2024 12:00:00 +0000\n",
         0, k11h},
        {"Received-SPF is not Received",
         "Received-SPF: pass (Tue, 02 Jan 2024 12:00:00 +0000)\nDATE: Tue, 02 Jan 2024 10:00:00 +0000\n", k10h, 0},
        {"an unparsable Date leaves 0", "Date: sometime soon\n", 0, 0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewCacheEmailRecord r = Build(std::string(c.headers) + "Subject: s\n\nbody\n");
        EXPECT_EQ(r.DateSent, c.sent);
        EXPECT_EQ(r.DateReceived, c.received);
    }
}

TEST(EmailRecordBuild, HeadersInAnyCaseGiveSubjectReferencesAndRecipientsInOrder)
{
    const ViewCacheEmailRecord r = Build(
        "from: Ann <ann@x>, bob@x\n"
        "SUBJECT: =?utf-8?q?Caf=C3=A9?= talk\n"
        "To: team: c@x, d@x;\n"
        "CC: e@x\n"
        "bcc: f@x\n"
        "Sender: g@x\n"
        "reply-to: h@x\n"
        "References: <a@x>\n"
        "References: <b@x>\n"
        "Message-ID: <m1@example.org>\n"
        "Ccc: not@x\n"
        "\nbody\n");
    // The encoded word is decoded to UTF-8 and joined with the plain text after it.
    EXPECT_EQ(r.Subject, "Café talk");
    // With two References headers the later one replaces the earlier; they are not joined. The
    // angle brackets stay here, while MessageID loses them.
    EXPECT_EQ(r.References, "<b@x>");
    EXPECT_EQ(r.MessageID, "m1@example.org");
    // Each address header gives one entry with its whole value, so two senders or a named group
    // are not split up. "Ccc" gives none, so header names must match in full.
    const std::vector<RecipientEntry> expected {{"Ann <ann@x>, bob@x", RecipientFrom}, {"team: c@x, d@x;", RecipientTo},
                                                {"e@x", RecipientCC},  {"f@x", RecipientBCC},
                                                {"g@x", RecipientSender}, {"h@x", RecipientReplyTo}};
    EXPECT_EQ(r.Recipients, expected);
    // The caller's fields pass through.
    EXPECT_EQ(r.FolderID, 4);
    EXPECT_EQ(r.Time, 77);
    EXPECT_EQ(r.Flags, 0x4);
    EXPECT_EQ(r.AssetHash, 0xABCDu);
    EXPECT_EQ(r.SourceID, "src");
    EXPECT_EQ(r.BackupID, "bak");
}

// An empty absent means that there is nothing to check for; an empty text is a check of its own.
struct BodyCase {
    const char* what;
    const char* message;
    const char* text;  // substring expected in Text; "" means Text is empty
    const char* absent;
};

TEST(EmailRecordBuild, BodyTextByForm)
{
    // In an alternative, the HTML part supplies the text even though a plain part exists. An RTF
    // part supplies none, so there the plain part is used, and RTF alone leaves the text empty.
    const BodyCase cases[] = {
        {"plain only", "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\nna=EFve\n",
         "naïve", "=EF"},
        {"alternative takes the HTML's text",
         "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\nplain words\n"
         "--b\nContent-Type: text/html\n\n<html><body><p>html <b>words</b></p></body></html>\n--b--\n",
         "html words", "plain words"},
        {"enriched", "Content-Type: text/enriched\n\n<bold>rich</bold> text\n", "rich text", "<bold>"},
        {"RTF body falls back to the plain part",
         "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\nplain stands in\n"
         "--b\nContent-Type: text/rtf\n\n{\\rtf1 rtf words}\n--b--\n",
         "plain stands in", "rtf1"},
        {"RTF alone gives no text", "Content-Type: text/rtf\n\n{\\rtf1 x}\n", "", ""},
        {"no text body", "Content-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n\n%PDF\n", "",
         ""},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.what);
        ViewCacheEmailRecord r;
        // The record is declared outside the macro because the checks after it still need it.
        ASSERT_NO_THROW(r = Build(std::string("Subject: s\nMIME-Version: 1.0\n") + c.message));
        if (*c.text == '\0')
            EXPECT_EQ(r.Text, "");
        else
            EXPECT_NE(r.Text.find(c.text), std::string::npos) << r.Text;
        if (*c.absent != '\0')
            EXPECT_EQ(r.Text.find(c.absent), std::string::npos) << r.Text;
    }
}

// A body beyond the indexed size, in each form its text is read from: the record holds the start
// of the same text, cut at a whole character, and never the whole of it.
TEST(EmailRecordBuild, BodyBeyondTheIndexedSizeGivesItsStart)
{
    // A quarter more than the limit, so that each text is still too long once it is decoded.
    const size_t over = kIndexedBodyBytes + (kIndexedBodyBytes >> 2);
    // Adds whole units until the size is reached, so the result never ends inside a unit and may
    // be a little longer than asked.
    const auto repeated = [over](const std::string& unit) {
        std::string text;
        text.reserve(over + unit.size());
        while (text.size() < over)
            text += unit;
        return text;
    };
    const std::string lines = repeated("12:00:01 worker 7 finished the ledger import\n");
    const std::string euros = repeated("\xE2\x82\xAC");  // "€": the cut falls inside one
    // One byte for the ï here becomes two in UTF-8, so the decoded text is longer than this body
    // and is compared with naive below.
    const std::string latin1 = repeated("na\xEFve ");
    const std::string base64 = [&] {
        // GLib allocates the encoded text, so it is copied into a string and then released with
        // g_free.
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(lines.data()), lines.size());
        const std::string text = encoded;
        g_free(encoded);
        std::string wrapped;
        // Breaks the text into lines of 76 characters; append takes what is left when the last
        // piece is shorter.
        for (size_t at = 0; at < text.size(); at += 76)
            wrapped.append(text, at, 76).append("\n");
        return wrapped;
    }();
    const std::string naive = repeated("na\xC3\xAFve ");
    std::string quoted;  // "naïve " over and over, in soft-broken lines
    // One unit decodes to 7 bytes, as the ï takes two, so the loop runs until the decoded text
    // reaches the size. Every seventh unit ends in "=" and a newline, a soft break that decoding
    // removes, so the words run on without a gap.
    for (size_t unit = 0; unit * 7 < over; ++unit)
        quoted += unit % 7 == 6 ? "na=C3=AFve =\n" : "na=C3=AFve ";
    // The bodies are references to the strings above, which live until the test ends, so the large
    // texts are not copied for each case.
    struct Case {
        const char* what;
        std::string headers;
        const std::string& body;
        const std::string& expectedStart;  // the text the body gives, at least as far as the cut
    };
    const Case cases[] = {
        {"plain 8bit", "Content-Type: text/plain; charset=utf-8\n", lines, lines},
        {"a multi-byte character at the cut", "Content-Type: text/plain; charset=utf-8\n", euros, euros},
        {"converted charset", "Content-Type: text/plain; charset=iso-8859-1\n", latin1, naive},
        {"base64", "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n", base64, lines},
        {"quoted-printable", "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n",
         quoted, naive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewCacheEmailRecord r = Build("Subject: s\nMIME-Version: 1.0\n" + c.headers + "\n" + c.body);
        ASSERT_LE(r.Text.size(), kIndexedBodyBytes);
        // A UTF-8 character has at most 4 bytes, so moving the cut back to a whole one costs at
        // most 3. A record shorter than that has lost text.
        EXPECT_GE(r.Text.size(), kIndexedBodyBytes - 3);
        EXPECT_TRUE(g_utf8_validate(r.Text.data(), static_cast<gssize>(r.Text.size()), nullptr));
        // Compares just as many bytes of the expected text as the record holds.
        EXPECT_EQ(r.Text.compare(0, r.Text.size(), c.expectedStart, 0, r.Text.size()), 0);
    }
}

TEST(EmailRecordBuild, InlinePartsFirstThenAttachments)
{
    const ViewCacheEmailRecord r = Build(
        "Subject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=m\n\n"
        "--m\nContent-Type: text/plain\n\nhello\n"
        "--m\nContent-Type: application/octet-stream\nContent-Disposition: attachment\n\nxx\n"
        "--m\nContent-Type: image/png; name=pic.png\nContent-Disposition: inline\n\npng\n"
        "--m\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"r.pdf\"\n\n%PDF\n"
        "--m\nContent-Type: message/rfc822\nContent-Disposition: attachment\n\nSubject: inner\n\ninner body\n"
        "--m--\n");
    // The last field is 0 for an inline part and 1 for an attachment. pic.png comes after the
    // nameless part in the message but leads the list; within the attachments the message's order
    // stays. A part without a file name is listed with an empty one, and the attached message is
    // not listed.
    const std::vector<AttachmentEntry> expected {
        {"pic.png", "image/png", 0}, {"", "application/octet-stream", 1}, {"r.pdf", "application/pdf", 1}};
    EXPECT_EQ(r.Attachments, expected);
    // The text of an attached message does not become part of the outer mail's text.
    EXPECT_EQ(r.Text.find("inner body"), std::string::npos);
}

// Without a message the size still comes from the caller, here 12, and fields that would be read
// from the mail keep their defaults.
TEST(EmailRecordBuild, NoMessageKeepsOnlyTheCallerFields)
{
    const ViewCacheEmailRecord r = BuildEmailRecord(nullptr, 12, 3, 9, 2, "s", "b", 5);
    ViewCacheEmailRecord expected;
    expected.FolderID = 3;
    expected.Time = 5;
    expected.SourceID = "s";
    expected.BackupID = "b";
    expected.Size = 12;
    expected.Flags = 2;
    expected.AssetHash = 9;
    EXPECT_EQ(r, expected);
}
