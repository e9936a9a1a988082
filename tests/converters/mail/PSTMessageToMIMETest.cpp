// PST messages written as RFC 822 and read back by Python's email package: header lines built from
// properties or taken from the stored block, bodies decoded by their stored type, the nesting of
// bodies, inline and file attachments and embedded messages, and messages that must fail whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

#include <openssl/evp.h>
#include <sstream>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "assets/mime/CompressedRTF.h"
#include "converters/ConvertersRegistration.h"
#include "converters/mail/PSTMessageConversion.h"
#include "converters/mail/PSTMessageToMIMEConverter.h"
#include "core/text/StringConversions.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTConverterSeams.h"
#include "streams/ContainerData.h"
#include "tests/assets/mime/MimeTestHelpers.h"
#include "tests/converters/ConverterTestStore.h"
#include "tests/support/LogCapture.h"
#include "tests/converters/mail/ParsedEmail.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;

namespace {

// 2021-03-04 05:06:07 UTC as a FILETIME.
constexpr uint64_t kFiletime = (1614834367ull + 11644473600ull) * 10000000ull;

// Builds a Unicode string property: type 0x001F with the text as UTF-16LE bytes. An id given here
// turns up on reading with its type in the low half, so id 0x0037 is read back as 0x0037001F.
PropValue Str(uint16_t id, const std::u16string& text)
{
    return PropValue{id, 0x001F, Utf16Le(text)};
}

// Takes a signed value so that a test can write a negative one as it is meant: -1 is stored as the
// 32-bit pattern 0xFFFFFFFF.
PropValue Long(uint16_t id, int32_t value)
{
    return LongProp(id, uint32_t(value));
}


// Converts one message to the mail-file form and returns the text. Without a result pointer the
// caller expects success, and any code but 0 fails the test, though the text is still returned for
// the messages of later checks. A caller that expects a failure passes the pointer and judges the
// code itself.
std::string ConvertEML(const std::shared_ptr<pstsdk::message>& message, int32_t* result = nullptr)
{
    // These flags choose the form with CR LF line ends and no separator line. The mbox checks
    // further down build the converter with the first two set to true.
    PSTMessageToMIMEConverter converter(false, false, true, 1252);
    std::ostringstream out;
    const int32_t r = converter.Convert(out, message, nullptr, nullptr);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 0);
    return out.str();
}

// The common starting message. Its subject is also the key by which BySubject finds it, so
// subjects within one store must differ, and the body repeats the subject so that a test can tell
// whose text it got. Recipient type 1 ends up in To and type 2 in Cc.
MessageSpec Plain(const std::string& subject)
{
    MessageSpec m;
    m.subject = subject;
    m.body = "Body of " + subject + "\r\n";
    m.senderName = "Alice Sender";
    m.senderAddress = "alice@example.com";
    m.deliveryTime = kFiletime;
    m.recipients = {{"Bob", "bob@example.org", 1}, {"Carol", "carol@example.org", 2}};
    return m;
}

// Finds a built message by its subject, compared as UTF-8, and returns the first match. A wrong
// subject throws, so a slip in a test is reported under its name and never reaches the converter
// as a null message.
std::shared_ptr<pstsdk::message> BySubject(ConverterTestStore& store, const std::string& subject)
{
    for (auto& m : store.messages)
        if (DraveneStringUtilities::WideToUTF8(m->get_property_bag().read_string_prop(0x0037001F)) == subject)
            return m;
    throw std::runtime_error("no message " + subject);
}

}  // namespace

// Every case goes into a single store first and is converted afterwards, so each message is read
// back from PST properties and not from its spec.
TEST(PSTMessageToMIME, HeaderTable)
{
    std::vector<MessageSpec> specs;
    {
        // An Exchange sender with its SMTP address stored beside it.
        MessageSpec m = Plain("ex sender");
        // Address type EX marks 0x0065 as a directory name, which is no use as a mail address. The
        // From line has to take the SMTP address from 0x5D02 instead.
        m.extraProps = {Str(0x0064, u"EX"), Str(0x0065, u"/O=ORG/CN=ALICE"), Str(0x5D02, u"alice@smtp.example.com")};
        specs.push_back(m);
    }
    {
        MessageSpec m = Plain("address only");
        m.senderName = "";
        specs.push_back(m);
    }
    {
        MessageSpec m = Plain("injection");
        m.subject = "injection";
        // This property takes the place of the subject that the spec sets, which is why the
        // message is looked up further down by the whole text with its line breaks.
        m.extraProps = {Str(0x0037, u"Hello\r\nBcc: victim@example.com\r\n\r\nInjected body")};
        specs.push_back(m);
    }
    {
        MessageSpec m = Plain("reply to");
        // Names and addresses are two separate lists divided by semicolons and are paired by
        // position: the first name goes with the first address. Priority -1 is the lowest and
        // importance 2 the highest, set against each other on purpose to show which property feeds
        // which header.
        m.extraProps = {Str(0x0050, u"First; Second"), Str(0x3FFC, u"first@example.com; second@example.com"),
                        Long(0x0026, -1), Long(0x0017, 2)};
        specs.push_back(m);
    }
    {
        MessageSpec m = Plain("stored");
        // The block carries a folded Content-Type and a MIME-Version of its own, which must both
        // give way to those of the written message, and text after the blank line that looks like
        // a header but is not one.
        m.extraProps = {Str(0x007D, u"Received: from a by b\r\nFrom: Stored <stored@example.com>\r\nX-Custom: 1\r\n"
                                    u"Content-Type: text/plain;\r\n charset=us-ascii\r\nMIME-Version: 2.0\r\n\r\n"
                                    u"Body: not a header\r\nFrom the body\r\n")};
        specs.push_back(m);
    }
    {
        // Stored headers holding 8-bit text: names in mailbox lists, a folded subject, an X- field;
        // and a continuation line with no field above it, which continues nothing.
        MessageSpec m = Plain("stored 8-bit");
        m.extraProps = {Str(0x007D, u" stray continuation\r\nReceived: from a by b\r\nFrom: Jos\u00e9 <jose@example.com>\r\n"
                                    u"To: \u00c5sa <asa@example.org>, \"Bj\u00f6rn B\" <bjorn@example.org>\r\n"
                                    u"Subject: Caf\u00e9 cr\u00e8me\r\n br\u00fbl\u00e9e with a tail of words long "
                                    u"enough to need folding again\r\nX-Mailer: M\u00fctt\r\n"
                                    u"Date: Thu, 04 Mar 2021 05:06:07 +0000\r\n\r\n")};
        specs.push_back(m);
    }
    {
        // A field name of 4 KiB and more: no reader takes it as a header.
        MessageSpec m = Plain("stored long name");
        // The long field has a continuation line and is followed by a good field, so the test
        // shows where the dropped stretch begins and ends. The name is 4096 + 128 = 4224
        // characters long, the count that the log lines report.
        m.extraProps = {Str(0x007D, u"Received: from a by b\r\nFrom: Stored <stored@example.com>\r\n" +
                                        std::u16string(4224, u'N') + u": v\r\n continued\r\nX-After: 1\r\n\r\n")};
        specs.push_back(m);
    }
    ConverterTestStore store(specs);
    TempDir dir;

    {
        // The capture has to exist before the conversion, since the warning is logged while the
        // headers are being written.
        VelmoorTest::LogCapture log(500);
        const std::string eml = ConvertEML(BySubject(store, "stored long name"));
        EXPECT_EQ(eml.find("NNNN"), std::string::npos);
        // The continuation must go together with its field. Left behind, it would be read as more
        // of the line before it and would spoil the From value compared below.
        EXPECT_EQ(eml.find("continued"), std::string::npos);
        EXPECT_TRUE(ParseMessage(eml)) << "GMime reads the message";
        const auto p = ParseWithPython(dir, eml);
        EXPECT_EQ(p.Header("x-after"), "1");
        EXPECT_EQ(p.Header("from"), "Stored <stored@example.com>");
        EXPECT_NE(log.Text().find("a stored header field with a name of 4224 bytes was left out"), std::string::npos);
        // The log of the run that converts (the export's own) names the field as well.
        struct RunLog : DraveneCommon::ILogger {
            // Keeps only the text of each line. The other members answer with nothing, as this
            // test needs no log file behind the logger.
            void Log(const std::u16string& message, bool, bool) override { lines.push_back(message); }
            std::shared_ptr<DVDataReadWrite> GetDataStream() override { return nullptr; }
            std::u16string GetLogPath() override { return {}; }
            std::u16string ReadTail(uint64_t) override { return {}; }
            std::vector<std::u16string> lines;
        };
        auto runLog = std::make_shared<RunLog>();
        std::ostringstream out;
        // The free function takes the run's logger as its last argument. It must give the same
        // bytes as the converter object, so the logger changes nothing in the output.
        EXPECT_EQ(ConvertPSTMessageToMIME(out, *BySubject(store, "stored long name"), true, {}, false, runLog), 0);
        EXPECT_EQ(out.str(), eml);
        // Comparing the whole list also shows that the field is reported once and that nothing
        // else is logged for this message.
        EXPECT_EQ(runLog->lines, std::vector<std::u16string>{u"[Info] A header field of the message with a name of 4224 "
                                                             u"bytes was left out: no mail reader takes a field name that long"});
    }
    {
        const std::string eml = ConvertEML(BySubject(store, "stored 8-bit"));
        const auto p = ParseWithPython(dir, eml);
        // Header fields may hold only ASCII, so the 8-bit names have to be written as encoded
        // words. Python decodes them again, and the values below are compared in their decoded
        // form.
        EXPECT_TRUE(p.defects.empty()) << eml;
        EXPECT_EQ(p.Header("from"), "Jos\xC3\xA9 <jose@example.com>");
        EXPECT_EQ(p.Header("to"), "\xC3\x85sa <asa@example.org>, Bj\xC3\xB6rn B <bjorn@example.org>");
        // The fold in the stored subject comes back as a single space between the two words. The
        // last letter of the third word is written as \x65 because a plain e straight after \xA9
        // would be read as one more hex digit of that escape.
        EXPECT_EQ(p.Header("subject"),
                  "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65 with a tail of words long enough to need folding again");
        EXPECT_EQ(p.Header("x-mailer"), "M\xC3\xBCtt");
        EXPECT_EQ(p.Header("received"), "from a by b");
        EXPECT_EQ(eml.find("stray"), std::string::npos);
        const std::string block = eml.substr(0, eml.find("\r\n\r\n"));
        // Folded between words: a word of at most 75 characters after the blank of a continuation,
        // or after the field name on the first line.
        for (size_t at = 0, next; at < block.size(); at = next + 2) {
            // The block was cut off before its last CR LF, so the search for the final line finds
            // nothing and the block's size stands in. The allowance is 76 for a continuation, its
            // blank and 75 characters. A first line gets its field name and colon on top: for
            // "Subject:" that is 8 + 76 = 84.
            next = std::min(block.find("\r\n", at), block.size());
            const std::string line = block.substr(at, next - at);
            EXPECT_LE(line.size(), (line[0] == ' ' ? 0 : line.find(':') + 1) + 76) << line;
        }
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // would pass the comparison.
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](char c) { return (unsigned char)c < 0x80; })) << block;
    }
    {
        const auto p = ParseWithPython(dir, ConvertEML(BySubject(store, "ex sender")));
        EXPECT_TRUE(p.defects.empty());
        EXPECT_EQ(p.Header("from"), "Alice Sender <alice@smtp.example.com>");
        EXPECT_EQ(p.Header("to"), "Bob <bob@example.org>");
        EXPECT_EQ(p.Header("cc"), "Carol <carol@example.org>");
        // Sixteen characters cover the weekday and the date, "Thu, 04 Mar 2021", and leave the
        // time and zone out of the comparison.
        EXPECT_EQ(p.Header("date").substr(0, 16), "Thu, 04 Mar 2021");
    }
    {
        const std::string eml = ConvertEML(BySubject(store, "address only"));
        const auto p = ParseWithPython(dir, eml);
        EXPECT_TRUE(p.defects.empty());
        EXPECT_NE(p.Header("from").find("alice@example.com"), std::string::npos) << eml;
    }
    {
        const std::string eml = ConvertEML(store.messages.size() ? BySubject(store, "Hello\r\nBcc: victim@example.com\r\n\r\nInjected body") : nullptr);
        const auto p = ParseWithPython(dir, eml);
        EXPECT_TRUE(p.defects.empty());
        // The line breaks in the subject must not end the header. If they did, Bcc would become a
        // field of its own and the rest would land in front of the body, so the absent field, the
        // single part and its text are checked together.
        EXPECT_EQ(p.headers.count("bcc"), 0u) << eml;
        EXPECT_NE(p.Header("subject").find("Hello"), std::string::npos);
        ASSERT_EQ(p.parts.size(), 1u);
        EXPECT_EQ(Normal(p.parts[0].text), "Body of injection");
    }
    {
        const std::string eml = ConvertEML(BySubject(store, "reply to"));
        const auto p = ParseWithPython(dir, eml);
        EXPECT_TRUE(p.defects.empty());
        EXPECT_EQ(p.Header("reply-to"), "First <first@example.com>, Second <second@example.com>");
        // Looked up in the raw text because order and spelling count. X-Priority follows the
        // priority property, not the importance: a value of 5 stands beside an importance of High.
        EXPECT_NE(eml.find("Priority: non-urgent\r\nX-Priority: 5 (Low)\r\nImportance: High\r\n"), std::string::npos);
    }
    {
        const std::string eml = ConvertEML(BySubject(store, "stored"));
        const auto p = ParseWithPython(dir, eml);
        EXPECT_TRUE(p.defects.empty());
        EXPECT_EQ(p.Header("from"), "Stored <stored@example.com>");
        EXPECT_EQ(p.Header("x-custom"), "1");
        // The stored 2.0 does not survive. The converter writes the MIME structure itself, so it
        // must also be the one to declare the version.
        EXPECT_EQ(p.Header("mime-version"), "1.0");
        // Without a stored Date the built one stands in; the body after the blank line is no header.
        EXPECT_EQ(p.Header("date").substr(0, 16), "Thu, 04 Mar 2021");
        EXPECT_EQ(p.headers.count("body"), 0u);
        // The stored Content-Type described the body as it was sent, while the body written here
        // is UTF-8. The search also catches the folded second line of that field being left
        // behind.
        EXPECT_EQ(eml.find("us-ascii"), std::string::npos);
    }
}

// An unsent (Outbox) item keeps the header block its client made before sending, with an empty
// From field: the sender the item names stands in for it, whichever of its properties name it.
TEST(PSTMessageToMIME, AnEmptyStoredFromTakesTheItemsSender)
{
    const std::u16string stored = u"Date: Thu, 04 Mar 2021 05:06:07 +0000\r\nFrom: \r\nX-Unsent: 1\r\n"
                                  u"To: Bob <bob@example.org>\r\nSubject: draft\r\n\r\n";
    // One stored or missing header block with the From value that the written message must show.
    // The subject names the case in failure messages and finds the message in the store.
    struct Case {
        std::string subject;
        std::vector<PropValue> props;
        std::string from;
    };
    // Empty strings for 0x0042 and 0x0065 count as no name and no address, so the sender pair
    // 0x0C1A and 0x0C1F is used. In the first case nothing is blanked and the sender set by Plain
    // is expected.
    const std::vector<Case> cases = {
        {"both", {Str(0x007D, stored)}, "Alice Sender <alice@example.com>"},
        // Only the sender (0x0C1A, 0x0C1F): no one it was sent for.
        {"sender only",
         {Str(0x007D, stored), Str(0x0042, u""), Str(0x0065, u""), Str(0x0C1A, u"Outbox Owner"),
          Str(0x0C1F, u"owner@example.net")},
         "Outbox Owner <owner@example.net>"},
        // A folded From whose lines are all blank is as empty.
        {"folded", {Str(0x007D, u"Date: Thu, 04 Mar 2021 05:06:07 +0000\r\nFrom:  \r\n \t\r\nX-Unsent: 1\r\n\r\n")},
         "Alice Sender <alice@example.com>"},
        // A stored sender stays as it was stored.
        {"stored sender", {Str(0x007D, u"Date: Thu, 04 Mar 2021 05:06:07 +0000\r\nFrom: Kept <kept@example.com>\r\n\r\n")},
         "Kept <kept@example.com>"},
        // No stored block at all: the synthesized one names the sender alone as well.
        {"no block", {Str(0x0042, u""), Str(0x0065, u""), Str(0x0C1A, u"Outbox Owner"), Str(0x0C1F, u"owner@example.net")},
         "Outbox Owner <owner@example.net>"},
    };
    std::vector<MessageSpec> specs;
    for (const auto& c : cases) {
        MessageSpec m = Plain(c.subject);
        m.extraProps = c.props;
        specs.push_back(m);
    }
    ConverterTestStore store(specs);
    TempDir dir;
    for (const auto& c : cases) {
        const std::string eml = ConvertEML(BySubject(store, c.subject));
        const auto p = ParseWithPython(dir, eml);
        EXPECT_TRUE(p.defects.empty()) << c.subject << "\n" << eml;
        EXPECT_EQ(p.headers.count("from"), 1u) << c.subject << "\n" << eml;
        EXPECT_EQ(p.Header("from"), c.from) << c.subject << "\n" << eml;
        EXPECT_EQ(p.headers.count("sender"), 0u) << c.subject << "\n" << eml;
        // The stored blocks carry the same moment as the delivery time, so one check serves both
        // the cases that keep a stored Date and the one that has to build it.
        EXPECT_EQ(p.Header("date").substr(0, 16), "Thu, 04 Mar 2021") << c.subject;
        // X-Unsent exists only in these three stored blocks. Finding it shows that the block was
        // kept and its From filled in, where building new headers would have lost it.
        if (c.subject == "both" || c.subject == "sender only" || c.subject == "folded") {
            EXPECT_EQ(p.Header("x-unsent"), "1") << c.subject << ": the stored block is kept";
        }
    }
}

TEST(PSTMessageToMIME, BodiesAreDecodedByTheirStoredType)
{
    // The emoji takes two UTF-16 units, here at positions 255 and 256. Code that converts in
    // chunks of 256 units would cut between the halves and produce two broken characters.
    std::u16string edge(255, u'a');
    edge += u"\U0001F600 after the edge";
    std::vector<MessageSpec> specs;
    {
        MessageSpec m = Plain("string8 in unicode");
        // Type 0x001E holds bytes in a code page, even though the store around it is Unicode.
        // Property 0x3FFD names page 1252, in which E9 is é and E8 is è.
        m.extraProps = {PropValue{0x1000, 0x001E, Raw("caf\xE9 cr\xE8me")}, Long(0x3FFD, 1252)};
        specs.push_back(m);
    }
    {
        MessageSpec m = Plain("euros");
        // No code page is named in this case. Byte 0x80 is the euro sign in Windows-1252, the page
        // handed to the converter. Each byte grows to three in UTF-8, 1500 to 4500, and further in
        // quoted-printable, so an output buffer sized by the input would not do.
        m.extraProps = {PropValue{0x1000, 0x001E, Raw(std::string(1500, '\x80'))}};
        specs.push_back(m);
    }
    {
        MessageSpec m = Plain("surrogate");
        m.extraProps = {Str(0x1000, edge)};
        specs.push_back(m);
    }
    ConverterTestStore store(specs);
    TempDir dir;
    std::string euros;
    for (int i = 0; i < 1500; ++i)
        euros += "\xE2\x82\xAC";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"string8 in unicode", "caf\xC3\xA9 cr\xC3\xA8me"},
        {"euros", euros},
        {"surrogate", DraveneStringUtilities::WideToUTF8(edge)},
    };
    for (const auto& [subject, text] : cases) {
        const std::string eml = ConvertEML(BySubject(store, subject));
        const auto p = ParseWithPython(dir, eml);
        EXPECT_TRUE(p.defects.empty()) << subject;
        ASSERT_EQ(p.parts.size(), 1u) << subject;
        EXPECT_EQ(p.parts[0].type, "text/plain");
        EXPECT_EQ(Normal(p.parts[0].text), text) << subject;
        // Starts behind the blank line that ends the headers. 76 characters is the limit of a
        // quoted-printable line, which long runs of escaped bytes such as the euros reach only if
        // soft breaks are put in.
        for (size_t at = eml.find("\r\n\r\n") + 4, next; at < eml.size(); at = next + 2) {
            next = eml.find("\r\n", at);
            if (next == std::string::npos)
                break;
            EXPECT_LE(next - at, 76u) << subject;
        }
        EXPECT_EQ(eml.find('\n') == std::string::npos || eml[eml.find('\n') - 1] == '\r', true);
    }
}

namespace {

// Gives the digest as lower-case hex, high half of each byte first, so 0x4F becomes "4f". That is
// the form compared with the sums the Python side reports for decoded attachments.
std::string Sha256(const Bytes& bytes)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

// Makes attachment data that can be rebuilt from its length and seed, so a test can compute the
// expected digest without keeping the bytes. With seed 7 it starts 7, 38, 69. As 31 is odd, 256
// bytes in a row hold every byte value once, including NUL, CR and LF, which a transfer encoding
// must carry unharmed.
Bytes Payload(size_t length, uint8_t seed)
{
    Bytes b(length);
    for (size_t i = 0; i < length; ++i)
        b[i] = uint8_t(i * 31 + seed);
    return b;
}

}  // namespace

TEST(PSTMessageToMIME, NestedStructureParsesWithoutDefects)
{
    // A message with both bodies, an inline picture, a file with a non-ASCII name, a hidden
    // attachment and an embedded message that has an attachment of its own, and a "From " line.
    auto inner = std::make_shared<MessageSpec>(Plain("inner"));
    // Replaces the body from Plain with one that has a line starting with "From ", so that quoting
    // is also tested inside an embedded message.
    inner->body = "Inner body\r\nFrom the inner message\r\n";
    // The fields are name, data, attach method, embedded message and extra properties. Method 1
    // keeps the data in the attachment itself, and method 5, used below, holds a message.
    inner->attachments = {{"inner.bin", Payload(300, 7), 1, nullptr, {}}};
    MessageSpec outer = Plain("outer");
    outer.body = "Plain text\r\nFrom here on\r\n";
    // HTML is stored as raw bytes, and 0x3FDE says how to read them: 65001 is UTF-8, so the three
    // bytes E2 82 AC are one euro sign.
    outer.extraProps = {BinaryProp(0x1013, Raw("<html><body><p>HTML \xE2\x82\xAC</p><img src=\"cid:pic@x\"></body></html>")),
                        Long(0x3FDE, 65001)};
    // The picture's content id equals the cid in the HTML, which is what draws it into
    // multipart/related. The PDF has no MIME type property and so comes out as
    // application/octet-stream. The hidden file must leave no trace.
    outer.attachments = {
        {"picture.png", Payload(5000, 1), 1, nullptr, {Str(0x3712, u"pic@x"), Str(0x370E, u"image/png")}},
        {"r\u00e9sum\u00e9.pdf", Payload(70000, 2), 1, nullptr, {Str(0x3707, u"r\u00e9sum\u00e9.pdf")}},
        {"hidden.bin", Payload(10, 3), 1, nullptr, {Long(0x7FFD, 2)}},
        {"inner.msg", {}, 5, inner, {}},
    };
    ConverterTestStore store({outer});
    TempDir dir;
    const std::string eml = ConvertEML(store.messages[0]);
    const auto p = ParseWithPython(dir, eml);
    EXPECT_TRUE(p.defects.empty()) << eml.substr(0, 3000);
    // Two blanks stand for one level of nesting. The related group wraps both bodies and the
    // picture, while the file and the embedded message sit beside it in the outer mixed part.
    const std::vector<std::string> tree = {
        "multipart/mixed",       "  multipart/related", "    multipart/alternative", "      text/plain",
        "      text/html",       "    image/png",       "  application/octet-stream", "  message/rfc822",
        "    multipart/mixed",   "      text/plain",    "      application/octet-stream",
    };
    EXPECT_EQ(p.tree, tree) << eml.substr(0, 3000);
    // The parts list holds the leaves in the order of the tree: eleven lines less the four
    // multipart containers and the message/rfc822 one leaves six. It is an ASSERT because the
    // lines below index into the list.
    ASSERT_EQ(p.parts.size(), 6u);
    EXPECT_EQ(Normal(p.parts[0].text), "Plain text\nFrom here on");
    EXPECT_EQ(Normal(p.parts[1].text), "<html><body><p>HTML \xE2\x82\xAC</p><img src=\"cid:pic@x\"></body></html>");
    EXPECT_EQ(p.parts[2].disposition, "inline");
    EXPECT_EQ(p.parts[2].sha256, Sha256(Payload(5000, 1)));
    EXPECT_EQ(p.parts[3].filename, "r\xC3\xA9sum\xC3\xA9.pdf");
    EXPECT_EQ(p.parts[3].sha256, Sha256(Payload(70000, 2)));
    EXPECT_EQ(Normal(p.parts[4].text), "Inner body\nFrom the inner message");
    EXPECT_EQ(p.parts[5].filename, "inner.bin");
    EXPECT_EQ(p.parts[5].sha256, Sha256(Payload(300, 7)));
    EXPECT_EQ(eml.find("hidden.bin"), std::string::npos);
    // CR LF everywhere.
    for (size_t at = eml.find('\n'); at != std::string::npos; at = eml.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && eml[at - 1] == '\r') << at;

    // The mbox form: the separator line, LF line ends and quoted "From " lines in the bodies.
    PSTMessageToMIMEConverter mbox(true, true, true, 1252);
    std::ostringstream out;
    EXPECT_EQ(mbox.Convert(out, store.messages[0], nullptr, nullptr), 0);
    const std::string entry = out.str();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(entry.rfind("From - Thu Mar 04 ", 0), 0u) << entry.substr(0, 200);
    EXPECT_EQ(entry.find('\r'), std::string::npos);
    EXPECT_NE(entry.find("\n>From here on"), std::string::npos);
    EXPECT_NE(entry.find("\n>From the inner message"), std::string::npos);
    // A reader of mbox files takes an unquoted line beginning with "From " as the start of the
    // next message, so one left as it was would split this entry in two.
    EXPECT_EQ(entry.find("\nFrom here"), std::string::npos);
}

// Conversion is all or nothing: a code of 2 means that the caller's stream holds exactly what it
// held before.
TEST(PSTMessageToMIME, FailuresAnswerTwoAndWriteNothing)
{
    // An embedded-message attachment whose data is plain bytes instead of a message.
    MessageSpec broken = Plain("broken embedded");
    // The good attachment comes before the bad one, so part of the message can already be
    // converted when the error shows. That part must not reach the stream.
    broken.attachments = {{"first.bin", Payload(100, 1), 1, nullptr, {}}, {"not a message", Payload(64, 2), 5, nullptr, {}}};
    MessageSpec fine = Plain("fine");
    ConverterTestStore store({broken, fine});
    PSTMessageToMIMEConverter converter(false, false, true, 1252);

    std::ostringstream out;
    // Text already in the stream makes both kinds of damage visible: partial output added after
    // it, and the stream being cleared.
    out << "kept|";
    EXPECT_EQ(converter.Convert(out, BySubject(store, "broken embedded"), nullptr, nullptr), 2);
    EXPECT_EQ(out.str(), "kept|");
    EXPECT_EQ(converter.Convert(out, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(out.str(), "kept|");
    // The entry the PST store calls: the same answers, and an exception never leaves it.
    EXPECT_EQ(ConvertPSTMessageToMIME(out, *BySubject(store, "broken embedded"), true, nullptr, false), 2);
    EXPECT_EQ(out.str(), "kept|");
    // The last argument picks the mbox form. The entry is appended after the text that was there,
    // and the failed calls before it have left the stream usable.
    EXPECT_EQ(ConvertPSTMessageToMIME(out, *BySubject(store, "fine"), true, nullptr, true), 0);
    EXPECT_EQ(out.str().rfind("kept|From - ", 0), 0u);

    std::ostringstream failed;
    // The message itself is fine here. The stream refuses every write, and that too has to be
    // answered with 2 instead of a success that delivered nothing.
    failed.setstate(std::ios_base::badbit);
    EXPECT_EQ(converter.Convert(failed, BySubject(store, "fine"), nullptr, nullptr), 2);
}

// A message whose content the file cannot deliver whole fails: it is never written with an
// attachment cut short or without the recipients it has. Each case stores the file unencoded and
// changes one byte of the damaged value's block, leaving the block's check stale.
TEST(PSTMessageToMIME, AMessageWhoseContentCannotBeReadWholeFails)
{
    struct Case {
        const char* what;
        Bytes marker;  // bytes found only in the damaged block
        // The message keeps its transport headers (whose recipients stand for the table's).
        bool storedHeaders = false;
    };
    // Each marker has to be unique in the file. Neighbouring payload bytes differ by 31, so forty
    // equal ones occur only where they are put in below. The first two cases store no header
    // block, which leaves the recipient table as the source of the recipients.
    const Case cases[] = {
        {"an attachment's data block", Bytes(40, 'Q')},
        {"the recipient table", Utf16Le(u"Zelda Row")},
        {"the stored header block", Utf16Le(u"X-Zulu-Mark"), true},
    };
    // Header lines enough for a block of their own.
    std::u16string headers = u"From: Alice Sender <alice@example.com>\r\nSubject: damaged\r\nX-Zulu-Mark: yes\r\n";
    // Adds 200 lines of 30 to 32 characters, about 12,580 bytes in UTF-16. The marker stands in
    // front of them, near the start of the value.
    for (int n = 0; n < 200; ++n)
        headers += u"X-Relay-" + DraveneStringUtilities::UTF8ToWide(std::to_string(n)) + u": relay.example.org\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageSpec damaged = Plain("damaged");
        if (c.storedHeaders)
            damaged.extraProps = {Str(0x007D, headers)};
        Bytes payload = Payload(20000, 4);
        // Overwrites 40 bytes well inside the 20000, so the damage is in the middle of the data
        // and not at an end of it.
        std::fill(payload.begin() + 12000, payload.begin() + 12040, uint8_t('Q'));
        damaged.attachments = {{"big.bin", payload, 1, nullptr, {}}};
        damaged.recipients.push_back({"Zelda Row", "zelda@example.org", 1});
        StoreOptions options;
        // With encoding on, the stored bytes would differ from the marker, and the search below
        // would not find it.
        options.ndb.crypt = Crypt::None;
        Bytes bytes = BuildStore(options, {FolderSpec{"Converted", {damaged, Plain("intact")}, {}}});
        const auto at = std::search(bytes.begin(), bytes.end(), c.marker.begin(), c.marker.end());
        ASSERT_NE(at, bytes.end());
        // A second match would leave it open which value had been damaged, so the marker must
        // occur exactly once.
        ASSERT_EQ(std::search(at + 1, bytes.end(), c.marker.begin(), c.marker.end()), bytes.end());
        *at ^= 0x5A;
        TempDir dir;
        pstsdk::pst file(SystemPath(WriteBytes(dir / "damaged.pst", bytes)));
        auto folder = file.open_root_folder()->open_sub_folder(u"Top of Personal Folders")->open_sub_folder(u"Converted");
        std::map<std::string, std::shared_ptr<pstsdk::message>> bySubject;
        // Reading both subjects works in spite of the damage, which shows that the file still
        // opens and lists its messages. The error appears only when the damaged value is read for
        // the conversion.
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
            bySubject[DraveneStringUtilities::WideToUTF8((*it)->get_property_bag().read_string_prop(0x0037001F))] = *it;
        ASSERT_EQ(bySubject.size(), 2u);
        // Through the entry the PST store calls, which answers 2 for an error of the engine too.
        std::ostringstream out;
        EXPECT_EQ(ConvertPSTMessageToMIME(out, *bySubject.at("damaged"), true, nullptr, false), 2);
        EXPECT_EQ(out.str(), "");
        // The damage stays with its own message: the other one in the same file converts
        // afterwards, into the stream that the failed call left empty.
        EXPECT_EQ(ConvertPSTMessageToMIME(out, *bySubject.at("intact"), true, nullptr, false), 0);
        EXPECT_NE(out.str().find("Subject: intact"), std::string::npos);
    }
}

namespace {

// A compressed RTF value of literals only (a control byte of 0 before every eight), with its CRC.
Bytes CompressedRTF(const std::string& rtf)
{
    // The content is built first because the header in front of it needs its length and its
    // checksum.
    Bytes content;
    for (size_t i = 0; i < rtf.size(); ++i) {
        // Each bit of a control byte tells whether the matching token is a literal or a reference
        // back, so 0 announces eight literals. Eleven characters become 1 + 8 + 1 + 3 = 13 bytes.
        // No end marker is written after the last literal.
        if (i % 8 == 0)
            content.push_back(0);
        content.push_back(uint8_t(rtf[i]));
    }
    Bytes out;
    // Writes the header's numbers with the low byte first, whatever the byte order of the machine.
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    // The first field counts what follows it: the other three header fields, 12 bytes, and the
    // content. For 11 characters of RTF that is 13 + 12 = 25, while the second field holds the
    // plain length, 11.
    put(uint32_t(content.size() + 12));
    put(uint32_t(rtf.size()));
    // Written low byte first this gives 4c 5a 46 75, the same four bytes that the published
    // example in the next test has in this place.
    put(0x75465A4C);
    // The checksum covers the content alone. A test can therefore change a header field and still
    // get past the check.
    put(CompressedRTFCRC(content.data(), content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Makes a message whose only body is the given compressed value. The plain text from Plain stays
// in the spec and is merely switched off, so clearing withoutBody again is enough to store both.
MessageSpec RTFOnly(const std::string& subject, const Bytes& compressed)
{
    MessageSpec m = Plain(subject);
    m.withoutBody = true;
    m.extraProps = {BinaryProp(0x1009, compressed)};
    return m;
}

}  // namespace

TEST(PSTMessageToMIME, RTFOnlyBodiesAreWrittenFromTheDecompressedRTF)
{
    const std::string wrappedHTML =
        "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
        "{\\*\\htmltag19 <html>}{\\*\\htmltag50 <body>}\\htmlrtf \\lang1033 \\htmlrtf0 "
        "{\\*\\htmltag64 <p>}\\htmlrtf {\\htmlrtf0 Caf\\'e9 \\u8364?\\htmlrtf\\par}\\htmlrtf0"
        "{\\*\\htmltag72 </p>}{\\*\\htmltag84 <img src=\"cid:pic@x\">}"
        "{\\*\\htmltag58 </body>}{\\*\\htmltag27 </html>}}";
    const std::string html = "<html><body><p>Caf\xC3\xA9 \xE2\x82\xAC</p><img src=\"cid:pic@x\"></body></html>";
    // The \fromtext mark says that the RTF only wraps plain text, so the result has to be
    // text/plain, with each \par turned into a line break. It opens with "From " for the mbox
    // check at the end.
    const std::string wrappedText =
        "{\\rtf1\\ansi\\ansicpg1252\\fromtext {\\fonttbl}From the start\\par na\\'efve \\u8364?\\par}";
    // The first worked example of the published compressed-RTF format: a document of its own.
    const Bytes published = {0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5,
                             0xc7, 0xa7, 0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42,
                             0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0,
                             0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0};
    // The frame the converter puts around RTF that wraps neither HTML nor text. The pre-wrap style
    // is what makes the line breaks and tabs in the expected texts below count when the page is
    // shown.
    const std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                             "<body><div style=\"white-space: pre-wrap\">";
    const std::string native = page + "hello world</div></body></html>";
    // A document of its own with formatted runs, markup characters, a paragraph break and a picture
    // in the form Outlook writes it.
    const std::string formatted = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\r\n"
                                  "\\pard Caf\\'e9 {\\b bold {\\i both}}\\i  italic\\i0 \\ul under\\ulnone\\par\r\n"
                                  "a<b & c>\\tab d{\\*\\shppict{\\pict\\pngblip\\bliptag1 89504e47\r\n0d0a}}\\par}";
    // Every run opens and closes its own tags, so bold with italic inside becomes two runs and the
    // tags never overlap. Markup characters of the text are escaped. The picture leaves a
    // placeholder in the text, and its hex digits, split by a line break in the RTF, give six
    // bytes of attachment.
    const std::string formattedHTML = page + "Caf\xC3\xA9 <b>bold </b><b><i>both</i></b><i> italic</i><u>under</u>\n"
                                             "a&lt;b &amp; c&gt;\td&lt;&lt;&lt; Attachment : Image 1.png &gt;&gt;&gt;\n</div></body></html>";
    // A floating picture in the form Word writes it: the shape's own PNG and its metafile drawing
    // for readers that do not know shapes; the picture is one attachment.
    const std::string shape = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard a {\\shp{\\*\\shpinst{\\sp{\\sn pib}"
                              "{\\sv {\\pict\\pngblip\\bliptag2 89504e47}}}}{\\shprslt\\par{\\pict\\wmetafile8\\bliptag2 0100}}}"
                              " b\\par}";
    // Neither the metafile nor the \par of the fallback group shows up in the text. The number in
    // the attachment's name agrees with the picture's \bliptag.
    const std::string shapeHTML = page + "a &lt;&lt;&lt; Attachment : Image 2.png &gt;&gt;&gt; b\n</div></body></html>";
    // The content id matches the cid in the wrapped HTML, so this one belongs beside the body,
    // while the plain file belongs in the outer mixed part.
    const AttachmentSpec picture{"picture.png", Payload(700, 1), 1, nullptr, {Str(0x3712, u"pic@x"), Str(0x370E, u"image/png")}};
    const AttachmentSpec file{"notes.bin", Payload(300, 2), 1, nullptr, {}};

    std::vector<MessageSpec> specs = {RTFOnly("rtf html", CompressedRTF(wrappedHTML)),
                                      RTFOnly("rtf text", CompressedRTF(wrappedText)),
                                      RTFOnly("rtf native", published),
                                      RTFOnly("rtf native formatted", CompressedRTF(formatted)),
                                      RTFOnly("rtf native shape", CompressedRTF(shape))};
    // The same RTF as in the first case, now with attachments: the body must not change, only the
    // structure around it.
    specs.push_back(RTFOnly("rtf html with attachments", CompressedRTF(wrappedHTML)));
    specs.back().attachments = {picture, file};
    // The text of this RTF refers to no picture, yet one with a content id is still grouped with
    // the body. As there is no ordinary file, no mixed part is wrapped around the two.
    specs.push_back(RTFOnly("rtf native with inline picture", published));
    specs.back().attachments = {picture};
    ConverterTestStore store(specs);
    TempDir dir;

    // One leaf part as it must be read back. Type and file name are compared in every case, so an
    // empty file name means that the part must have none.
    struct Expected {
        std::string type, filename, sha256, text;
    };
    const struct Case {
        const char* subject;
        std::vector<std::string> tree;
        std::vector<Expected> parts;  // an empty sha256 or text is not compared
    } cases[] = {
        {"rtf html", {"text/html"}, {{"text/html", "", "", html}}},
        {"rtf text", {"text/plain"}, {{"text/plain", "", "", "From the start\nna\xC3\xAFve \xE2\x82\xAC"}}},
        {"rtf native", {"text/html"}, {{"text/html", "", "", native}}},
        {"rtf native formatted",
         {"multipart/mixed", "  text/html", "  application/png"},
         {{"text/html", "", "", formattedHTML},
          {"application/png", "Image 1.png", Sha256(Bytes{0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a}), ""}}},
        {"rtf native shape",
         {"multipart/mixed", "  text/html", "  application/png"},
         {{"text/html", "", "", shapeHTML}, {"application/png", "Image 2.png", Sha256(Bytes{0x89, 0x50, 0x4e, 0x47}), ""}}},
        {"rtf html with attachments",
         {"multipart/mixed", "  multipart/related", "    text/html", "    image/png", "  application/octet-stream"},
         {{"text/html", "", "", html},
          {"image/png", "picture.png", Sha256(Payload(700, 1)), ""},
          {"application/octet-stream", "notes.bin", Sha256(Payload(300, 2)), ""}}},
        {"rtf native with inline picture",
         {"multipart/related", "  text/html", "  image/png"},
         {{"text/html", "", "", native}, {"image/png", "picture.png", Sha256(Payload(700, 1)), ""}}},
    };
    for (const Case& c : cases) {
        const std::string eml = ConvertEML(BySubject(store, c.subject));
        const auto p = ParseWithPython(dir, eml);
        EXPECT_TRUE(p.defects.empty()) << c.subject << "\n" << eml;
        EXPECT_EQ(p.tree, c.tree) << c.subject << "\n" << eml;
        ASSERT_EQ(p.parts.size(), c.parts.size()) << c.subject;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(p.parts[i].type, c.parts[i].type) << c.subject << " " << i;
            EXPECT_EQ(p.parts[i].filename, c.parts[i].filename) << c.subject << " " << i;
            if (!c.parts[i].sha256.empty()) {
                EXPECT_EQ(p.parts[i].sha256, c.parts[i].sha256) << c.subject << " " << i;
            }
            if (!c.parts[i].text.empty()) {
                EXPECT_EQ(Normal(p.parts[i].text), c.parts[i].text) << c.subject << " " << i;
            }
        }
    }

    // The mbox form quotes a "From " line of the wrapped text like any other body's.
    PSTMessageToMIMEConverter mbox(true, true, true, 1252);
    std::ostringstream entry;
    // The text comes from the RTF only at conversion time, so this shows that the quoting is
    // applied after unwrapping.
    EXPECT_EQ(mbox.Convert(entry, BySubject(store, "rtf text"), nullptr, nullptr), 0);
    EXPECT_NE(entry.str().find("\n>From the start"), std::string::npos) << entry.str();
}

// Each value breaks one thing that the decoder has to notice. As there is no other body to fall
// back on, the whole message must fail with no text written.
TEST(PSTMessageToMIME, DamagedRTFBodiesAnswerTwo)
{
    const Bytes good = CompressedRTF("{\\rtf1\\fromtext {\\fonttbl}text}");
    Bytes badCRC = good;
    // Changes the last content byte, so the checksum in the header no longer fits.
    badCRC.back() ^= 0x01;
    Bytes shortTokens = CompressedRTF("{\\rtf1 abc}");
    // Byte 4 is the low byte of the plain length, which was 11. The checksum does not cover the
    // header, so it still fits, and only the shortage of text is left to give the damage away.
    shortTokens[4] = 200;  // more text claimed than the tokens give
    Bytes unknownForm = good;
    // Byte 8 is the first of the four that name the form, after the two length fields.
    unknownForm[8] = 'X';
    const std::vector<std::pair<std::string, Bytes>> damaged = {
        {"bad crc", badCRC},
        {"short tokens", shortTokens},
        {"unknown form", unknownForm},
        {"short header", Bytes(10, 0)},
    };
    std::vector<MessageSpec> specs;
    for (const auto& [subject, value] : damaged)
        specs.push_back(RTFOnly(subject, value));
    // A plain body beside a damaged RTF one: the RTF is not needed, so the message converts.
    specs.push_back(RTFOnly("plain beside", badCRC));
    // Stores the plain text from the spec again, next to the damaged RTF.
    specs.back().withoutBody = false;
    ConverterTestStore store(specs);
    for (const auto& [subject, value] : damaged) {
        int32_t result = 0;
        // The result pointer keeps ConvertEML from treating the code as a test failure. The empty
        // text shows that nothing was written.
        EXPECT_EQ(ConvertEML(BySubject(store, subject), &result), "") << subject;
        EXPECT_EQ(result, 2) << subject;
    }
    EXPECT_NE(ConvertEML(BySubject(store, "plain beside")).find("Body of plain beside"), std::string::npos);
}

namespace {

// Runs a shell command; its standard output, or nothing when it failed.
bool RunShell(const std::string& command, std::string* output = nullptr)
{
    // Error output is dropped, so a failing command shows only in the return value. A pipe that
    // cannot be opened also answers false, and then the output string is left untouched.
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    std::string text;
    char buffer[4096];
    // Reads until the command closes its end. Closing the pipe sooner could kill a command that is
    // still writing and turn its status into a failure.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    // pclose waits for the command and gives its exit status. The text read so far is handed over
    // whatever that status is, so callers have to look at the return value first.
    const bool ok = ::pclose(pipe) == 0;
    if (output)
        *output = text;
    return ok;
}

// Reads in binary mode, so DER data arrives unchanged. A file that cannot be opened gives an empty
// result, not an error.
Bytes ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(PSTMessageToMIME, SecureMessagesStayVerifiableAndDecryptable)
{
    TempDir dir;
    // The quotes enclose only the folder, so a file name can be put straight after it:
    // '/tmp/x'/key.pem is one word to the shell even when the folder's path has blanks.
    const std::string d = "'" + dir.Path().string() + "'/";
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before openssl reads it. The text has its own Content-Type line, as the entity being signed
    // is a MIME part.
    std::ofstream(dir / "content.txt", std::ios::binary) << "Content-Type: text/plain\r\n\r\nSigned text\r\nFrom a line\r\n";
    // A self-signed key pair made for this run, with no passphrase that a command would have to
    // ask for. These are ASSERTs because every later step needs the files.
    ASSERT_TRUE(RunShell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=throwaway -keyout " + d + "key.pem -out " +
                    d + "cert.pem"));
    ASSERT_TRUE(RunShell("openssl smime -sign -in " + d + "content.txt -signer " + d + "cert.pem -inkey " + d +
                    "key.pem -out " + d + "signed.eml"));
    // Keeps the encrypted form as raw DER bytes, the way it is put into the attachment below. The
    // converter has to add the transfer encoding itself.
    ASSERT_TRUE(RunShell("openssl smime -encrypt -aes256 -binary -outform DER -in " + d + "content.txt -out " + d +
                    "opaque.p7m " + d + "cert.pem"));
    // The signed entity is kept whole as the one attachment, without the outer headers openssl adds.
    Bytes signedEntity = ReadAll(dir / "signed.eml");
    const std::string signedText(signedEntity.begin(), signedEntity.end());
    signedEntity = Raw(signedText.substr(signedText.find("Content-Type:")));

    MessageSpec signedMessage = Plain("signed");
    signedMessage.extraProps = {Str(0x001A, u"IPM.Note.SMIME.MultipartSigned")};
    signedMessage.attachments = {{"smime.p7m", signedEntity, 1, nullptr, {Str(0x370E, u"multipart/signed")}}};
    MessageSpec opaque = Plain("opaque");
    // Written in lower case, unlike the class above, to show that the message class is recognised
    // in any case.
    opaque.extraProps = {Str(0x001A, u"ipm.note.smime")};
    opaque.attachments = {{"smime.p7m", ReadAll(dir / "opaque.p7m"), 1, nullptr, {Str(0x370E, u"application/pkcs7-mime")}}};
    ConverterTestStore store({signedMessage, opaque});

    // The two kinds are told apart by the answer: 1 for a signed message whose parts can be read,
    // 2 for one that is a single opaque block.
    EXPECT_EQ(PSTMessageToMIMEConverter::ClassifySecureMessage(BySubject(store, "signed")), 1);
    EXPECT_EQ(PSTMessageToMIMEConverter::ClassifySecureMessage(BySubject(store, "opaque")), 2);
    std::ofstream(dir / "signed-out.eml", std::ios::binary) << ConvertEML(BySubject(store, "signed"));
    std::string verified;
    // The option -noverify skips only the check of who issued the certificate, which a self-signed
    // one would fail. The signature over the content is still checked, so a single changed byte in
    // the signed part would fail here.
    EXPECT_TRUE(RunShell("openssl smime -verify -noverify -in " + d + "signed-out.eml", &verified));
    EXPECT_NE(verified.find("Signed text"), std::string::npos);
    const auto parsed = ParseWithPython(dir, ConvertEML(BySubject(store, "signed")));
    EXPECT_TRUE(parsed.defects.empty());
    // The headers of the message itself must still be written in front of the signed entity.
    EXPECT_EQ(parsed.Header("subject"), "signed");

    std::ofstream(dir / "opaque-out.eml", std::ios::binary) << ConvertEML(BySubject(store, "opaque"));
    std::string decrypted;
    // Decrypting needs the block byte for byte, so this also tests the encoding of the single
    // attachment body.
    EXPECT_TRUE(RunShell("openssl smime -decrypt -in " + d + "opaque-out.eml -recip " + d + "cert.pem -inkey " + d + "key.pem",
                    &decrypted));
    EXPECT_NE(decrypted.find("Signed text"), std::string::npos);
}

TEST(PSTMessageToMIME, OLEAndReferenceAttachmentsAreNotLeftEmpty)
{
    // An OLE object's storage is a sub-node of its attachment, named by an 8-byte reference: the
    // part holds the whole storage, named by the file name or else the display name.
    MessageSpec m = Plain("other methods");
    // With no file name stored, the display name in 0x3001 is all there is to name the part.
    AttachmentSpec picture{"", Payload(21504, 9), 6, nullptr, {Str(0x3001, u"Picture (Device Independent Bitmap)")}};
    picture.withoutFilenames = true;
    // Method 6 is an OLE object and method 4 a file kept elsewhere, of which the message holds
    // just the path in 0x370D.
    m.attachments = {
        {"object.ole", Payload(900, 5), 6, nullptr, {}},
        {"linked.doc", {}, 4, nullptr, {Str(0x370D, u"\\\\server\\share\\linked.doc")}},
        picture,
    };
    ConverterTestStore store({m});
    TempDir dir;
    const std::string eml = ConvertEML(store.messages[0]);
    const auto p = ParseWithPython(dir, eml);
    EXPECT_TRUE(p.defects.empty());
    ASSERT_EQ(p.parts.size(), 4u) << eml;
    EXPECT_EQ(p.parts[1].type, "application/octet-stream");
    EXPECT_EQ(p.parts[1].filename, "object.ole");
    EXPECT_EQ(p.parts[1].sha256, Sha256(Payload(900, 5)));
    // There is no data to write for the linked file, so its part is a text that gives the path. An
    // empty part would hide that something was attached.
    EXPECT_EQ(p.parts[2].type, "text/plain");
    EXPECT_NE(p.parts[2].text.find("\\\\server\\share\\linked.doc"), std::string::npos) << p.parts[2].text;
    EXPECT_EQ(p.parts[3].type, "application/octet-stream");
    EXPECT_EQ(p.parts[3].filename, "Picture (Device Independent Bitmap)");
    EXPECT_EQ(p.parts[3].sha256, Sha256(Payload(21504, 9)));
}

TEST(PSTMessageToMIME, LayoutOfSingleAndAlternativeMessages)
{
    // Changed from the original layout: boundaries carry the nesting depth after the node id.
    MessageSpec text = Plain("text only");
    // The equals sign is the escape character of quoted-printable, so it has to come out as =3D
    // even though it is plain ASCII.
    text.body = "Hi = there";
    MessageSpec both = Plain("both bodies");
    both.body = "Plain";
    both.extraProps = {BinaryProp(0x1013, Raw("<p>HTML</p>")), Long(0x3FDE, 65001)};
    ConverterTestStore store({text, both});

    // Cuts the text behind the MIME-Version line, which is 17 characters and CR LF, 19 in all.
    // What follows are the content headers and the body, free of names and dates.
    auto afterHeaders = [](const std::string& eml) { return eml.substr(eml.find("MIME-Version: 1.0\r\n") + 19); };
    const auto textMessage = BySubject(store, "text only");
    EXPECT_EQ(afterHeaders(ConvertEML(textMessage)),
              "Content-Type: text/plain;charset=\"UTF-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
              "Hi =3D there\r\n\r\n");

    const auto bothMessage = BySubject(store, "both bodies");
    // The boundary contains the message's node id, which the store builder assigns, so it is read
    // from the message and not written out here. The 0 at the end is the nesting depth of the
    // outermost part.
    const std::string b = "----=_NEXTPART_ALTERNATE_" + std::to_string(bothMessage->get_id()) + "_0";
    // Compares every byte, blank lines included. The CR LF in front of each boundary line belongs
    // to the boundary and not to the part before it.
    EXPECT_EQ(afterHeaders(ConvertEML(bothMessage)),
              "Content-Type: multipart/alternative;\r\n boundary=\"" + b + "\"\r\n\r\n"
              "This is a multi-part message in MIME 1.0 format\r\n\r\n"
              "\r\n--" + b + "\r\nContent-Type: text/plain;charset=\"UTF-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
              "Plain\r\n"
              "\r\n--" + b + "\r\nContent-Type: text/html;charset=\"UTF-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
              "<p>HTML</p>\r\n"
              "\r\n--" + b + "--\r\n\r\n\r\n");
}

namespace {

// The program's registration fills the PST store's message seam: a PST e-mail asset then gives
// the converter's RFC 822 text, which Python reads with no defect, in both forms.
TEST(PSTMessageToMIME, RegisteredConvertersServeThePSTStoresItems)
{
    // The seams are shared by the whole process, so they are emptied first: what the store calls
    // below can then only come from RegisterConverters.
    ResetPSTConverterSeams();
    RegisterConverters();
    TempDir dir;
    MessageSpec m;
    m.subject = "Registered";
    m.body = "body of the registered message";
    m.senderName = "Sender";
    m.senderAddress = "sender@example.org";
    m.recipients.push_back({"To", "to@example.org", 1});
    const auto path = WriteBytes(dir / "items.pst", BuildStore({}, {FolderSpec{"Mail", {m}, {}}}));
    auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Mine", nullptr, 0, u"");
    // The store has to be opened before its folders can be asked for, and each step from here on
    // needs the one before it, hence the ASSERTs.
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    auto iterator = store->GetRootFolder(0)->GetSubFolderByName(u"Mail")->GetAssetIterator(AllAssets, nullptr,
                                                                                          nullptr, nullptr);
    ASSERT_NE(iterator, nullptr);
    // The iterator is initialised before it is asked whether it stands on an item.
    ASSERT_EQ(iterator->Initialize(), 0);
    ASSERT_TRUE(iterator->IsValid());
    auto asset = std::dynamic_pointer_cast<IEmailAsset>(iterator->Dereference()->GetAsset());
    ASSERT_NE(asset, nullptr);

    // The container writes into this shared vector, so the converted text can be read from it once
    // the call returns.
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    auto eml = std::make_shared<DVContainerData<std::vector<uint8_t>>>(bytes);
    ASSERT_EQ(asset->ConvertToEML(eml, nullptr, nullptr), 0);
    const std::string text(bytes->begin(), bytes->end());
    const Parsed parsed = ParseWithPython(dir, text);
    EXPECT_TRUE(parsed.defects.empty());
    EXPECT_EQ(parsed.Header("subject"), "Registered");
    std::ostringstream mbox;
    ASSERT_EQ(asset->ConvertToMBOX(mbox, nullptr, nullptr), 0);
    EXPECT_EQ(mbox.str().rfind("From ", 0), 0u);
    store->CloseStore(nullptr, nullptr);
    // Leaves the seams empty for whatever test runs next in the process.
    ResetPSTConverterSeams();
}

}  // namespace
