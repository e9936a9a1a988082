// Outlook messages of the in-memory MAPI written as RFC 822 and read back by Python's email
// package: the structure of bodies and attachments, header lines built from properties or taken
// from the stored block, text that must survive whole, and messages that must fail whole.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "converters/mail/MAPIToMimeConverter.h"
#include "converters/mail/PSTMessageToMIMEConverter.h"
#include "pst/messaging/MAPIMigration.h"
#include "tests/assets/mime/MimeTestHelpers.h"
#include "tests/converters/ConverterTestStore.h"
#include "tests/converters/mail/ParsedEmail.h"
#include "tests/mapisim/SimJson.h"
#include "tests/platform/mapi/SimTestSupport.h"

// Named, not anonymous: the unity build joins this file with the PST writer's tests.
namespace mapisimtest::mimetest {

using namespace VelmoorTest;
using namespace DraveneMIMEEngineCommon;

// Reads in binary mode so that the bytes reach the JSON loader unchanged. A file that cannot be
// opened gives an empty string, not an error, so a wrong name shows up only later, when the
// message is loaded.
std::string Fixture(const std::string& name)
{
    std::ifstream file(std::string(VELMOOR_MAPI_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A JSON string literal.
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    // The loop variable is unsigned so that UTF-8 bytes from 0x80 up fail the control-character
    // test and pass through as they are. As a signed char they would be negative, count as below
    // 0x20 and be escaped.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// The value is pasted in as it stands: numbers go in bare, while strings, binary data and times
// must already carry their JSON quotes. The tag is a MAPI property tag, with the id in the upper
// 16 bits and the type in the lower, such as 001F for Unicode text, 0003 for a long, 0102 for
// binary and 0040 for a time.
std::string Prop(const char* tag, const std::string& jsonValue)
{
    return std::string("{\"tag\": \"") + tag + "\", \"value\": " + jsonValue + "}";
}

std::string Text(const char* tag, const std::string& utf8)
{
    return Prop(tag, Quote(utf8));
}

// The separator depends on the output so far being non-empty, so "a" and "b" give "a, b" and an
// empty list gives an empty string.
std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

// The result is a complete JSON object, so it can serve as the root for Load or be nested through
// EmbeddedAttachment. Empty attachment and recipient lists leave their keys out altogether.
std::string Message(const std::vector<std::string>& props, const std::vector<std::string>& attachments = {},
                    const std::vector<std::string>& recipients = {})
{
    std::string out = "{\"properties\": [" + Join(props) + "]";
    if (!attachments.empty())
        out += ", \"attachments\": [" + Join(attachments) + "]";
    if (!recipients.empty())
        out += ", \"recipients\": [" + Join(recipients) + "]";
    return out + "}";
}

// Binary properties are written as hexadecimal text, so "PNG" becomes 504E47. The unsigned loop
// variable keeps c >> 4 within 0 to 15, the range of the digit table.
std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// An attachment stored by value (method 1), with its number, data and long file name. Further
// properties, such as a content id, are appended after these through the last argument.
std::string FileAttachment(int number, const std::string& name, const std::string& data,
                           const std::vector<std::string>& more = {})
{
    std::vector<std::string> props = {Prop("0x0E210003", std::to_string(number)), Prop("0x37010102", Quote(Hex(data))),
                                      Prop("0x37050003", "1"), Text("0x3707001F", name)};
    props.insert(props.end(), more.begin(), more.end());
    return "{\"properties\": [" + Join(props) + "]}";
}

// Method 5 marks an embedded message. The content sits under the "message" key in place of binary
// data, and that message may hold attachments of its own, to any depth a test needs.
std::string EmbeddedAttachment(int number, const std::string& message)
{
    return "{\"message\": " + message + ", \"properties\": [" +
           Join({Prop("0x0E210003", std::to_string(number)), Prop("0x37050003", "5")}) + "]}";
}

// Type 1 is a To recipient and type 2 a Cc recipient, as MAPI numbers them. The row number gives
// the recipient's place in the table, independent of its type.
std::string Recipient(int row, int type, const std::string& name, const std::string& address)
{
    return "{\"properties\": [" +
           Join({Prop("0x0C150003", std::to_string(type)), Prop("0x30000003", std::to_string(row)), Text("0x3001001F", name), Text("0x3002001F", "SMTP"),
                 Text("0x3003001F", address)}) +
           "]}";
}

// Most tests describe a message as JSON, load it into the simulated store, convert it and hand the
// text to Python's parser. Those that need faults, entry ids or deep nesting hold the message
// themselves and call Convert directly.
class MAPIToMime : public SimTest {
protected:
    // The caller takes over the reference and wraps it in a Ref. A failed load marks the test as
    // failed but still returns null, since gtest's ASSERT macros cannot be used in a function that
    // returns a value, so callers must test the pointer.
    IMessage* Load(const std::string& json)
    {
        std::string error;
        IMessage* message = mapisim::LoadMessage(store, json, error);
        EXPECT_TRUE(message) << error;
        return message;
    }

    // The converter's answer and what it wrote.
    std::pair<int32_t, std::string> Convert(IMessage* message, bool mbox = false)
    {
        // One flag sets both constructor options, so the tests here see either plain RFC 822 or
        // the full mbox form, never a mixture.
        MAPIToMimeConverter converter(mbox, mbox);
        std::ostringstream out;
        const int32_t result = converter.Convert(out, message, nullptr, nullptr);
        return {result, out.str()};
    }

    // A message that does not load gives -1, which differs from the 0 and 2 that the tests expect
    // of the converter. The Ref releases the message once the text has been copied into the
    // result.
    std::pair<int32_t, std::string> ConvertJSON(const std::string& json, bool mbox = false)
    {
        Ref<IMessage> message(Load(json));
        if (!message.get())
            return {-1, {}};
        return Convert(message.get(), mbox);
    }

    TempDir dir;
};

TEST_F(MAPIToMime, RichMailParsesWithoutDefectInTheExpectedParts)
{
    const auto [result, eml] = ConvertJSON(Fixture("rich-mail.json"));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(eml.find("\n\n"), std::string::npos) << "CR LF everywhere";
    // Searching for a doubled LF catches only bare blank lines. This loop goes to each LF in turn
    // and demands a CR in front of it, and it stops at the first miss to avoid a flood of
    // failures.
    for (size_t at = eml.find('\n'); at != std::string::npos; at = eml.find('\n', at + 1))
        ASSERT_EQ(eml[at - 1], '\r') << at;
    const Parsed p = ParseWithPython(dir, eml);
    EXPECT_TRUE(p.defects.empty()) << ::testing::PrintToString(p.defects) << eml;
    EXPECT_EQ(p.Header("subject"), "Quarterly report \u2013 Gr\u00fc\u00dfe");
    // A name followed by a colon and a semicolon is the empty group syntax of RFC 5322. It shows
    // the name without claiming an address, where a bare name could be misread as a mailbox.
    EXPECT_EQ(p.Header("from"), "Ben Okafor:;") << "a name without an address stays a name";
    EXPECT_EQ(p.Header("mime-version"), "1.0");
    // Each nesting level adds two spaces of indent. The inline image sits beside the alternative
    // bodies within multipart/related, while the file and the embedded message hang from the outer
    // multipart/mixed.
    const std::vector<std::string> tree = {"multipart/mixed",  "  multipart/related", "    multipart/alternative",
                                           "      text/plain", "      text/html",      "    image/png",
                                           "  application/pdf", "  message/rfc822",    "    multipart/mixed",
                                           "      multipart/alternative", "        text/plain", "      text/plain"};
    EXPECT_EQ(p.tree, tree) << eml;
    // The parts list holds the leaves in document order: plain text, HTML, image, PDF, then those
    // of the embedded message. The size is asserted first because the lines below index up to 3.
    ASSERT_GE(p.parts.size(), 4u);
    EXPECT_EQ(Normal(p.parts[0].text), "Hello Ann,\n\nGr\u00fc\u00dfe");
    EXPECT_EQ(p.parts[2].sha256, "5be14fdfba0ff61db7ddc7a79783b99e419ab1175078ed45e834b0ee429208f9");
    EXPECT_EQ(p.parts[3].filename, "Quarterly report.pdf");
    EXPECT_EQ(p.parts[3].sha256, "5a838678058f6de375e8635b5f2fea47a4e5f07cb1a882a44b10f39abc6f34ff");
}

// Each message must parse without a defect, and the check sees what it must keep.
TEST_F(MAPIToMime, EdgeMessagesParseWithoutDefectAndKeepTheirText)
{
    // The subject has no blank at which a header could be folded, so a writer that folds only at
    // spaces, or cuts at a fixed length, would be caught.
    const std::string longSubject(700, 'S');
    const std::string longLine(1500, 'x');
    const std::string emoji = "Caf\u00e9 \U0001F600 \u6F22\u5B57";
    // A check gets the raw text as well as the parsed message, because some results, such as a
    // charset label or the absence of a dropped header, are to be seen in what was written rather
    // than in what the parser made of it.
    struct Case {
        const char* name;
        std::string json;
        std::function<void(const Parsed&, const std::string&)> check;
    };
    const std::vector<Case> cases = {
        {"1252 message with an emoji and CJK: the text goes out in UTF-8",
         Message({Prop("0x3FDE0003", "1252"), Text("0x1000001F", emoji + "\r\n")}),
         [&](const Parsed& p, const std::string& eml) {
             // An ASSERT inside a check returns from that lambda only. It keeps the indexing below
             // from running on a missing part, while the loop goes on to the next case.
             ASSERT_EQ(p.parts.size(), 1u);
             EXPECT_EQ(Normal(p.parts[0].text), emoji);
             // Code page 1252 has no emoji and no CJK characters, so keeping the message's own
             // code page would lose them. The stored code page is a preference that gives way to
             // the text.
             EXPECT_NE(eml.find("charset=\"UTF-8\""), std::string::npos);
         }},
        {"1252 message whose text fits its code page keeps it",
         Message({Prop("0x3FDE0003", "1252"), Text("0x1000001F", "Caf\u00e9")}),
         [&](const Parsed& p, const std::string& eml) {
             ASSERT_EQ(p.parts.size(), 1u);
             EXPECT_EQ(Normal(p.parts[0].text), "Caf\u00e9");
             // The accented letter exists in code page 1252, so there is no reason to switch to
             // UTF-8 here.
             EXPECT_EQ(eml.find("charset=\"UTF-8\""), std::string::npos);
         }},
        {"stored lower-case content-type with the old boundary is dropped",
         Message({Text("0x007D001F", "From: a@example.org\r\ncontent-type: multipart/mixed;\r\n boundary=\"old\"\r\n"
                                     "CONTENT-TRANSFER-ENCODING: base64\r\nSubject: kept\r\n"),
                  Text("0x1000001F", "body")}),
         [&](const Parsed& p, const std::string& eml) {
             // The boundary stands on a folded continuation line, so dropping the header means
             // dropping that line too. Left behind, it would attach itself to the header before
             // it, and a second Content-Type would contradict the new structure.
             EXPECT_EQ(eml.find("old"), std::string::npos) << eml;
             EXPECT_EQ(p.Header("subject"), "kept");
             // A search from the end limited to position 0 is a test for a prefix; the boundary
             // parameter that follows is left open. It also shows that even a lone text body gets
             // a multipart/alternative around it.
             EXPECT_EQ(p.Header("content-type").rfind("multipart/alternative", 0), 0u);
             ASSERT_EQ(p.parts.size(), 1u);
             EXPECT_EQ(Normal(p.parts[0].text), "body");
         }},
        {"a stored line that starts with its colon is no header and not the end of the headers",
         Message({Text("0x007D001F", ":rom: a@example.org\r\nSubject: kept\r\n"), Text("0x1000001F", "body")}),
         [&](const Parsed& p, const std::string& eml) {
             EXPECT_EQ(eml.find(":rom:"), std::string::npos) << eml;
             // The subject comes after the malformed line, so finding it proves that reading of
             // the stored block went on beyond that line.
             EXPECT_EQ(p.Header("subject"), "kept");
             ASSERT_EQ(p.parts.size(), 1u);
             EXPECT_EQ(Normal(p.parts[0].text), "body");
         }},
        {"a stored field whose name no reader takes is left out, the rest of the block kept",
         Message({Text("0x007D001F", "From: a@example.org\r\n" + std::string(4224, 'N') + ": v\r\nSubject: kept\r\n"),
                  Text("0x1000001F", "body")}),
         [&](const Parsed& p, const std::string& eml) {
             EXPECT_EQ(eml.find("NNNN"), std::string::npos);
             EXPECT_EQ(p.Header("subject"), "kept");
             // A second reader is asked as well, because parsers differ in the header names they
             // accept and Python's verdict alone would not settle it.
             EXPECT_TRUE(ParseMessage(eml)) << "GMime reads the message";
         }},
        {"a stored From left empty (an unsent message) takes the message's sender",
         Message({Text("0x007D001F", "From: \r\nSubject: kept\r\n"), Text("0x0C1A001F", "Outbox Owner"),
                  Text("0x0C1F001F", "owner@example.net"), Text("0x0C1E001F", "SMTP"), Text("0x1000001F", "body")}),
         [&](const Parsed& p, const std::string& eml) {
             // An empty stored From counts as missing: name, address and address type come from
             // the sender properties 0x0C1A, 0x0C1F and 0x0C1E instead, while the other stored
             // headers stay in force.
             EXPECT_EQ(p.Header("from"), "Outbox Owner <owner@example.net>") << eml;
             EXPECT_EQ(p.Header("subject"), "kept");
         }},
        {"stored headers with non-ASCII text",
         Message({Text("0x007D001F", "From: J\u00e9r\u00f4me <j@example.org>\r\nSubject: Gr\u00fc\u00dfe\r\n"),
                  Text("0x1000001F", "body")}),
         [&](const Parsed& p, const std::string&) {
             // The stored block holds raw non-ASCII characters, which plain RFC 822 headers do not
             // allow. They have to be encoded on the way out for the parser to return the same
             // text without a defect.
             EXPECT_EQ(p.Header("subject"), "Gr\u00fc\u00dfe");
             EXPECT_EQ(p.Header("from"), "J\u00e9r\u00f4me <j@example.org>");
         }},
        {"a subject of 700 characters comes out whole",
         Message({Text("0x0037001F", longSubject)}),
         [&](const Parsed& p, const std::string&) { EXPECT_EQ(p.Header("subject"), longSubject); }},
        {"CR LF in a subject and a name cannot start a header",
         Message({Text("0x0037001F", "Hi\r\nBcc: evil@example.org"), Text("0x0042001F", "Eve\r\nX-Evil: 1"),
                  Text("0x0065001F", "eve@example.org"), Text("0x0064001F", "SMTP")}),
         [&](const Parsed& p, const std::string&) {
             EXPECT_EQ(p.Header("bcc"), "<none>");
             EXPECT_EQ(p.Header("x-evil"), "<none>");
             // The text after the line break must stay part of the subject: the break is
             // neutralised, and the value is not cut off there.
             EXPECT_EQ(p.Header("subject").find("evil@example.org") != std::string::npos, true);
         }},
        {"a line over 998 octets switches the body to quoted-printable",
         Message({Text("0x1000001F", "short\r\n" + longLine + "\r\nend")}),
         [&](const Parsed& p, const std::string& eml) {
             // RFC 5322 limits a line to 998 octets without its CR LF, and this one has 1500.
             // Quoted-printable splits it with soft breaks that vanish on decoding, so the check
             // below still finds one unbroken line.
             EXPECT_NE(eml.find("quoted-printable"), std::string::npos);
             ASSERT_EQ(p.parts.size(), 1u);
             EXPECT_EQ(Normal(p.parts[0].text), "short\n" + longLine + "\nend");
         }},
        {"priority, importance, Reply-To split at both separators, an Exchange sender's SMTP address",
         Message({Prop("0x00260003", "-1"), Prop("0x00170003", "2"), Text("0x0050001F", "One;Two"),
                  Text("0x3FFC001F", "one@example.org,two@example.org"), Text("0x0042001F", "Ex User"),
                  Text("0x0065001F", "/O=ORG/CN=EXUSER"), Text("0x0064001F", "EX"),
                  Text("0x5D02001F", "ex.user@example.org"), Prop("0x00390040", "\"4500-08-31T23:59:00Z\"")}),
         [&](const Parsed& p, const std::string&) {
             // Priority and importance are separate properties and may disagree, as here. The
             // value -1 of 0x0026 yields both Priority and X-Priority, and the value 2 of 0x0017
             // yields Importance.
             EXPECT_EQ(p.Header("priority"), "non-urgent");
             EXPECT_EQ(p.Header("x-priority"), "5 (Low)");
             EXPECT_EQ(p.Header("importance"), "High");
             // Names are separated by semicolons and addresses by commas, and they are matched by
             // position: "One" goes with the first address, "Two" with the second.
             EXPECT_EQ(p.Header("reply-to"), "One <one@example.org>, Two <two@example.org>");
             // For an address of type EX the stored value is a directory path that no mail reader
             // can use, so the SMTP address from 0x5D02 takes its place.
             EXPECT_EQ(p.Header("from"), "Ex User <ex.user@example.org>");
             EXPECT_NE(p.Header("date").find("4500"), std::string::npos) << p.Header("date");
         }},
        {"a From with only an address",
         Message({Text("0x0065001F", "only@example.org"), Text("0x0064001F", "SMTP")},
                 {}, {Recipient(0, 1, "To One", "to1@example.org"), Recipient(1, 2, "Cc One", "cc1@example.org"),
                      Recipient(2, 1, "To Two", "to2@example.org")}),
         [&](const Parsed& p, const std::string&) {
             // Only the address is pinned down; what stands in front of it as a display name is
             // left open.
             EXPECT_NE(p.Header("from").find("<only@example.org>"), std::string::npos) << p.Header("from");
             // Rows 0 and 2 are To recipients with a Cc recipient between them. They are gathered
             // by type and keep their row order within each header.
             EXPECT_EQ(p.Header("to"), "To One <to1@example.org>, To Two <to2@example.org>");
             EXPECT_EQ(p.Header("cc"), "Cc One <cc1@example.org>");
         }},
        {"child and grandchild both multipart/mixed keep their own attachments",
         Message({Text("0x1000001F", "outer")},
                 {EmbeddedAttachment(0, Message({Text("0x1000001F", "child")},
                                                {FileAttachment(0, "child.bin", "CHILD"),
                                                 EmbeddedAttachment(1, Message({Text("0x1000001F", "grandchild")},
                                                                               {FileAttachment(0, "grandchild.bin",
                                                                                               "GRANDCHILD")}))}))}),
         [&](const Parsed& p, const std::string& eml) {
             const std::vector<std::string> tree = {
                 "multipart/mixed", "  multipart/alternative", "    text/plain", "  message/rfc822",
                 "    multipart/mixed", "      multipart/alternative", "        text/plain",
                 "      application/octet-stream", "      message/rfc822", "        multipart/mixed",
                 "          multipart/alternative", "            text/plain", "          application/octet-stream"};
             EXPECT_EQ(p.tree, tree) << eml;
             // The leaves are the outer text, the child's text, child.bin, the grandchild's text
             // and grandchild.bin, in that order. If levels shared a boundary, a parser would
             // close the wrong one and the attachments would move to another message.
             ASSERT_EQ(p.parts.size(), 5u);
             EXPECT_EQ(p.parts[2].filename, "child.bin");
             EXPECT_EQ(p.parts[4].filename, "grandchild.bin");
             EXPECT_EQ(Normal(p.parts[3].text), "grandchild");
         }},
        {"only inline attachments: multipart/related at the top; hidden ones nowhere",
         Message({Prop("0x10130102", Quote(Hex("<p>hi</p>")))},
                 {FileAttachment(0, "a.png", "PNG", {Text("0x3712001F", "a@x")}),
                  FileAttachment(1, "hidden.bin", "HIDDEN", {Prop("0x7FFD0003", "2")})}),
         [&](const Parsed& p, const std::string& eml) {
             // The attachment with 0x7FFD set to 2 must leave no trace, not even its file name, so
             // the raw text is searched and not just the tree.
             EXPECT_EQ(eml.find("hidden"), std::string::npos);
             // With no ordinary attachment left, there is no multipart/mixed around the whole. The
             // content id makes the first file an inline part, and as the message gives no MIME
             // type for it, it goes out as application/octet-stream whatever its extension says.
             const std::vector<std::string> tree = {"multipart/related", "  multipart/alternative", "    text/html",
                                                    "  application/octet-stream"};
             EXPECT_EQ(p.tree, tree) << eml;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [result, eml] = ConvertJSON(c.json);
        // Unlike an ASSERT within a check, this one ends the whole test, so a case that does not
        // convert keeps the later ones from running.
        ASSERT_EQ(result, 0);
        const Parsed p = ParseWithPython(dir, eml);
        EXPECT_TRUE(p.defects.empty()) << ::testing::PrintToString(p.defects) << eml;
        c.check(p, eml);
    }
}

// Exchange's entry ids are 70 bytes; a boundary made of a whole one would pass the 70 characters
// RFC 2046 allows. Two messages of one such store still get boundaries of their own.
TEST_F(MAPIToMime, LongEntryIdsGiveShortBoundariesOfTheirOwn)
{
    // The size is set before any message is loaded, and the check on cb further down confirms that
    // the ids really are 70 bytes long.
    store->SetEntryIdSize(70);
    const std::string json =
        Message({Text("0x1000001F", "outer")},
                {EmbeddedAttachment(0, Message({Text("0x1000001F", "child")},
                                               {FileAttachment(0, "child.bin", "CHILD"),
                                                EmbeddedAttachment(1, Message({Text("0x1000001F", "grandchild")},
                                                                              {FileAttachment(0, "grandchild.bin",
                                                                                              "GRANDCHILD")}))}))});
    std::vector<std::set<std::string>> boundaries;
    for (int k = 0; k < 2; ++k) {
        Ref<IMessage> message(Load(json));
        ASSERT_TRUE(message.get());
        auto id = GetProps(message.get(), TagArray {PR_ENTRYID});
        // MAPI reports a property it cannot deliver by changing the type in the returned tag, so
        // comparing the whole tag shows that a real value came back before its length is read.
        ASSERT_TRUE(id->values && (*id)[0].ulPropTag == PR_ENTRYID);
        EXPECT_EQ((*id)[0].Value.bin.cb, 70u);
        const auto [result, eml] = Convert(message.get());
        ASSERT_EQ(result, 0);
        const Parsed p = ParseWithPython(dir, eml);
        EXPECT_TRUE(p.defects.empty()) << ::testing::PrintToString(p.defects) << eml;
        ASSERT_EQ(p.parts.size(), 5u) << eml;
        EXPECT_EQ(p.parts[4].filename, "grandchild.bin");
        std::set<std::string> found;
        // The expression needs a name and a lifetime longer than the loop, because the iterator
        // keeps a pointer to it.
        const std::regex boundary("boundary=\"([^\"]*)\"");
        for (std::sregex_iterator it(eml.begin(), eml.end(), boundary), end; it != end; ++it) {
            EXPECT_LE((*it)[1].length(), 70) << (*it)[1];
            found.insert((*it)[1]);
        }
        // Three nested messages each have a multipart/mixed and a multipart/alternative, which
        // makes six. The set drops duplicates, so the count also proves that no two containers of
        // one message share a boundary.
        EXPECT_EQ(found.size(), 6u) << eml;
        boundaries.push_back(found);
    }
    // A boundary made only from bytes that both ids have in common would turn up in both messages
    // and fail here.
    for (const auto& b : boundaries[0])
        EXPECT_EQ(boundaries[1].count(b), 0u) << b;
}

TEST_F(MAPIToMime, MboxFormQuotesFromLinesAndEndsLinesInLF)
{
    const auto [result, text] =
        ConvertJSON(Message({Text("0x1000001F", "From here\r\n>From there\r\nok"), Prop("0x0E060040", "\"2024-03-01T09:15:30Z\"")}),
                    true);
    ASSERT_EQ(result, 0);
    // The mbox separator must be the very first thing in the output; its date comes from the
    // delivery time 0x0E06, and 1 March 2024 was a Friday.
    EXPECT_EQ(text.rfind("From - Fri Mar 01", 0), 0u) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Lines that already begin with ">From" get another ">" as well. Otherwise a reader that
    // strips one mark could not tell "From here" from an original ">From there".
    EXPECT_NE(text.find("\n>From here\n>>From there\nok\n"), std::string::npos) << text;
}

// A part present in the source that cannot be read fails the whole message, with nothing written.
TEST_F(MAPIToMime, UnreadablePartsFailTheMessageWhole)
{
    const std::string json = Message({Text("0x1000001F", "text")}, {FileAttachment(0, "a.bin", "DATA")});
    // Each case sets one fault, so a failure points to a single kind of read.
    struct Case {
        const char* name;
        std::function<void(mapisim::Faults&)> set;
    };
    const std::vector<Case> cases = {
        {"attachment data", [](mapisim::Faults& f) { f.openProperty = {PR_ATTACH_DATA_BIN, MAPI_E_NO_ACCESS}; }},
        {"text body", [](mapisim::Faults& f) { f.openProperty = {PR_BODY_W, MAPI_E_NO_ACCESS}; }},
        {"properties", [](mapisim::Faults& f) { f.getPropsNullArray = MAPI_E_NO_ACCESS; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IMessage> message(Load(json));
        ASSERT_TRUE(message.get());
        // The fault is set only after the message is loaded, so that it strikes the converter and
        // not the building of the message.
        c.set(provider.faults());
        const auto [result, eml] = Convert(message.get());
        // Cleared before anything is checked, so that the fault cannot reach the next round's
        // Load.
        provider.faults() = {};
        EXPECT_EQ(result, 2);
        // Empty output means that nothing goes to the stream until the whole message has been
        // read, so a caller never holds a truncated mail.
        EXPECT_TRUE(eml.empty());
    }
    // An embedded message that cannot be opened fails its parent too.
    Ref<IMessage> message(Load(Message({Text("0x1000001F", "outer")},
                                       {EmbeddedAttachment(0, Message({Text("0x1000001F", "inner")}))})));
    ASSERT_TRUE(message.get());
    provider.faults().openProperty = {PR_ATTACH_DATA_OBJ, MAPI_E_NO_ACCESS};
    EXPECT_EQ(Convert(message.get()).first, 2);
    provider.faults() = {};
    // The same message converts once the fault is gone. That shows the fault was the cause of the
    // failure, and that a failed attempt leaves the message usable.
    EXPECT_EQ(Convert(message.get()).first, 0);
}

// Builds `levels` messages each embedded in the one above, inside `message`.
void Embed(IMessage* message, int levels)
{
    if (levels == 0)
        return;
    Ref<IAttach> attachment;
    ULONG number = 0;
    ASSERT_EQ(message->CreateAttach(nullptr, 0, &number, attachment.out()), S_OK);
    ASSERT_EQ(SetProps(attachment.get(), {Long(PR_ATTACH_METHOD, 5)}), S_OK);
    Ref<IMessage> inner;
    // MAPI_CREATE makes the embedded message, as the new attachment does not have one yet.
    ASSERT_EQ(attachment->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY,
                                       reinterpret_cast<IUnknown**>(inner.out())),
              S_OK);
    ASSERT_EQ(SetProps(inner.get(), {Unicode(PR_SUBJECT_W, u"level")}), S_OK);
    Embed(inner.get(), levels - 1);
    // Saving runs from the inside out: the inner message, then its attachment, then the message
    // that holds them. In MAPI an embedded message lasts only once its attachment and the parent
    // are saved too, so the outermost save is left to the caller.
    ASSERT_EQ(inner->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    ASSERT_EQ(attachment->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
}

TEST_F(MAPIToMime, EmbeddedMessagesAreFollowedThirtyTwoDeep)
{
    // The outermost message does not count as a level: 32 embedded below it still convert, and one
    // more makes the whole message fail with 2 instead of being cut off at the limit.
    for (const auto& [levels, expected] : {std::pair {32, 0}, std::pair {33, 2}}) {
        SCOPED_TRACE(levels);
        Ref<IMessage> message(NewMessage());
        Embed(message.get(), levels);
        ASSERT_EQ(message->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
        const auto [result, eml] = Convert(message.get());
        EXPECT_EQ(result, expected);
        if (expected == 0) {
            const Parsed p = ParseWithPython(dir, eml);
            EXPECT_TRUE(p.defects.empty()) << ::testing::PrintToString(p.defects);
            // One message/rfc822 entry for each embedded message proves that none was silently
            // left out.
            EXPECT_EQ(std::count_if(p.tree.begin(), p.tree.end(),
                                    [](const std::string& t) { return t.find("message/rfc822") != std::string::npos; }),
                      32);
        }
    }
}

// The same builder messages reach RFC 822 on two roads, straight from the PST file and through
// Outlook (migrated into MAPI first): a reader finds the same subject, addresses, decoded bodies
// and attachments either way.
TEST_F(MAPIToMime, PSTThroughMAPIAgreesWithPSTStraightToMIME)
{
    using namespace VelmoorTest::PstBuilder;
    // The generated messages give variety, and the two added by hand cover what is easily lost on
    // the way: characters outside code page 1252, and a message with both a plain and an HTML
    // body.
    std::vector<MessageSpec> specs = GenerateFolders(1, 18, 7, 6)[0].messages;
    MessageSpec accents;
    // The last character lies outside the Basic Multilingual Plane and takes two UTF-16 units, so
    // a conversion that handles single units would break it.
    accents.subject = "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC \xF0\x9F\x98\x80";
    accents.body = "Prix : 12 \xE2\x82\xAC \xF0\x9F\x98\x80\r\nFrom the kitchen\r\n";
    accents.senderName = "J\xC3\xA9r\xC3\xB4me";
    accents.senderAddress = "jerome@example.org";
    accents.recipients = {{"\xC3\x85sa", "asa@example.org", 1}, {"Bj\xC3\xB6rn", "bjorn@example.org", 2}};
    AttachmentSpec named;
    named.filename = "r\xC3\xA9sum\xC3\xA9.pdf";
    named.payload = VelmoorTest::PstBuilder::Bytes(4000, 0x25);
    // The long file name is given outright as a Unicode property in UTF-16LE, so its accents do
    // not depend on a code page.
    named.extraProps = {PropValue {0x3707, 0x001F, Utf16Le(u"r\u00e9sum\u00e9.pdf")}};
    accents.attachments = {named};
    specs.push_back(accents);
    MessageSpec both;
    both.subject = "Both bodies";
    both.body = "Plain form\r\n";
    both.senderName = "Html Sender";
    both.senderAddress = "html@example.org";
    both.recipients = {{"Reader", "reader@example.org", 1}};
    const std::string html = "<html><body><p>HTML \xE2\x82\xAC form</p></body></html>";
    // The HTML is stored as raw bytes, and code page 65001 says that they are UTF-8. Without it,
    // the euro sign's three bytes could be read as three separate characters.
    both.extraProps = {BinaryProp(0x1013, VelmoorTest::PstBuilder::Bytes(html.begin(), html.end())),
                       VelmoorTest::PstBuilder::LongProp(0x3FDE, 65001)};
    specs.push_back(both);

    StoreOptions options;
    options.ndb.variant = Variant::Unicode;
    ConverterTestStore pst(specs, options);
    size_t number = 0;
    for (const auto& message : pst.messages) {
        SCOPED_TRACE(++number);
        PSTMessageToMIMEConverter straight(false, false, true, 1252);
        // The straight conversion serves as the reference, and the road through MAPI is measured
        // against it.
        std::ostringstream direct;
        ASSERT_EQ(straight.Convert(direct, message, nullptr, nullptr), 0);

        Ref<IMessage> target(NewMessage());
        ASSERT_EQ(MigratePSTMessageToMAPI(*message, *pst.file, target.get()), 0);
        const auto [result, viaMAPI] = Convert(target.get());
        ASSERT_EQ(result, 0);

        const Parsed a = ParseWithPython(dir, direct.str());
        const Parsed b = ParseWithPython(dir, viaMAPI);
        EXPECT_TRUE(b.defects.empty()) << ::testing::PrintToString(b.defects) << viaMAPI;
        for (const char* header : {"subject", "from", "to", "cc"})
            EXPECT_EQ(b.Header(header), a.Header(header)) << header << "\n" << viaMAPI;
        // Unnamed parts are compared by type and normalised text, so line ends may differ; named
        // ones by file name and digest, so their bytes may not. The containers are not compared,
        // which leaves each road free to nest the parts in its own way.
        auto leaves = [](const Parsed& p) {
            std::vector<std::string> out;
            for (const auto& part : p.parts)
                out.push_back(part.filename.empty() ? part.type + ":" + Normal(part.text)
                                                    : part.filename + ":" + part.sha256);
            return out;
        };
        // Two empty lists, or two missing subjects, would also be equal. These two checks make
        // sure that there is something to compare.
        EXPECT_FALSE(leaves(a).empty());
        EXPECT_NE(a.Header("subject"), "<none>");
        EXPECT_EQ(leaves(b), leaves(a)) << direct.str() << "\n-----\n" << viaMAPI;
    }
}

TEST_F(MAPIToMime, NullMessageAnswersTwo)
{
    MAPIToMimeConverter converter(false, false);
    std::ostringstream out;
    // A null message gets the same answer as an unreadable one and must not be dereferenced.
    EXPECT_EQ(converter.Convert(out, nullptr, nullptr, nullptr), 2);
    EXPECT_TRUE(out.str().empty());
}

}  // namespace mapisimtest::mimetest
