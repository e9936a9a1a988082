// MIME messages written into messages of the in-memory MAPI: header fields as properties, the
// S/MIME forms, bodies and attachments; every MAPI call that fails or refuses a value is noticed;
// and the message comes back out of MAPI as the same mail.
#include <gtest/gtest.h>

#include <gmime/gmime.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "assets/mime/EMLEmailAsset.h"
#include "converters/ConvertersRegistration.h"
#include "converters/mail/MAPIToMimeConverter.h"
#include "converters/mail/GMimeToPSTMessageConverter.h"
#include "converters/mail/MIMEMessageProperties.h"
#include "converters/mail/MIMEToMAPIConverter.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTTemplateFile.h"
#include "streams/MimeLibrary.h"
#include "tests/assets/mime/MimeTestHelpers.h"
#include "tests/mapisim/SimJson.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/converters/mail/ParsedEmail.h"
#include "tests/platform/mapi/SimTestSupport.h"

// Named, not anonymous: the unity build joins this file with the other converter tests.
namespace mapisimtest::mimetomapitest {

using namespace VelmoorTest;
using namespace DraveneMIMEEngineCommon;

// A session that only hands out the provider's address book.
class Session final : public IMAPISession {
public:
    HRESULT QueryInterface(const IID&, void**) override { return MAPI_E_NO_SUPPORT; }
    // The session is a plain member of the fixture, which owns it, so references are not counted:
    // a Release that deleted would free memory that was never allocated on its own.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetMsgStoresTable(ULONG, IMAPITable**) override { return MAPI_E_NO_SUPPORT; }
    HRESULT OpenMsgStore(ULONG_PTR, ULONG, const ENTRYID*, const IID*, ULONG, IMsgStore**) override
    {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT OpenEntry(ULONG, const ENTRYID*, const IID*, ULONG, ULONG*, IUnknown**) override { return MAPI_E_NO_SUPPORT; }
    // The one call that works. The book comes from the provider that is current when the call is
    // made, not when the session is built. The flags, the window handle and the interface id are
    // ignored.
    HRESULT OpenAddressBook(ULONG_PTR, const IID*, ULONG, IAddrBook** book) override
    {
        *book = mapisim::Provider::Current().OpenAddressBook();
        return S_OK;
    }
    HRESULT Logoff(ULONG_PTR, ULONG, ULONG) override { return S_OK; }
};

// Holds one parsed message for the length of a scope. The message stays null when the text does
// not parse, and the destructor allows for that.
struct Parsed822 {
    GMimeMessage* message = nullptr;
    explicit Parsed822(const std::string& text)
    {
        // GMime has to be initialised before any of the g_mime calls below.
        InitMimeLibrary();
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        message = g_mime_parser_construct_message(parser, nullptr);
        // The parser and the message hold their own references to what they need, so the local
        // references are dropped here and only the message is left to release.
        g_object_unref(parser);
        g_object_unref(stream);
    }
    ~Parsed822()
    {
        if (message)
            g_object_unref(message);
    }
};

class MIMEToMAPI : public SimTest {
protected:
    // Runs the whole path from MIME text to MAPI message and returns the converter's answer, 0 for
    // success and 2 for a failure. Text that does not parse fails the test at the EXPECT, but the
    // null message still goes to the converter, which answers 2. The parsed message outlives the
    // conversion because it is a local of this method.
    int Convert(const std::string& mime, IMessage* target, LoggerPtr logger = nullptr)
    {
        Parsed822 parsed(mime);
        EXPECT_TRUE(parsed.message);
        GMimeToMAPIMessageConverter converter(&session);
        return converter.Convert(parsed.message, target, nullptr, std::move(logger));
    }

    // A property of `object` as text: numbers in decimal, strings as UTF-8, times as Unix
    // seconds; nothing when absent.
    std::optional<std::string> Value(IMAPIProp* object, ULONG tag)
    {
        auto read = GetProps(object, TagArray {tag});
        // An absent property comes back as an entry whose type is PT_ERROR, so the type has to be
        // checked before the union is read.
        if (!read->values || PROP_TYPE((*read)[0].ulPropTag) == PT_ERROR)
            return std::nullopt;
        const SPropValue& v = (*read)[0];
        // The switch goes by the type in the requested tag, not by the one returned, so the caller
        // must pass the full tag with the right type in its low 16 bits.
        switch (PROP_TYPE(tag)) {
        case PT_LONG:
            return std::to_string(v.Value.l);
        case PT_BOOLEAN:
            return std::to_string(v.Value.b);
        case PT_UNICODE: {
            std::string out;
            for (const char16_t* c = v.Value.lpszW; *c; ++c)
                out += *c < 0x80 ? char(*c) : '?';
            return out;
        }
        case PT_SYSTIME: {
            // A FILETIME counts steps of 100 ns since 1601. Dividing by 10,000,000 gives seconds,
            // and 11,644,473,600 seconds lie between 1601 and 1970. For 1 March 2024 09:15:30,
            // 133537581300000000 ticks give 13353758130 seconds, then 1709284530.
            const uint64_t ticks = (uint64_t(v.Value.ft.dwHighDateTime) << 32) | v.Value.ft.dwLowDateTime;
            return std::to_string(int64_t(ticks / 10000000ull) - 11644473600ll);
        }
        default:
            // Every type not named above is read as binary. Ask here only for PT_BINARY, or for a
            // property that is expected to be absent, such as 0x1013001E in the header cases.
            return Bytes(v.Value.bin);
        }
    }

    // Answers 0 when the table cannot be opened, so a caller that expects attachments fails on the
    // count instead of going on to open one.
    size_t AttachmentCount(IMessage* message)
    {
        Ref<IMAPITable> table;
        if (FAILED(message->GetAttachmentTable(0, table.out())))
            return 0;
        ULONG count = 0;
        table->GetRowCount(0, &count);
        return count;
    }

    // The caller owns the returned reference and puts it straight into a Ref. The EXPECT does not
    // stop the test, so the pointer is null after a failed open; the tests assert the attachment
    // count first for that reason.
    IAttach* OpenAttachment(IMessage* message, ULONG number)
    {
        IAttach* attachment = nullptr;
        EXPECT_EQ(message->OpenAttach(number, nullptr, 0, &attachment), S_OK);
        return attachment;
    }

    // Converters get the address of this member, so it has to live as long as any converter that a
    // test builds.
    Session session;
    // Working directory for the Python parser that reads the round-tripped mail.
    TempDir dir;
};

// One message that reaches nearly every path: mixed holds related, a PDF and an embedded message;
// related holds the plain and HTML alternatives and the picture the HTML names by content id.
// Priority and Importance point in opposite directions, so a property filled from the wrong header
// shows up. The failure test needs the recipients, both kinds of attachment and the embedded
// message to reach its fault points, so keep them when editing.
const char kRich[] =
    "From: \"Ann Sender\" <ann@example.org>\r\n"
    "To: \"Bob\" <bob@example.org>, carol@example.org\r\n"
    "Cc: Dan <dan@example.org>\r\n"
    "Reply-To: One <one@example.org>, two@example.org\r\n"
    "Subject: =?utf-8?B?R3LDvMOfZQ==?= report\r\n"
    "Date: Fri, 01 Mar 2024 09:15:30 +0000\r\n"
    "Message-ID: <m1@example.org>\r\n"
    "Priority: urgent\r\n"
    "Importance: low\r\n"
    "X-Mozilla-Status: 0001\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: multipart/related; boundary=\"rel\"\r\n"
    "\r\n"
    "--rel\r\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
    "\r\n"
    "--alt\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "Hello \xF0\x9F\x98\x80\r\n"
    "--alt\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<p>Hello <img src=\"cid:pic@x\"></p>\r\n"
    "--alt--\r\n"
    "--rel\r\n"
    "Content-Type: image/png\r\n"
    "Content-ID: <pic@x>\r\n"
    "Content-Location: http://example.org/pic.png\r\n"
    "Content-Disposition: inline; filename=\"pic.png\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "UElD\r\n"
    "--rel--\r\n"
    "--outer\r\n"
    "Content-Type: application/pdf; name=\"doc.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"doc.pdf\"\r\n"
    "Content-ID: <unused@x>\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQK\r\n"
    "--outer\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n"
    "From: inner@example.org\r\n"
    "Subject: inner\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "inner text\r\n"
    "--outer--\r\n";

// Each case puts its headers before the same small text body and then reads properties back by raw
// tag.
TEST_F(MIMEToMAPI, HeaderFieldsBecomeProperties)
{
    struct Case {
        const char* name;
        std::string headers;
        // Tag and expected text as Value gives it; nullopt demands that the property is absent. A
        // case with an empty list checks only that the conversion answers 0.
        std::vector<std::pair<ULONG, std::optional<std::string>>> expected;
    };
    // The tags carry their type in the low half, for example 0x0037001F is id 0x0037 as a Unicode
    // string. The year 4500 date needs more than 32 bits in seconds, so it also catches a time cut
    // short on the way. In the comma case the address list has to be split before the names are
    // decoded; the other way round, "Dupont, Ann" would become two addresses.
    const std::vector<Case> cases = {
        {"importance leaves the priority as Priority made it", "Priority: non-urgent\r\nImportance: High\r\n",
         {{0x00170003, "2"}, {0x00260003, "-1"}}},
        {"no X-Mozilla-Status gives flags 0", "", {{0x0E070003, "0"}}},
        {"X-Mozilla-Status with bit 0 set, twice, gives 1", "X-Mozilla-Status: 0001\r\nX-Mozilla-Status: 8001\r\n",
         {{0x0E070003, "1"}}},
        {"Delivery-Date without Date sets only the delivery time; Received sets none",
         "Received: from x by y; Fri, 01 Mar 2024 09:00:00 +0000\r\nDelivery-Date: Fri, 01 Mar 2024 09:15:30 +0000\r\n",
         {{0x0E060040, "1709284530"}, {0x00390040, std::nullopt}, {0x30080040, std::nullopt}}},
        {"an empty Subject sets none", "Subject: \r\n", {{0x0037001F, std::nullopt}}},
        {"the no-end date arrives unchanged", "Date: Tue, 31 Aug 4500 00:00:00 +0000\r\n",
         {{0x00390040, "79860038400"}, {0x0E060040, "79860038400"}}},
        {"a From without anything gets the placeholders", "From: <>\r\n", {}},
        {"a From whose encoded name decodes to a comma keeps its address",
         "From: =?UTF-8?Q?Dupont=2C_Ann?= <ann@example.org>\r\nReply-To: =?UTF-8?B?TGVlLCBTYW0=?= <sam@example.org>\r\n",
         {{0x0042001F, "Dupont, Ann"}, {0x0065001F, "ann@example.org"}, {0x3FFC001F, "sam@example.org"}}},
        {"no HTML part: neither code page nor HTML", "", {{0x3FDE0003, std::nullopt}, {0x1013001E, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh target for each case, so that a property expected to be absent cannot be left
        // over from the case before.
        Ref<IMessage> target(NewMessage());
        ASSERT_EQ(Convert(c.headers + "Content-Type: text/plain\r\n\r\nbody\r\n", target.get()), 0);
        for (const auto& [tag, value] : c.expected)
            EXPECT_EQ(Value(target.get(), tag), value) << std::hex << tag;
    }
}

TEST_F(MIMEToMAPI, RichMessageArrivesWhole)
{
    Ref<IMessage> target(NewMessage());
    ASSERT_EQ(Convert(kRich, target.get()), 0);
    // The question marks come from Value, which writes one for each non-ASCII unit; they stand for
    // the two letters ü and ß.
    EXPECT_EQ(Value(target.get(), 0x0037001F), "Gr??e report");
    EXPECT_EQ(Value(target.get(), 0x0042001F), "Ann Sender");
    EXPECT_EQ(Value(target.get(), 0x0065001F), "ann@example.org");
    EXPECT_EQ(Value(target.get(), 0x0C1A001F), "Ann Sender") << "the sender falls back to From";
    // The reply names and the reply addresses are two lists of equal length joined with
    // semicolons. The second entry has no name, so its address fills the name's place and the
    // lists stay in step.
    EXPECT_EQ(Value(target.get(), 0x0050001F), "One;two@example.org");
    EXPECT_EQ(Value(target.get(), 0x3FFC001F), "one@example.org;two@example.org");
    // Urgent gives priority 1, while low gives importance 0 on the next line: neither header
    // overrides the other.
    EXPECT_EQ(Value(target.get(), 0x00260003), "1");
    EXPECT_EQ(Value(target.get(), 0x00170003), "0");
    EXPECT_EQ(Value(target.get(), 0x0E070003).value_or("") != "0", true) << "the read mark";
    // 65001 is the code page number of UTF-8.
    EXPECT_EQ(Value(target.get(), 0x3FDE0003), "65001");
    EXPECT_EQ(Value(target.get(), PR_DISPLAY_TO_W), "Bob; carol@example.org") << "made by the provider";
    EXPECT_EQ(Value(target.get(), 0x0E1B000B).has_value(), true);
    // Asserted, because the attachments are opened by number below. The numbers follow the order
    // of the parts: picture 0, PDF 1, embedded message 2.
    ASSERT_EQ(AttachmentCount(target.get()), 3u);
    Ref<IAttach> picture(OpenAttachment(target.get(), 0));
    EXPECT_EQ(Value(picture.get(), PR_ATTACH_CONTENT_ID_W), "pic@x");
    EXPECT_EQ(Value(picture.get(), 0x3713001F), "http://example.org/pic.png");
    Ref<IAttach> pdf(OpenAttachment(target.get(), 1));
    EXPECT_EQ(Value(pdf.get(), PR_ATTACH_CONTENT_ID_W), "unused@x") << "kept though the HTML never names it";
    // Only the long file name is written; the short one stays absent.
    EXPECT_EQ(Value(pdf.get(), PR_ATTACH_FILENAME_W), std::nullopt);
    EXPECT_EQ(Value(pdf.get(), PR_ATTACH_LONG_FILENAME_W), "doc.pdf");
    // The data is the decoded content, not the base64 text of the part.
    EXPECT_EQ(Value(pdf.get(), PR_ATTACH_DATA_BIN), "%PDF-1.4\n");
    Ref<IAttach> embedded(OpenAttachment(target.get(), 2));
    // 5 is ATTACH_EMBEDDED_MSG: the message/rfc822 part becomes a MAPI message inside the
    // attachment, not a block of bytes.
    EXPECT_EQ(Value(embedded.get(), PR_ATTACH_METHOD), "5");
}

// Back out of MAPI, the message reads as the same mail.
TEST_F(MIMEToMAPI, RoundTripKeepsTheMail)
{
    Ref<IMessage> target(NewMessage());
    ASSERT_EQ(Convert(kRich, target.get()), 0);
    // The changes are saved before the message is read back, and KEEP_OPEN_READWRITE keeps the
    // object usable for the converter that follows.
    ASSERT_EQ(target->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    MAPIToMimeConverter back(false, false);
    std::ostringstream out;
    ASSERT_EQ(back.Convert(out, target.get(), nullptr, nullptr), 0);
    const std::string eml = out.str();
    // A parser other than GMime reads the result, so a mistake that GMime would both write and
    // accept can still be seen.
    const Parsed p = ParseWithPython(dir, eml);
    EXPECT_TRUE(p.defects.empty()) << ::testing::PrintToString(p.defects) << eml;
    EXPECT_EQ(p.Header("subject"), "Gr\u00fc\u00dfe report");
    EXPECT_EQ(p.Header("from"), "Ann Sender <ann@example.org>");
    EXPECT_EQ(p.Header("to"), "Bob <bob@example.org>, carol@example.org");
    EXPECT_EQ(p.Header("cc"), "Dan <dan@example.org>");
    std::vector<std::string> leaves;
    // A part without a file name is labelled by type and normalised text, a part with one by name
    // and hash. The embedded message adds no entry of its own: its text part shows up as the last
    // leaf.
    for (const auto& part : p.parts)
        leaves.push_back(part.filename.empty() ? part.type + ":" + Normal(part.text) : part.filename + ":" + part.sha256);
    // The file attachment carries a content id, so it is written inline beside the picture.
    ASSERT_EQ(leaves.size(), 5u) << ::testing::PrintToString(leaves) << eml;
    EXPECT_EQ(leaves[0], "text/plain:Hello \xF0\x9F\x98\x80");
    EXPECT_EQ(leaves[1], "text/html:<p>Hello <img src=\"cid:pic@x\"></p>");
    // The part before the colon is the file name; the hash is cut off. The names are sorted
    // because the order of the two files within the related part is left open, while the bodies
    // before them and the inner text after them have fixed places.
    std::vector<std::string> files = {leaves[2].substr(0, leaves[2].find(':')), leaves[3].substr(0, leaves[3].find(':'))};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> {"doc.pdf", "pic.png"}));
    EXPECT_EQ(leaves[4], "text/plain:inner text");
}

// The two S/MIME forms differ in what the attachment holds. For multipart/signed it is the whole
// entity with its own Content-Type header, since the signature covers the exact bytes of the
// parts. For pkcs7-mime it is the decoded content alone.
TEST_F(MIMEToMAPI, SecureMessagesKeepTheirProtectedContentAsOneAttachment)
{
    const std::string signedMessage =
        "From: a@example.org\r\nSubject: signed\r\nMIME-Version: 1.0\r\nContent-Type: multipart/signed; "
        "protocol=\"application/pkcs7-signature\"; micalg=sha-256; boundary=\"s\"\r\n\r\n--s\r\nContent-Type: "
        "text/plain\r\n\r\nsigned text\r\n--s\r\nContent-Type: application/pkcs7-signature; name=smime.p7s\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nU0lH\r\n--s--\r\n";
    const std::string encrypted =
        "From: a@example.org\r\nSubject: sealed\r\nMIME-Version: 1.0\r\nContent-Type: application/pkcs7-mime; "
        "smime-type=enveloped-data; name=\"smime.p7m\"\r\nContent-Transfer-Encoding: base64\r\n\r\nRU5D\r\n";
    {
        Ref<IMessage> target(NewMessage());
        ASSERT_EQ(Convert(signedMessage, target.get()), 0);
        EXPECT_EQ(Value(target.get(), PR_MESSAGE_CLASS_W), "IPM.Note.SMIME.MultipartSigned");
        // The signed text is the message's body as well; the entity stays the one attachment.
        EXPECT_EQ(Value(target.get(), PR_BODY_W), "signed text");
        ASSERT_EQ(AttachmentCount(target.get()), 1u);
        Ref<IAttach> a(OpenAttachment(target.get(), 0));
        EXPECT_EQ(Value(a.get(), PR_ATTACH_LONG_FILENAME_W), "SMIME.p7m");
        EXPECT_EQ(Value(a.get(), PR_ATTACH_MIME_TAG_W), "multipart/signed");
        const std::string data = Value(a.get(), PR_ATTACH_DATA_BIN).value_or("");
        // The data must begin with the entity's own header, which carries the boundary needed to
        // split it again. The message's MIME-Version field is not part of the entity and stays
        // out.
        EXPECT_EQ(data.rfind("Content-Type: multipart/signed", 0), 0u) << data;
        EXPECT_EQ(data.find("MIME-Version"), std::string::npos);
    }
    {
        Ref<IMessage> target(NewMessage());
        ASSERT_EQ(Convert(encrypted, target.get()), 0);
        EXPECT_EQ(Value(target.get(), PR_MESSAGE_CLASS_W), "IPM.Note.SMIME");
        ASSERT_EQ(AttachmentCount(target.get()), 1u);
        Ref<IAttach> a(OpenAttachment(target.get(), 0));
        EXPECT_EQ(Value(a.get(), PR_ATTACH_MIME_TAG_W), "application/pkcs7-mime");
        // The base64 transfer encoding has been removed and no header is put in front.
        EXPECT_EQ(Value(a.get(), PR_ATTACH_DATA_BIN), "ENC");
    }
}

// Every refused or failing MAPI call is noticed: a value refused as a warning is logged and the
// message still converts; any failure answers 2.
// A text body in a charset nobody knows, holding UTF-16: read as such, and named in the run's log.
TEST_F(MIMEToMAPI, ABodyInAnUnknownCharsetIsReadAndNamed)
{
    // Collects the log lines so that the test can compare them exactly.
    auto logger = std::make_shared<VelmoorTest::LineLogger>();
    Ref<IMessage> target(NewMessage());
    ASSERT_EQ(Convert("From: a@example.org\r\nSubject: odd\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: text/plain; charset=BadCharset\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                      "AEgAZQBsAGwAbwAsACAAdwBvAHIAbABkAA0ACg==\r\n",
                      target.get(), logger),
              0);
    // The bytes carry no byte order mark, so the big-endian order has to be worked out from the
    // content.
    EXPECT_EQ(Value(target.get(), PR_BODY_W), "Hello, world\r\n");
    // The whole list is compared, so one additional log line from this conversion fails the test
    // too.
    EXPECT_EQ(logger->lines, std::vector<std::string> {"[Info] The text body names the charset \"BadCharset\", which is not "
                                                       "known: it was read as UTF-16BE and may not read as it was written"});
}

TEST_F(MIMEToMAPI, FailingCallsAnswerTwo)
{
    struct Case {
        const char* name;
        // Arms one fault in the provider before the conversion runs.
        std::function<void(mapisim::Faults&)> set;
        int expected;
    };
    // In refuseSetProps the flag after the error code picks the form of the refusal: true reports
    // it as a warning for that one property, false makes the call fail. The same code therefore
    // gives 0 in the first case and 2 in the second.
    const std::vector<Case> cases = {
        {"subject refused as a warning",
         [](mapisim::Faults& f) { f.refuseSetProps[PROP_ID(PR_SUBJECT_W)] = {MAPI_E_NO_ACCESS, true}; }, 0},
        {"subject refused as an error",
         [](mapisim::Faults& f) { f.refuseSetProps[PROP_ID(PR_SUBJECT_W)] = {MAPI_E_NO_ACCESS, false}; }, 2},
        {"ModifyRecipients", [](mapisim::Faults& f) { f.modifyRecipients = MAPI_E_NO_ACCESS; }, 2},
        {"CreateAttach", [](mapisim::Faults& f) { f.createAttach = MAPI_E_NO_ACCESS; }, 2},
        {"attachment data stream", [](mapisim::Faults& f) { f.openProperty = {PR_ATTACH_DATA_BIN, MAPI_E_NO_ACCESS}; }, 2},
        {"embedded message", [](mapisim::Faults& f) { f.openProperty = {PR_ATTACH_DATA_OBJ, MAPI_E_NO_ACCESS}; }, 2},
        {"short stream write", [](mapisim::Faults& f) { f.shortStreamWrite = 3; }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IMessage> target(NewMessage());
        // The fault is set after the target has been made, so that it can hit only the conversion.
        c.set(provider.faults());
        EXPECT_EQ(Convert(kRich, target.get()), c.expected);
        // Faults last until they are cleared, and the next case would inherit this one. The check
        // above is an EXPECT and not an ASSERT, so this line is reached after a mismatch as well.
        provider.faults() = {};
    }
    // The Convert helper cannot be used here, as it expects its text to parse; a null message goes
    // straight to the converter.
    GMimeToMAPIMessageConverter converter(&session);
    Ref<IMessage> target(NewMessage());
    EXPECT_EQ(converter.Convert(nullptr, target.get(), nullptr, nullptr), 2);
}

// The e-mail item reaches the converter through the registration the program makes at start-up,
// and its read mark joins the flags the converter wrote.
// One property of a converted message: its type, and its value as text for strings and numbers.
struct Written {
    uint16_t type = 0;
    // Stays empty for types other than PT_UNICODE and PT_LONG. The edge set test then checks only
    // that such a property is present on both sides.
    std::optional<std::string> value;
};
using WrittenSet = std::map<uint16_t, Written>;

// The plain (not named) properties of the provider's JSON dump.
WrittenSet FromDump(const std::string& json)
{
    WrittenSet out;
    const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    for (const QJsonValue& entry : message.value(QStringLiteral("properties")).toArray()) {
        const QJsonObject prop = entry.toObject();
        // Named properties carry no tag in the dump. FromPST leaves out ids from 0x8000 up for the
        // same reason, so the two sets can be compared.
        if (!prop.contains(QStringLiteral("tag")))
            continue;
        // The tag is hexadecimal text. 0x0037001F splits into type 0x001F here and id 0x0037, the
        // key of the set, below.
        const uint32_t tag = prop.value(QStringLiteral("tag")).toString().toUInt(nullptr, 16);
        Written w {uint16_t(tag & 0xFFFF), std::nullopt};
        const QJsonValue value = prop.value(QStringLiteral("value"));
        if (w.type == PT_UNICODE)
            w.value = value.toString().toStdString();
        else if (w.type == PT_LONG)
            w.value = std::to_string(int32_t(value.toDouble()));
        out[uint16_t(tag >> 16)] = w;
    }
    return out;
}

// Each recipient as "type name <address>", in table order.
std::vector<std::string> RecipientsFromDump(const std::string& json)
{
    std::vector<std::string> out;
    const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    for (const QJsonValue& row : message.value(QStringLiteral("recipients")).toArray()) {
        // Keys are the tags in upper case, prefix included, which is why the lookups below say 0X.
        // A property missing from the row reads as 0 or as an empty string.
        std::map<std::string, QJsonValue> props;
        for (const QJsonValue& entry : row.toObject().value(QStringLiteral("properties")).toArray())
            props[entry.toObject().value(QStringLiteral("tag")).toString().toUpper().toStdString()] =
                entry.toObject().value(QStringLiteral("value"));
        out.push_back(std::to_string(int(props["0X0C150003"].toDouble())) + " " +
                      props["0X3001001F"].toString().toStdString() + " <" + props["0X3003001F"].toString().toStdString() +
                      ">");
    }
    return out;
}

std::vector<std::string> RecipientsFromPST(pstsdk::message& message)
{
    std::vector<std::string> out;
    for (auto it = message.recipient_begin(); it != message.recipient_end(); ++it) {
        const auto row = *it;
        out.push_back(std::to_string(int32_t(row->read_4byte_value(0x0C150003))) + " " +
                      DraveneStringUtilities::WideToUTF8(row->read_string_prop(0x3001001F)) + " <" +
                      DraveneStringUtilities::WideToUTF8(row->read_string_prop(0x3003001F)) + ">");
    }
    return out;
}

// The plain properties of a PST message.
WrittenSet FromPST(pstsdk::message& message)
{
    WrittenSet out;
    const auto& bag = message.get_property_bag();
    for (const uint32_t listed : bag.list_prop_tags()) {
        const uint16_t id = uint16_t(listed >> 16);
        // Ids from 0x8000 up belong to named properties, whose numbers are assigned per store and
        // mean nothing in another one.
        if (id >= 0x8000)
            continue;
        // The type is looked up by id, and the full tag needed for reading is put together from
        // the two.
        const uint32_t type = bag.get_prop_type(uint32_t(id) << 16);
        const uint32_t tag = (uint32_t(id) << 16) | type;
        Written w {uint16_t(type), std::nullopt};
        if (type == PT_UNICODE)
            w.value = DraveneStringUtilities::WideToUTF8(bag.read_string_prop(tag));
        else if (type == PT_LONG)
            w.value = std::to_string(int32_t(bag.read_4byte_value(tag)));
        out[id] = w;
    }
    return out;
}

// Every message of the MIME edge set written into a PST message and into a MAPI message: the MAPI
// message has the PST message's properties with the same values, apart from what the MAPI form
// leaves to the provider or does not write, as listed here.
TEST_F(MIMEToMAPI, EdgeSetHasThePropertiesOfThePSTMessage)
{
    // Declared before the PST file, so that the file object is destroyed first and the directory
    // is removed after it.
    TempDir pstDir;
    const auto pstPath = pstDir / "converted.pst";
    ASSERT_EQ(CreatePSTFromTemplate(SystemPath(pstPath)), 0);
    pstsdk::pst file(pstsdk::open_db_file(SystemPath(pstPath), false));
    auto folder = file.open_root_folder()->open_sub_folder(u"Top of Personal Folders")->create_sub_folder(u"Box", u"IPF.Note");

    // Written only into the PST message: PidTagRtfInSync, the code page of a message without
    // HTML, what the PST writer gives every new message, and without a Date that decodes, the
    // times taken from a Received header (the MAPI form reads no Received and adds no Date).
    const std::set<uint16_t> pstOnly = {0x0E1F, 0x3FDE};
    const std::set<uint16_t> receivedTimes = {0x0039, 0x3008, 0x0E06};
    // The MAPI form always writes the read mark; the provider makes PR_HASATTACH and the
    // display lists (their values are its own).
    const std::set<uint16_t> mapiOnly = {0x0E07, 0x0E1B};
    // The display lists for Bcc, Cc and To. They may appear on the MAPI side alone, and their
    // values are not compared.
    const std::set<uint16_t> providerValues = {0x0E02, 0x0E03, 0x0E04};

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(VELMOOR_MIME_EDGE))
        files.push_back(entry.path());
    // Directory order is unspecified; sorting gives the same run order everywhere.
    std::sort(files.begin(), files.end());
    // Without files the loop would do nothing and the test would pass without checking anything.
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        // Binary mode keeps the line endings as stored, which matters for messages with bare CR or
        // LF.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        const auto parsed = ParseMessage(text);
        ASSERT_TRUE(parsed);
        const char* date = g_mime_object_get_header(GMIME_OBJECT(parsed.get()), "Date");
        // True only if the header exists and its date decodes. A Date that cannot be decoded is
        // treated like a missing one in both exemptions below.
        const bool hasDate = date && mimeprops::DecodeHeaderDate(date);

        auto pstMessage = folder->create_message(u"IPM.Note");
        // The ids a new message has before any conversion. They are taken now because afterwards
        // they could not be told from what the converter wrote.
        std::set<uint16_t> newMessage;
        for (const uint32_t tag : pstMessage->get_property_bag().list_prop_tags())
            newMessage.insert(uint16_t(tag >> 16));
        GMimeToPSTMessageConverter pstConverter(file);
        const int pstResult = pstConverter.Convert(parsed.get(), pstMessage, true);
        pstMessage->save();
        // Read after the save, so the set shows the message as it was written.
        const WrittenSet pst = FromPST(*pstMessage);

        Ref<IMessage> target(NewMessage());
        const int mapiResult = Convert(text, target.get());
        // The two answers have to agree, but they need not be 0: a file that one converter refuses
        // must be refused by the other.
        EXPECT_EQ(mapiResult, pstResult);
        const std::string dump = mapisim::DumpMessage(target.get());
        const WrittenSet mapi = FromDump(dump);
        EXPECT_EQ(RecipientsFromDump(dump), RecipientsFromPST(*pstMessage));

        for (const auto& [id, w] : pst) {
            const auto found = mapi.find(id);
            if (found == mapi.end()) {
                // A property missing from the MAPI message passes for one of three reasons: it is
                // listed as PST only, every new PST message has it, or it is a time and the mail
                // has no Date that decodes.
                EXPECT_TRUE(pstOnly.count(id) || newMessage.count(id) || (!hasDate && receivedTimes.count(id)))
                    << "only in the PST message: 0x" << std::hex << id;
                continue;
            }
            // 0x007D holds the transport headers. Without a usable Date the two forms may differ
            // there, since the MAPI form adds none, so only its presence is checked.
            const bool ownValue = providerValues.count(id) || (id == 0x007D && !hasDate);
            if (w.value && found->second.value && !ownValue)
                EXPECT_EQ(*found->second.value, *w.value) << "0x" << std::hex << id;
        }
        // The other direction: the converter must not write anything that the PST form lacks,
        // apart from the listed ids.
        for (const auto& [id, w] : mapi)
            if (!pst.count(id))
                EXPECT_TRUE(mapiOnly.count(id) || providerValues.count(id)) << "only in the MAPI message: 0x" << std::hex << id;
    }
}

TEST_F(MIMEToMAPI, TheEmailItemRestoresThroughTheRegisteredConverter)
{
    // The item finds its converter through the registration, so this has to come before the
    // conversion.
    RegisterConverters();
    const std::string text = "Subject: restored\r\nFrom: a@example.com\r\nTo: b@example.com\r\n\r\nbody\r\n";
    // The item gets its own copy of the bytes together with the read flag, which is the only
    // source of a read mark here.
    EMLEmailAsset item(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), IAsset::ReadFlag);
    Ref<IMessage> target(NewMessage());
    EXPECT_EQ(item.ConvertToMAPIMessage(target.get(), &session, nullptr, nullptr), 0);
    EXPECT_EQ(Value(target.get(), PR_SUBJECT_W), "restored");
    // The mail has no X-Mozilla-Status, for which the converter writes flags 0. The read bit
    // therefore comes from the item, and the exact match shows that no other flag is set.
    EXPECT_EQ(Value(target.get(), PR_MESSAGE_FLAGS), std::to_string(MSGFLAG_READ));
    EXPECT_EQ(Value(target.get(), PR_DISPLAY_TO_W), "b@example.com");
}

}  // namespace mapisimtest::mimetomapitest
