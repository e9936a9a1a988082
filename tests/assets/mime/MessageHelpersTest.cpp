// Dates, the message CRC, part sorting, attachment names, address lists, part texts and the
// base64 check over messages parsed as the program parses them.
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "assets/mime/AddressList.h"
#include "assets/mime/MessageCRC.h"
#include "assets/mime/MessageDates.h"
#include "assets/mime/MessageParts.h"
#include "assets/mime/MimeLimits.h"
#include "assets/mime/PartContent.h"
#include "tests/assets/mime/MimeTestHelpers.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::CRLF;
using VelmoorTest::ParseMessage;

namespace {

// Seconds since 1970 of the received date, or 0 when the message has none; the cases count on 0
// for "no date".
int64_t ReceivedSeconds(const std::string& headers)
{
    auto message = ParseMessage(CRLF(headers + "\nbody\n"));
    auto date = GetMessageReceivedDate(message.get());
    return date ? g_date_time_to_unix(date.get()) : 0;
}

constexpr int64_t kJan5 = 1420470245;  // Mon, 05 Jan 2015 15:04:05 UTC
constexpr int64_t kFeb1 = 1422795600;  // Sun, 01 Feb 2015 13:00:00 UTC

// The text is parsed with its line ends as given, because they change the CRC of the content.
// EXPECT is used, as ASSERT can't leave a function that returns a value.
uint32_t CRCOf(const std::string& text)
{
    auto message = ParseMessage(text);
    EXPECT_TRUE(message);
    return ComputeMessageCRC(message.get());
}

// The part is borrowed from the message: no reference is taken, so it is valid only while the
// caller keeps the message.
GMimeObject* TopPart(const std::shared_ptr<GMimeMessage>& message)
{
    return g_mime_message_get_mime_part(message.get());
}

GMimeObject* Child(const std::shared_ptr<GMimeMessage>& message, int index)
{
    return g_mime_multipart_get_part(GMIME_MULTIPART(TopPart(message)), index);
}

// The same moment as kJan5. It has no line end, so cases can put it anywhere in the header block,
// and substr(6) leaves out "Date: " to use the value behind a Received field.
const std::string kDate = "Date: Mon, 05 Jan 2015 16:04:05 +0100";

}  // namespace

TEST(MessageDates, ReceivedDateRules)
{
    // Received and Delivery-Date win over Date in either order. A Received whose date can't be
    // parsed is passed over when a later one can be, as with "by a; nonsense" before "by b", and
    // once a good one is found a later one doesn't change it. But it also discards a Date read
    // before it: with nothing after it, the result is no date at all.
    struct Case {
        const char* name;
        std::string headers;
        int64_t expected;
    } cases[] = {
        {"Received beats Date", kDate + "\nReceived: from a by b; Sun, 01 Feb 2015 14:00:00 +0100", kFeb1},
        {"Received before Date", "Received: by b; Sun, 01 Feb 2015 14:00:00 +0100\n" + kDate, kFeb1},
        {"Delivery-Date counts", "Delivery-Date: Sun, 01 Feb 2015 13:00:00 +0000\n" + kDate, kFeb1},
        {"only Date", kDate, kJan5},
        {"Received-SPF never counts", kDate + "\nReceived-SPF: pass; Sun, 01 Feb 2015 14:00:00 +0100", kJan5},
        {"unparsable Received after Date drops it", kDate + "\nReceived: from a by b; not a date", 0},
        {"first parsable Received wins",
         "Received: by a; nonsense\nReceived: by b; Sun, 01 Feb 2015 14:00:00 +0100\nReceived: by c; " + kDate.substr(6),
         kFeb1},
        {"no dates at all", "Subject: x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReceivedSeconds(c.headers), c.expected) << c.name;
    EXPECT_FALSE(GetMessageReceivedDate(nullptr));
}

TEST(MessageDates, MessageDateFallsBackToTheFirstReceivedHeader)
{
    auto dated = ParseMessage(CRLF(kDate + "\nReceived: by b; Sun, 01 Feb 2015 14:00:00 +0100\n\nx\n"));
    // The other order of preference from the received date: here Date wins, where
    // GetMessageReceivedDate would give kFeb1 for these headers.
    EXPECT_EQ(GetMessageDate(dated.get()), kJan5);
    auto received = ParseMessage(CRLF("Received: Sun, 01 Feb 2015 14:00:00 +0100\nSubject: s\n\nx\n"));
    EXPECT_EQ(GetMessageDate(received.get()), kFeb1);
    auto none = ParseMessage(CRLF("Subject: s\n\nx\n"));
    EXPECT_EQ(GetMessageDate(none.get()), 0);
    EXPECT_EQ(GetMessageDate(nullptr), 0);
}

// The CRC identifies messages already backed up; these values must never change.
TEST(MessageCRC, FixedVectors)
{
    // Each text is checked with CR LF and with LF line ends, which give different values: the
    // content is summed as it stands in the message, without bringing line ends to one form.
    const std::string simple = "From: A <a@example.com>\nSubject: hi\nX-Mailer: x\nContent-Type: text/plain\n\nbody\n";
    const std::string multipart =
        "From: A <a@example.com>\nTo: b@example.com\nSubject: =?utf-8?q?caf=C3=A9?=\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
        "--b\nContent-Type: text/plain; charset=utf-8\n\nhello\n"
        "--b\nContent-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n\nAAECAw==\n"
        "--b\nContent-Type: message/rfc822\n\nFrom: c@example.com\nSubject: inner\n\ninner body\n"
        "--b--\n";
    struct Vector {
        std::string text;
        uint32_t crc;
    } vectors[] = {
        {CRLF(simple), 0x3bdf45efu},
        {simple, 0xd6662aeeu},
        {CRLF(multipart), 0x5623fa57u},
        {multipart, 0xcb76b087u},
    };
    for (size_t i = 0; i < std::size(vectors); ++i)
        EXPECT_EQ(CRCOf(vectors[i].text), vectors[i].crc) << std::hex << "vector " << i << ": 0x" << CRCOf(vectors[i].text);
    EXPECT_EQ(ComputeMessageCRC(nullptr), 0u);
}

TEST(MessageCRC, IsTheCRC32OfHeaderNamesDecodedValuesAndEncodedContent)
{
    const std::string text = CRLF("From: A <a@example.com>\nSubject: =?utf-8?q?caf=C3=A9?=\nX-Mailer: x\n"
                                  "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\nb=C3=A9\n");
    // Each field counts as its name, a space, its value and CR LF, without the colon. The Subject
    // is covered in decoded form, as UTF-8, while the body stays in quoted-printable: "b=C3=A9",
    // not the character. X-Mailer is left out.
    const std::string covered = "From A <a@example.com>\r\nSubject caf\xC3\xA9\r\n"
                                "Content-Type text/plain\r\nContent-Transfer-Encoding quoted-printable\r\nb=C3=A9\r\n";
    const auto expected = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(covered.data()),
                                                      static_cast<uInt>(covered.size())));
    EXPECT_EQ(CRCOf(text), expected);
}

// The walk order over a multipart with an attached message, against zlib's crc32 of the bytes
// it covers: multipart headers (not its boundaries), each leaf's headers and encoded content, the
// attached message's parts but not its own header block.
TEST(MessageCRC, CoversMultipartAndAttachedMessagePartsInWalkOrder)
{
    const std::string text = CRLF("From: A <a@example.com>\nSubject: hi\nX-Mailer: x\n"
                                  "Content-Type: multipart/mixed; boundary=\"b\"\n\npreamble\n"
                                  "--b\nContent-Type: text/plain\n\nhello\n"
                                  "--b\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\nAAEC\n"
                                  "--b\nContent-Type: message/rfc822\n\nSubject: inner\nContent-Type: text/plain\n\n"
                                  "inner body\n--b--\nepilogue\n");
    // The preamble and epilogue are missing, and "hello", "AAEC" and "inner body" have no line
    // end, because in MIME the line end before a boundary belongs to the boundary. Of the attached
    // message, Subject is missing but Content-Type is there: it counts as a header of the part
    // inside.
    const std::string covered = "From A <a@example.com>\r\nSubject hi\r\n"
                                "Content-Type multipart/mixed; boundary=\"b\"\r\n"
                                "Content-Type text/plain\r\nhello"
                                "Content-Type application/octet-stream\r\nContent-Transfer-Encoding base64\r\nAAEC"
                                "Content-Type message/rfc822\r\n"
                                "Content-Type text/plain\r\ninner body";
    const auto expected = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(covered.data()),
                                                      static_cast<uInt>(covered.size())));
    EXPECT_EQ(CRCOf(text), expected) << std::hex << "0x" << CRCOf(text) << " expected 0x" << expected;
}

TEST(MessageCRC, XHeadersDoNotCountEverythingElseDoes)
{
    const std::string base =
        "From: A <a@example.com>\nSubject: hi\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
        "--b\nContent-Type: text/plain\n\nhello\n"
        "--b\nContent-Type: message/rfc822\n\nSubject: inner\n\ninner body\n--b--\n";
    const uint32_t crc = CRCOf(CRLF(base));

    // Works on a copy, so every edit starts from the same base, and changes only the first place
    // where the text stands. That text has to occur in the base: otherwise find gives npos and
    // replace throws.
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string copy = base;
        copy.replace(copy.find(from), from.size(), to);
        return CRCOf(CRLF(copy));
    };
    // Unchanged by headers beginning with X- in any case, wherever they stand.
    EXPECT_EQ(edit("Subject: hi\n", "Subject: hi\nX-Spam: yes\nx-other: 1\n"), crc);
    EXPECT_EQ(edit("--b\nContent-Type: text/plain\n", "--b\nX-Part: 1\nContent-Type: text/plain\n"), crc);
    // Changed by any other header, a header's value, one content byte, or the attached message.
    EXPECT_NE(edit("Subject: hi\n", "Subject: hi\nReceived: by x\n"), crc);
    EXPECT_NE(edit("Subject: hi", "Subject: ho"), crc);
    // The hyphen is part of the rule: "XY" begins with an X and still counts.
    EXPECT_NE(edit("Subject: hi\n", "Subject: hi\nXY: 1\n"), crc);
    EXPECT_NE(edit("hello", "hellp"), crc);
    EXPECT_NE(edit("inner body", "inner bodY"), crc);
    // The attached message's own header block is not covered, only its parts.
    EXPECT_EQ(edit("Subject: inner", "Subject: other"), crc);
}

TEST(MessageParts, AttachmentNamesByType)
{
    // A name in the headers is used first, from Content-Type or Content-Disposition; a part
    // without one is named by its type. An attached message takes its own subject, "Re: Hi" giving
    // "Re: Hi.eml", and a fixed name if it has no subject. An octet-stream part with no name ends
    // up as "[Unknown Attachment]".
    struct Case {
        std::string part;
        std::string name;
    } cases[] = {
        {"Content-Type: application/pdf; name=\"r.pdf\"\n\nx", "r.pdf"},
        {"Content-Type: application/pdf\nContent-Disposition: attachment; filename=\"d.pdf\"\n\nx", "d.pdf"},
        {"Content-Type: text/calendar\n\nx", "Calendar Event.ics"},
        {"Content-Type: text/rtf\n\nx", "Attachment.rtf"},
        {"Content-Type: text/html\n\nx", "Attachment.html"},
        {"Content-Type: text/rfc822-headers\n\nx", "Attached Headers.txt"},
        {"Content-Type: text/plain\n\nx", "Attachment.txt"},
        {"Content-Type: message/delivery-status\n\nx", "Delivery error report.txt"},
        {"Content-Type: message/rfc822\n\nSubject: Re: Hi\n\nx", "Re: Hi.eml"},
        {"Content-Type: message/rfc822\n\nFrom: a@b.c\n\nx", "Attached Message.eml"},
        {"Content-Type: application/octet-stream\n\nx", "[Unknown Attachment]"},
    };
    for (const auto& c : cases) {
        auto message = ParseMessage(CRLF("Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n" + c.part +
                                         "\n--b--\n"));
        ASSERT_TRUE(message);
        EXPECT_EQ(GetAttachmentFileName(Child(message, 0)), c.name) << c.part;
    }
}

TEST(MessageParts, AddressListFormatting)
{
    // Quotes around a name are dropped, so "Smith, Ann" keeps its comma bare. A lone address has
    // no angle brackets, and a group keeps its name, its members and the closing semicolon.
    struct Case {
        const char* header;
        const char* expected;
    } cases[] = {
        {"Ann Smith <ann@example.com>", "Ann Smith <ann@example.com>"},
        {"Ann Smith <ann@example.com>, bob@example.com", "Ann Smith <ann@example.com>, bob@example.com"},
        {"\"Smith, Ann\" <ann@example.com>", "Smith, Ann <ann@example.com>"},
        {"Team: a@example.com, b@example.com;", "Team: a@example.com, b@example.com;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto message = ParseMessage(CRLF(std::string("To: ") + c.header + "\nSubject: s\n\nx\n"));
        EXPECT_EQ(FormatContactPart(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO)), c.expected)
            << c.header;
    }
    EXPECT_EQ(FormatContactPart(nullptr), "");
}

TEST(MessageParts, SortingBodiesAttachmentsInlinePartsAndMessages)
{
    // The disposition decides over the type: notes.txt is text/plain like the body and still goes
    // to the attachments. The two parts of the alternative fill the two bodies.
    auto message = ParseMessage(CRLF(
        "Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
        "--b\nContent-Type: multipart/alternative; boundary=\"a\"\n\n"
        "--a\nContent-Type: text/plain\n\nplain\n--a\nContent-Type: text/html\n\n<p>rich</p>\n--a--\n"
        "--b\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"notes.txt\"\n\nnotes\n"
        "--b\nContent-Type: image/png\nContent-Disposition: inline\n\npng\n"
        "--b\nContent-Type: message/rfc822\n\nSubject: Re: Hi\n\ninner\n"
        // An attached message in base64 is parsed from its decoded bytes.
        "--b\nContent-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\nU3ViamVjdDogZW5jb2RlZAoKeA==\n"
        "--b--\n"));
    const MessagePartSet set = CollectMessageParts(message.get());
    ASSERT_TRUE(set.textBody);
    ASSERT_TRUE(set.richBody);
    EXPECT_EQ(GetPartTextUTF8(GMIME_PART(set.textBody.get()), false), "plain");
    EXPECT_EQ(GetPartTextUTF8(GMIME_PART(set.richBody.get()), false), "<p>rich</p>");
    ASSERT_EQ(set.attachments.size(), 1u);
    EXPECT_EQ(GetAttachmentFileName(set.attachments[0].get()), "notes.txt");
    ASSERT_EQ(set.inlineParts.size(), 1u);
    ASSERT_EQ(set.attachedMessages.size(), 2u);
    EXPECT_STREQ(g_mime_message_get_subject(g_mime_message_part_get_message(set.attachedMessages[0].get())), "Re: Hi");
    // This subject can only be read if the part's base64 was decoded and parsed again. The list
    // keeps the order in which the messages stand.
    EXPECT_STREQ(g_mime_message_get_subject(g_mime_message_part_get_message(set.attachedMessages[1].get())), "encoded");
}

TEST(MessageParts, AnEncodedAttachedMessageNestedPastTheBoundIsReadToTheBound)
{
    // Outside input: the attached message's decoded text nests far deeper than any mail.
    const int depth = 3000;
    // Each level is the first and only part of the one above. No closing boundaries are written,
    // so the parts end with the text.
    std::string inner = "Subject: deep\n";
    for (int level = 0; level < depth; ++level)
        inner += "Content-Type: multipart/mixed; boundary=b" + std::to_string(level) + "\n\n--b" +
                 std::to_string(level) + "\n";
    inner += "Content-Type: text/plain\n\nx\n";
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(inner.data()), inner.size());
    auto message = ParseMessage(std::string("Subject: s\nContent-Type: multipart/mixed; boundary=\"o\"\n\n") +
                                "--o\nContent-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n" + encoded +
                                "\n--o--\n");
    g_free(encoded);
    const MessagePartSet set = CollectMessageParts(message.get());
    ASSERT_EQ(set.attachedMessages.size(), 1u);
    GMimeMessage* attached = g_mime_message_part_get_message(set.attachedMessages[0].get());
    EXPECT_STREQ(g_mime_message_get_subject(attached), "deep");
    GMimeObject* part = g_mime_message_get_mime_part(attached);
    int multiparts = 0;
    // Goes down through the first child and counts; an empty multipart ends the walk as well,
    // before a child is asked for.
    while (GMIME_IS_MULTIPART(part) && g_mime_multipart_get_count(GMIME_MULTIPART(part)) > 0) {
        ++multiparts;
        part = g_mime_multipart_get_part(GMIME_MULTIPART(part), 0);
    }
    // Exactly the bound, neither the 3000 levels written nor one more: the next multipart is kept
    // as a plain octet-stream part. Had the walk reached the real end, the last part would be
    // text/plain.
    EXPECT_EQ(multiparts, kMaxPartDepth);
    ASSERT_TRUE(GMIME_IS_PART(part));
    EXPECT_TRUE(g_mime_content_type_is_type(g_mime_object_get_content_type(part), "application", "octet-stream"));
}

TEST(MessageParts, AnAttachedMessageThatDoesNotParseStaysAnAttachment)
{
    // Empty decoded content gives GMime nothing to build a message from.
    auto message = ParseMessage(CRLF("Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                                     "--b\nContent-Type: text/plain\n\nbody\n"
                                     "--b\nContent-Type: message/rfc822; name=\"lost.eml\"\n"
                                     "Content-Transfer-Encoding: base64\n\n\n--b--\n"));
    const MessagePartSet set = CollectMessageParts(message.get());
    EXPECT_TRUE(set.attachedMessages.empty());
    // The part may land in either list, but in one only and once. It must not vanish with the
    // message that could not be built.
    ASSERT_EQ(set.attachments.size() + set.inlineParts.size(), 1u);
    auto kept = set.attachments.empty() ? set.inlineParts[0] : set.attachments[0];
    EXPECT_EQ(GetAttachmentFileName(kept.get()), "lost.eml");
}

TEST(MessageParts, PgpEncryptedPartBecomesTheTextBody)
{
    // Tried without and with an attachment disposition: for this type the disposition does not
    // send the part to the attachments. The part also takes the place of the text/plain part
    // before it, so the text body is "Version: 1" and not "plain".
    for (const char* disposition : {"", "Content-Disposition: attachment\n"}) {
        auto message = ParseMessage(CRLF(std::string("Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                                                     "--b\nContent-Type: text/plain\n\nplain\n"
                                                     "--b\nContent-Type: application/pgp-encrypted\n") +
                                         disposition + "\nVersion: 1\n--b--\n"));
        const MessagePartSet set = CollectMessageParts(message.get());
        ASSERT_TRUE(set.textBody);
        EXPECT_EQ(GetPartTextUTF8(GMIME_PART(set.textBody.get()), false), "Version: 1") << disposition;
        EXPECT_TRUE(set.attachments.empty());
    }
}

TEST(MessageParts, Base64Validator)
{
    // Line ends between groups are allowed, but a space, a tab or a character outside the alphabet
    // makes the part invalid. Parts in another encoding, or none, are not held to these rules. One
    // string begins with the empty line, so that part has no encoding field at all.
    struct Case {
        std::string part;
        bool valid;
    } cases[] = {
        {"Content-Transfer-Encoding: base64\n\nAAEC\nAwQF\n", true},
        {"Content-Transfer-Encoding: base64\n\nAA EC\n", false},
        {"Content-Transfer-Encoding: base64\n\nAA\tEC\n", false},
        {"Content-Transfer-Encoding: base64\n\nAA*C\n", false},
        {"Content-Transfer-Encoding: quoted-printable\n\nany bytes \t * here=\n", true},
        {"\nno encoding at all\n", true},
    };
    for (const auto& c : cases) {
        auto message = ParseMessage(CRLF("Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                                         "--b\nContent-Type: text/plain\n\nok\n--b\nContent-Type: application/octet-stream\n" +
                                         c.part + "--b--\n"));
        EXPECT_EQ(HasValidBase64Parts(message.get()), c.valid) << c.part;
    }
    EXPECT_TRUE(HasValidBase64Parts(nullptr));
}

TEST(PartContent, TextInUTF8FromAnyCharsetOrNone)
{
    // One case traced: without a label, "caf\xE9 \x80\n" is not valid UTF-8, so it is read as
    // windows-1252; E9 becomes C3 A9, 80 becomes the euro sign E2 82 AC, and the LF gets its CR as
    // the flag is set.
    struct Case {
        std::string contentType;
        std::string body;
        bool crlf;
        std::string expected;
    } cases[] = {
        {"text/plain; charset=UTF-8", "caf\xC3\xA9\n", false, "caf\xC3\xA9\n"},
        {"text/plain; charset=utf-8", "caf\xC3\xA9\n", false, "caf\xC3\xA9\n"},
        // Labelled UTF-8 in any case is copied as it is, even when it is not valid.
        {"text/plain; charset=Utf-8", "caf\xE9\n", false, "caf\xE9\n"},
        {"text/plain; charset=windows-1252", "caf\xE9\n", false, "caf\xC3\xA9\n"},
        {"text/plain; charset=iso-8859-1", "caf\xE9\nx\n", true, "caf\xC3\xA9\r\nx\r\n"},
        // Only a bare line feed gets its carriage return; a lone carriage return stays as it is.
        {"text/plain; charset=UTF-8", "a\r\nb\n\nc\rd\r\n", true, "a\r\nb\r\n\r\nc\rd\r\n"},
        {"text/plain; charset=UTF-8", "a\r\nb\n", false, "a\r\nb\n"},
        // No label: valid UTF-8 stays, anything else is read as windows-1252.
        {"text/plain", "caf\xC3\xA9\n", false, "caf\xC3\xA9\n"},
        {"text/plain", "caf\xE9 \x80\n", true, "caf\xC3\xA9 \xE2\x82\xAC\r\n"},
        // A charset nobody can convert is treated the same way.
        {"text/plain; charset=x-no-such-charset", "caf\xE9\n", false, "caf\xC3\xA9\n"},
    };
    for (const auto& c : cases) {
        // LF-only message so the line-end flag is what makes CR LF.
        auto message = ParseMessage("Subject: s\nContent-Type: " + c.contentType +
                                    "\nContent-Transfer-Encoding: 8bit\n\n" + c.body);
        ASSERT_TRUE(message);
        // The part is the whole message, so no boundary takes its last line end and the expected
        // texts keep it.
        EXPECT_EQ(GetPartTextUTF8(GMIME_PART(TopPart(message)), c.crlf), c.expected) << c.contentType << " " << c.body;
    }
}

TEST(PartContent, Base64WithoutPaddingKeepsItsLastGroup)
{
    // Seven characters are one full group of four and three more: "aGVsbG8" gives three bytes and
    // two, "hello"; six give three and one, "hell". A decoder that only puts out full groups would
    // lose the last bytes. Line breaks may stand between or after the groups, so the count is over
    // the characters and not over lines.
    struct Case {
        std::string encoded, decoded;
    } cases[] = {
        {"aGVsbG8\n", "hello"},
        {"aGVsbA\n", "hell"},
        {"aGVs\nbG8", "hello"},
        {"aGVsbG8=\n", "hello"},
        {"aGVsbA==\n", "hell"},
        {"aGVs\n", "hel"},
        {"AAECAwQ\r\n\r\n", std::string("\x00\x01\x02\x03\x04", 5)},
        // Padding short of its group: what is missing goes after it.
        {"QUI=\n", "AB"},
        {"QQ=\n", "A"},
        {"QUJD\nQQ\n", "ABCA"},
    };
    for (const auto& c : cases) {
        auto message = ParseMessage("Subject: s\nContent-Type: application/octet-stream\n"
                                    "Content-Transfer-Encoding: base64\n\n" + c.encoded);
        ASSERT_TRUE(message);
        std::string charset;
        EXPECT_EQ(GetPartContentAndCharset(GMIME_PART(TopPart(message)), charset), c.decoded) << c.encoded;
        // Reading again gives the same bytes: the part's own content is left as it was.
        EXPECT_EQ(GetPartContentAndCharset(GMIME_PART(TopPart(message)), charset), c.decoded) << c.encoded;
    }
}

TEST(PartContent, TheStreamAndTheTextReadTheSameDecodedBytes)
{
    // In the first row "=3D" is an equals sign and the "=" at the line's end joins "soft" and
    // "break". In the second, "=ZZ" and "=4 " are no escapes and stay, and only the last "=" goes.
    struct Case {
        std::string contentType, encoding, encoded, decoded;
    } cases[] = {
        {"text/plain; charset=utf-8", "quoted-printable", "caf=C3=A9 a=3Db soft=\nbreak\n", "caf\xC3\xA9 a=b softbreak\n"},
        // Broken escapes stay as they are; a final soft break leaves nothing.
        {"text/plain; charset=utf-8", "quoted-printable", "=ZZ =4 end=", "=ZZ =4 end"},
        {"text/plain; charset=utf-8", "base64", "Y2Fmw6kK\n", "caf\xC3\xA9\n"},
        {"text/plain; charset=utf-8", "base64", "aGVsbG8\n", "hello"},
        {"application/octet-stream", "quoted-printable", "=00=FF=\n", std::string("\x00\xFF", 2)},
    };
    for (const auto& c : cases) {
        auto message = ParseMessage("Subject: s\nContent-Type: " + c.contentType +
                                    "\nContent-Transfer-Encoding: " + c.encoding + "\n\n" + c.encoded);
        ASSERT_TRUE(message);
        GMimePart* part = GMIME_PART(TopPart(message));
        std::string charset;
        EXPECT_EQ(GetPartContentAndCharset(part, charset), c.decoded) << c.encoded;
        // This gives a reference of the caller's own, released below; the stream yields decoded
        // bytes, not the encoded ones.
        GMimeStream* stream = GetPartContentStream(part);
        ASSERT_NE(stream, nullptr);
        GMimeStream* memory = g_mime_stream_mem_new();
        g_mime_stream_write_to_stream(stream, memory);
        // The array belongs to the memory stream and goes with it, so it is read before the unref.
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data), bytes->len), c.decoded) << c.encoded;
        g_object_unref(memory);
        g_object_unref(stream);
        // For octet-stream without a label the charset stays empty. With utf-8 and no CR LF
        // wanted, the text has to be the decoded bytes themselves.
        if (charset == "utf-8") {
            EXPECT_EQ(GetPartTextUTF8(part, false), c.decoded) << c.encoded;
        }
    }
    // A charset that is converted reads the decoded bytes too.
    auto latin = ParseMessage("Subject: s\nContent-Type: text/plain; charset=iso-8859-1\n"
                              "Content-Transfer-Encoding: base64\n\nY2Fm6Qp4Cg\n");
    // Missing padding, charset and line ends in one: the byte E9 has to be decoded before it can
    // become C3 A9, and both LFs get a CR.
    EXPECT_EQ(GetPartTextUTF8(GMIME_PART(TopPart(latin)), true), "caf\xC3\xA9\r\nx\r\n");
}

TEST(PartContent, DecodedBytesAndCharset)
{
    auto message = ParseMessage(CRLF("Subject: s\nContent-Type: text/plain; charset=koi8-r\n"
                                     "Content-Transfer-Encoding: base64\n\nAAECAw==\n"));
    // A marker shows whether the call writes to the variable: a label replaces it, and no label
    // leaves it alone, so a caller reusing one must set it first.
    std::string charset = "unchanged";
    // The charset is only reported: the bytes are decoded from base64 but not converted from
    // koi8-r. The length is given because the bytes begin with a zero, where a plain literal would
    // end.
    EXPECT_EQ(GetPartContentAndCharset(GMIME_PART(TopPart(message)), charset), std::string("\x00\x01\x02\x03", 4));
    EXPECT_EQ(charset, "koi8-r");

    auto unlabelled = ParseMessage(CRLF("Subject: s\nContent-Type: application/octet-stream\n\nraw\n"));
    charset = "unchanged";
    EXPECT_EQ(GetPartContentAndCharset(GMIME_PART(TopPart(unlabelled)), charset), "raw\r\n");
    EXPECT_EQ(charset, "unchanged");
    EXPECT_EQ(GetPartTextUTF8(nullptr, true), "");
}
