/*
 * Checks the text that OLMMessageToRFCConverter makes from small synthesized OLM messages, in EML
 * and MBOX form. A test builds or opens an archive with OLMTestArchive, wraps XML fields into a
 * message that shares the archive's entry index, and converts it, usually through OLMConvert with
 * a fixed seed. The output is then searched as raw text or parsed by Python into headers, a part
 * tree and leaf parts. The last two tests go through OLMEmailAsset instead, so they call
 * RegisterOLMConverters first and put default hooks back at the end, because the hooks are state
 * shared with other tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "converters/olm/OLMConvertersRegistration.h"
#include "converters/olm/OLMMessageToRFCConverter.h"
#include "core/time/MailDates.h"
#include "sources/olm/OLMAssets.h"
#include "streams/ContainerData.h"
#include "sources/olm/OLMConversionHooks.h"
#include "tests/converters/mail/ParsedEmail.h"
#include "tests/sources/olm/OLMTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

const std::string kOLMInbox = "Accounts/me@example.com/com.microsoft.__Messages/Inbox/";
// Serves both as the prefix of entry names in the built archive and of the attachment URLs in the
// XML; the two must agree for an attachment to be found.
const std::string kOLMFiles = kOLMInbox + "com.microsoft.__Attachments/";

// An archive of attachment files, opened, with its entry index.
struct OLMTestArchive {
    // Declared before `reader`, so it is destroyed after it: the archive file is let go before its
    // directory object ends.
    VelmoorTest::TempDir dir;
    std::shared_ptr<OLMFileProxy> reader;
    // Messages made by Message() get this same pointer, not a copy of the map, so they see the
    // entries that Open() filled in.
    std::shared_ptr<OLMAttachmentIndex> index = std::make_shared<OLMAttachmentIndex>();

    // Builds a new archive in `dir`. The added message entry means that even an empty `files`
    // gives an archive with one entry; the tests convert messages made by Message(), not that
    // entry.
    explicit OLMTestArchive(const std::vector<std::pair<std::string, std::string>>& files)
    {
        auto entries = files;
        entries.emplace_back(kOLMInbox + "message_00001.xml", "@message:unused");
        Open(OLMTest::BuildArchive(dir.Path(), "a.olm", entries));
    }
    // Opens an archive that already exists, such as a fixture with damaged data; `dir` holds
    // nothing of it then.
    explicit OLMTestArchive(const std::filesystem::path& archive) { Open(archive); }

    // Fills the index by walking the archive once, from entry name to locator. If a name occurs
    // twice, the later entry replaces the earlier one. The index is not cleared here, which is
    // enough because each constructor calls this once.
    void Open(const std::filesystem::path& archive)
    {
        reader = std::make_shared<OLMFileProxy>(VelmoorTest::SystemPath(archive));
        EXPECT_TRUE(reader->Open());
        OLMArchiveEntryInfo info;
        reader->ResetEnumeration();
        while (reader->GetNextEntry(info))
            (*index)[info.name] = info.locator;
    }

    // `fields` is pasted into the XML as it stands, so callers escape markup themselves: a body of
    // "<p>" has to be passed as "&lt;p&gt;".
    std::shared_ptr<OLMEmailMessage> Message(const std::string& fields) const
    {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<emails><email>" + fields + "</email></emails>";
        return std::make_shared<OLMEmailMessage>(xml.data(), xml.size(), index);
    }
};

// Describes one attachment; its bytes stay in the archive under `url`. `size` is the size the XML
// declares, which need not match the entry but matters when the entry is missing: 0 gives an empty
// part, 7 fails the message. The strings are not escaped here.
std::string OLMAttachmentXml(const std::string& url, const std::string& name, const std::string& type, int size,
                             const std::string& contentId = "")
{
    std::string xml = "<messageAttachment OPFAttachmentURL=\"" + url + "\" OPFAttachmentName=\"" + name +
                      "\" OPFAttachmentContentType=\"" + type + "\" OPFAttachmentContentFileSize=\"" +
                      std::to_string(size) + "\"";
    // The attribute is left out rather than written empty, since a content id is what makes the
    // image cases below inline parts instead of plain files.
    if (!contentId.empty())
        xml += " OPFAttachmentContentID=\"" + contentId + "\"";
    return xml + "/>";
}

// Keeps the order of `items`, which the structure test relies on when it expects two inline images
// to come out reversed.
std::string OLMAttachmentList(const std::vector<std::string>& items)
{
    std::string xml = "<OPFMessageCopyAttachmentList>";
    for (const auto& item : items)
        xml += item;
    return xml + "</OPFMessageCopyAttachmentList>";
}

// A complete set of headers for tests that look at something else. The Message-ID element has to
// stay last: AssetFormsAreTheConvertersBytes cuts the string where that element begins to get a
// message without an id, and would lose whatever followed it.
const std::string kOLMHeaderFields =
    "<OPFMessageCopySubject>Report</OPFMessageCopySubject>"
    "<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>"
    "<OPFMessageCopyFromAddresses><emailAddress OPFContactEmailAddressAddress=\"ann@example.com\" "
    "OPFContactEmailAddressName=\"Ann\"/></OPFMessageCopyFromAddresses>"
    "<OPFMessageCopyToAddresses><emailAddress OPFContactEmailAddressAddress=\"bob@example.com\" "
    "OPFContactEmailAddressName=\"Bob\"/></OPFMessageCopyToAddresses>"
    "<OPFMessageCopyMessageID>report-1@example.com</OPFMessageCopyMessageID>";

// Makes a new converter for each call, so no numbering carries over from an earlier conversion and
// equal seeds give equal text. `text` is replaced even when the conversion fails. For MBOX the
// result lacks the "From " separator line, which comes from the asset.
int OLMConvert(const OLMTestArchive& archive, OLMEmailMessage* message, bool mbox, std::string& text, int32_t seed = 7)
{
    OLMMessageToRFCConverter converter(false, mbox, seed);
    std::ostringstream out;
    const int result = converter.Convert(out, message, archive.reader, nullptr, nullptr);
    text = out.str();
    return result;
}

// Finds a line feed with no carriage return before it, including one at the very start: "a\r\nb"
// gives false, "a\nb" and "\n" give true. A carriage return alone is not reported.
bool OLMHasBareLineFeed(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return true;
    return false;
}

}  // namespace

// The structures a synthesized message takes, each read by Python without a defect: the part
// tree, the decoded bodies and the attachment bytes as stored in the archive.
TEST(OLMMessageToRFC, StructuresReadWithoutDefects)
{
    // The contents are chosen to need care: a control byte, mixed line ends, and in the inner
    // message bare line feeds and a body line that begins with "From ". Some sizes declared below
    // differ from the stored ones (25 bytes in b.png, declared as 30) and the conversion must
    // still succeed.
    const std::string fileA = "first file\n";
    const std::string fileB = "second\r\nfile with \x01 bytes";
    const std::string inner = "From: Cy <cy@example.com>\nSubject: Inner\n\nInner body\nFrom here on\n";
    OLMTestArchive archive({{kOLMFiles + "a.txt", fileA}, {kOLMFiles + "b.png", fileB},
                            {kOLMFiles + "c.png", fileB}, {kOLMFiles + "m.eml", inner}});
    // `tree` has one line per part, indented two spaces per level. `filenames` has one entry per
    // leaf part, "" for a part without a name, so multiparts and the message/rfc822 wrapper do not
    // count: "html only" has three tree lines but two names. The cases also fix that HTML alone
    // gains a plain text part, that related parts nest inside mixed, and that an AppleDouble
    // attachment goes out as application/octet-stream.
    struct Case {
        const char* what;
        std::string fields;
        std::vector<std::string> tree;
        std::vector<std::string> filenames;
    } cases[] = {
        {"plain only", "<OPFMessageCopyBody>Hello\nthere</OPFMessageCopyBody>", {"text/plain"}, {""}},
        {"html only",
         "<OPFMessageGetHasHTML>1</OPFMessageGetHasHTML><OPFMessageCopyHTMLBody>&lt;p&gt;Hi&lt;/p&gt;"
         "</OPFMessageCopyHTMLBody>",
         {"multipart/alternative", "  text/plain", "  text/html"},
         {"", ""}},
        {"html, inline and file",
         "<OPFMessageGetHasHTML>1</OPFMessageGetHasHTML><OPFMessageCopyHTMLBody>&lt;img src=\"cid:c1\"&gt;"
         "</OPFMessageCopyHTMLBody>" +
             OLMAttachmentList({OLMAttachmentXml(kOLMFiles + "b.png", "b.png", "image/png", 30, "c1"),
                                OLMAttachmentXml(kOLMFiles + "a.txt", "a.txt", "text/plain", 11)}),
         {"multipart/mixed", "  multipart/related", "    multipart/alternative", "      text/plain", "      text/html",
          "    image/png", "  text/plain"},
         {"", "", "b.png", "a.txt"}},
        {"inline only, reversed",
         "<OPFMessageCopyBody>see</OPFMessageCopyBody>" +
             OLMAttachmentList({OLMAttachmentXml(kOLMFiles + "b.png", "b.png", "image/png", 30, "c1"),
                                OLMAttachmentXml(kOLMFiles + "c.png", "c.png", "image/png", 30, "c2")}),
         {"multipart/related", "  text/plain", "  image/png", "  image/png"},
         {"", "c.png", "b.png"}},
        {"attached message and appledouble",
         "<OPFMessageCopyBody>fwd</OPFMessageCopyBody>" +
             OLMAttachmentList({OLMAttachmentXml(kOLMFiles + "m.eml", "Inner.eml", "message/rfc822", 60),
                                OLMAttachmentXml(kOLMFiles + "a.txt", "\xC3\xA9t\xC3\xA9.txt", "Multipart/AppleDouble", 11)}),
         {"multipart/mixed", "  text/plain", "  message/rfc822", "    text/plain", "  application/octet-stream"},
         {"", "", "\xC3\xA9t\xC3\xA9.txt"}},
    };
    VelmoorTest::TempDir dir;
    for (const Case& c : cases) {
        auto message = archive.Message(kOLMHeaderFields + c.fields);
        std::string eml;
        ASSERT_EQ(OLMConvert(archive, message.get(), false, eml), 0) << c.what;
        // This covers the attached message too, whose stored lines end in a bare line feed and so
        // have to be rewritten on the way out.
        EXPECT_FALSE(OLMHasBareLineFeed(eml)) << c.what;
        const VelmoorTest::Parsed parsed = VelmoorTest::ParseWithPython(dir, eml);
        EXPECT_TRUE(parsed.defects.empty()) << c.what << "\n" << eml;
        EXPECT_EQ(parsed.tree, c.tree) << c.what << "\n" << eml;
        std::vector<std::string> names;
        for (const auto& part : parsed.parts)
            names.push_back(part.filename);
        EXPECT_EQ(names, c.filenames) << c.what;
        EXPECT_EQ(parsed.Header("from"), "Ann <ann@example.com>");
        // The field holds the id without angle brackets; the converter adds them.
        EXPECT_EQ(parsed.Header("message-id"), "<report-1@example.com>");
        // 1614834367 is the sent time 2021-03-04T05:06:07 read as UTC, so a shift by the local
        // time zone would fail here.
        EXPECT_EQ(parsed.Header("date"), Utilities::FormatRFC2822Date(1614834367, nullptr));
        // Both names stand for the file "first file\n" of the archive.
        for (const auto& part : parsed.parts)
            if (part.filename == "a.txt" || part.filename == "\xC3\xA9t\xC3\xA9.txt")
                EXPECT_EQ(part.sha256, "7ca46ed8705ae80e983715aa2d60e4c49c87465c9d9467cafddf02bfadf6fc77") << c.what;
        // Selected by the label, so renaming that case would silently skip these checks. The
        // conversion to std::string makes this compare text, not pointers.
        if (std::string(c.what) == "plain only") {
            EXPECT_EQ(VelmoorTest::Normal(parsed.parts[0].text), "Hello\nthere");
            // Besides the wording, this pins the order: Content-Type follows directly on the
            // MIME-Version line.
            EXPECT_NE(eml.find("MIME-Version: 1.0 (Converted by Dravene MIME Engine Ver 2.0)\r\nContent-Type: text/plain"),
                      std::string::npos);
        }
    }
}

// Names, subjects and addresses never go out raw: CR LF in any of them cannot start a header;
// non-ASCII names are encoded words; a quote in a name is escaped. Two Reply-To addresses stay two.
TEST(OLMMessageToRFC, HeaderValuesAreEncoded)
{
    // The vector type is spelled out because a bare {} could also mean the constructor that takes
    // a path.
    OLMTestArchive archive(std::vector<std::pair<std::string, std::string>>{});
    // The line breaks are written as character references because XML turns raw ones inside an
    // attribute into spaces; this way real CR LF reaches the names and addresses.
    auto message = archive.Message(
        "<OPFMessageCopySubject>Hi&#13;&#10;Bcc: victim@example.com</OPFMessageCopySubject>"
        "<OPFMessageCopyFromAddresses><emailAddress OPFContactEmailAddressAddress=\"ann@example.com\" "
        "OPFContactEmailAddressName=\"J\xC3\xBCrgen &quot;JJ&quot;\"/></OPFMessageCopyFromAddresses>"
        "<OPFMessageCopyToAddresses><emailAddress OPFContactEmailAddressAddress=\"bob@example.com\" "
        "OPFContactEmailAddressName=\"Bob&#13;&#10;X-Injected: 1\"/>"
        "<emailAddress OPFContactEmailAddressAddress=\"a@example.com&#13;&#10;Cc: evil@example.com\" "
        "OPFContactEmailAddressName=\"Al\"/></OPFMessageCopyToAddresses>"
        "<OPFMessageCopyReplyToAddresses><emailAddress OPFContactEmailAddressAddress=\"r1@example.com\" "
        "OPFContactEmailAddressName=\"R, One\"/><emailAddress OPFContactEmailAddressAddress=\"r2@example.com\"/>"
        "</OPFMessageCopyReplyToAddresses>"
        "<OPFMessageCopyInReplyTo>&lt;x@y&gt;&#13;&#10;X-Other: 2</OPFMessageCopyInReplyTo>"
        "<OPFMessageCopyBody>b</OPFMessageCopyBody>");
    std::string eml;
    ASSERT_EQ(OLMConvert(archive, message.get(), false, eml), 0);
    VelmoorTest::TempDir dir;
    const VelmoorTest::Parsed parsed = VelmoorTest::ParseWithPython(dir, eml);
    EXPECT_TRUE(parsed.defects.empty()) << eml;
    for (const char* header : {"bcc", "cc", "x-injected", "x-other"})
        EXPECT_EQ(parsed.Header(header), "<none>") << header << "\n" << eml;
    // The text after the break must survive inside the subject; dropping it would also hide the
    // Bcc, but lose data.
    EXPECT_NE(parsed.Header("subject").find("victim"), std::string::npos);
    EXPECT_EQ(parsed.Header("from"), "\"J\xC3\xBCrgen \\\"JJ\\\"\" <ann@example.com>");
    // The comma in "R, One" has to be quoted, or the name would read as two list entries. An
    // address without a name uses the address itself as the display name.
    EXPECT_EQ(parsed.Header("reply-to"), "\"R, One\" <r1@example.com>, \"r2@example.com\" <r2@example.com>");
    // Checked on the raw text, since the parsed header above is already decoded and would look the
    // same if the name had gone out as plain UTF-8.
    EXPECT_NE(eml.find("From: =?utf-8?B?"), std::string::npos) << eml;
}

// Message-IDs: stored ones are kept (brackets added), also the shape an older rule rewrote; an
// item without one gets a stable id of the program's own domain. Equal seeds give equal text; one
// converter numbers its conversions apart.
TEST(OLMMessageToRFC, MessageIdsAndSeeds)
{
    OLMTestArchive archive(std::vector<std::pair<std::string, std::string>>{});
    // Converts a message with the given stored id, or with no id element when `stored` is empty,
    // and returns what stands between "Message-ID:" (11 characters) and the next CR. The result is
    // not trimmed, so the comparisons below also require that no space follows the colon.
    const auto idOf = [&](const std::string& stored) {
        auto message = archive.Message("<OPFMessageCopySubject>s</OPFMessageCopySubject>" +
                                       (stored.empty() ? std::string() : "<OPFMessageCopyMessageID>" + stored +
                                                                             "</OPFMessageCopyMessageID>"));
        std::string eml;
        EXPECT_EQ(OLMConvert(archive, message.get(), false, eml), 0);
        const size_t at = eml.find("Message-ID:");
        return eml.substr(at + 11, eml.find('\r', at) - at - 11);
    };
    EXPECT_EQ(idOf("abc@example.com"), "<abc@example.com>");
    EXPECT_EQ(idOf("&lt;12345678.9@x.com&gt;"), "<12345678.9@x.com>");
    EXPECT_EQ(idOf("12345678.9%1@x.com"), "<12345678.9%1@x.com>");
    // Each call of idOf makes its own message and converter, both with seed 7, so the generated id
    // may not depend on which object made it.
    const std::string generated = idOf("");
    EXPECT_EQ(generated, idOf(""));
    EXPECT_NE(generated.find("@converted.velmoor.invalid>"), std::string::npos) << generated;

    // Without a stored Message-ID the text has to contain generated values, which is what the seed
    // comparisons need.
    auto message = archive.Message("<OPFMessageCopySubject>s</OPFMessageCopySubject>"
                                   "<OPFMessageGetHasHTML>1</OPFMessageGetHasHTML>");
    std::string a, b;
    OLMConvert(archive, message.get(), false, a, 99);
    OLMConvert(archive, message.get(), false, b, 99);
    EXPECT_EQ(a, b);
    // The same converter converts the same message twice, and the results must differ; otherwise
    // two items without an id, converted in one run, could end up with equal ones.
    OLMMessageToRFCConverter one(false, false, 99);
    std::ostringstream first, second;
    one.Convert(first, message.get(), archive.reader, nullptr, nullptr);
    one.Convert(second, message.get(), archive.reader, nullptr, nullptr);
    EXPECT_NE(first.str(), second.str());
}

// Date lines come only from a sent or modification date the item holds; a missing or zero date
// writes none of them. An empty subject element still gives a Subject line.
TEST(OLMMessageToRFC, DatesAndSubjectLines)
{
    OLMTestArchive archive(std::vector<std::pair<std::string, std::string>>{});
    // `dated` stands for the Date and the Received line together: they appear or are missing as a
    // pair. The second case is 0 in Unix seconds and counts as no date, and a received time alone
    // gives neither line. `subject` means a Subject line with an empty value.
    struct Case {
        std::string fields;
        bool dated;
        bool subject;
    } cases[] = {
        {"", false, false},
        {"<OPFMessageCopySentTime>1970-01-01T00:00:00</OPFMessageCopySentTime>", false, false},
        {"<OPFMessageCopyReceivedTime>2021-03-04T05:06:07</OPFMessageCopyReceivedTime>", false, false},
        {"<OPFMessageCopyModDate>2021-03-04T05:06:07</OPFMessageCopyModDate><OPFMessageCopySubject/>", true, true},
    };
    for (const Case& c : cases) {
        auto message = archive.Message(c.fields);
        std::string eml;
        ASSERT_EQ(OLMConvert(archive, message.get(), false, eml), 0);
        // The search includes the preceding line end, so a header whose name merely ends in "Date"
        // does not match.
        EXPECT_EQ(eml.find("\r\nDate: ") != std::string::npos, c.dated) << eml;
        EXPECT_EQ(eml.find("Received: ") != std::string::npos, c.dated) << eml;
        EXPECT_EQ(eml.find("1970"), std::string::npos) << eml;
        EXPECT_EQ(eml.find("Subject: \r\n") != std::string::npos, c.subject) << eml;
    }
}

// A stored source is the output with only its line ends adjusted: CR LF for EML, LF and quoted
// "From " lines for MBOX.
TEST(OLMMessageToRFC, StoredSourcePassesThrough)
{
    OLMTestArchive archive(std::vector<std::pair<std::string, std::string>>{});
    // The stored text mixes LF and CR LF, and its Subject differs from the subject field, so the
    // output shows which of the two was used. "&gt;From again" is a line that already carries a
    // quote mark.
    auto message = archive.Message("<OPFMessageCopySubject>xml</OPFMessageCopySubject><OPFMessageCopySource>"
                                   "Subject: kept\nX-A: 1\r\n\r\nFrom the start\n&gt;From again\n"
                                   "</OPFMessageCopySource>");
    std::string eml, mbox;
    ASSERT_EQ(OLMConvert(archive, message.get(), false, eml), 0);
    EXPECT_EQ(eml, "Subject: kept\r\nX-A: 1\r\n\r\nFrom the start\r\n>From again\r\n");
    ASSERT_EQ(OLMConvert(archive, message.get(), true, mbox), 0);
    // Quoting adds one ">" to a line that is "From " after zero or more ">": "From the start"
    // becomes ">From the start" and ">From again" becomes ">>From again". Taking one mark off
    // gives back both lines, which would not work if the second were left alone.
    EXPECT_EQ(mbox, "Subject: kept\nX-A: 1\n\n>From the start\n>>From again\n");

    // An empty source element is no source: the message is written from its fields.
    auto empty = archive.Message("<OPFMessageCopySubject>xml</OPFMessageCopySubject><OPFMessageCopySource/>");
    ASSERT_EQ(OLMConvert(archive, empty.get(), false, eml), 0);
    EXPECT_NE(eml.find("Subject: xml\r\n"), std::string::npos) << eml;
}

// Attachments that cannot be copied fail the message with nothing written and a log line; an
// empty attachment without entry is written empty with a warning; a null item answers 2.
TEST(OLMMessageToRFC, AttachmentFailures)
{
    VelmoorTest::LogCapture log;
    OLMTestArchive archive({{kOLMFiles + "a.txt", "content"}});
    // The good attachment comes first and the missing one second, so the failure turns up after
    // something could already have been written.
    const std::string missing = OLMAttachmentList({OLMAttachmentXml(kOLMFiles + "a.txt", "a.txt", "text/plain", 7),
                                                   OLMAttachmentXml(kOLMFiles + "gone.txt", "gone.txt", "text/plain", 7)});
    std::string text = "untouched";
    std::ostringstream out;
    OLMMessageToRFCConverter converter(false, false, 1);
    // The message is a temporary that lives until the end of the full expression, so the raw
    // pointer from get() stays valid for the whole Convert call.
    EXPECT_EQ(converter.Convert(out, archive.Message("<OPFMessageCopyBody>b</OPFMessageCopyBody>" + missing).get(),
                                archive.reader, nullptr, nullptr),
              2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(log.Text().find("gone.txt"), std::string::npos) << log.Text();
    // Uses the same stream as the failed conversion before it, so the check that follows shows
    // that neither call wrote to it.
    EXPECT_EQ(converter.Convert(out, nullptr, archive.reader, nullptr, nullptr), 2);
    EXPECT_EQ(out.str(), "");

    // Size 0 without entry: an empty part that keeps the name.
    auto empty = archive.Message("<OPFMessageCopyBody>b</OPFMessageCopyBody>" +
                                 OLMAttachmentList({OLMAttachmentXml(kOLMFiles + "none.txt", "none.txt", "text/plain", 0)}));
    // The declared size decides: the same kind of missing entry made the message fail above with
    // size 7.
    ASSERT_EQ(OLMConvert(archive, empty.get(), false, text), 0);
    VelmoorTest::TempDir dir;
    const VelmoorTest::Parsed parsed = VelmoorTest::ParseWithPython(dir, text);
    EXPECT_TRUE(parsed.defects.empty()) << text;
    // An ASSERT because parts[1] is read next and must exist.
    ASSERT_EQ(parsed.parts.size(), 2u) << text;
    EXPECT_EQ(parsed.parts[1].filename, "none.txt");
    EXPECT_NE(log.Text().find("none.txt"), std::string::npos);

    // An entry whose stored checksum does not match its bytes, in both access modes.
    for (const char* name : {"badcrc.olm", "badcrc-direct.olm"}) {
        OLMTestArchive damaged(OLMTest::Fixtures() / name);
        auto message = damaged.Message(
            "<OPFMessageCopyBody>b</OPFMessageCopyBody>" +
            OLMAttachmentList({OLMAttachmentXml("Local/data.bin", "data.bin", "application/octet-stream", 500)}));
        std::ostringstream damagedOut;
        OLMMessageToRFCConverter reader(false, false, 1);
        // A wrong checksum shows only once the entry's bytes have been read to their end, so an
        // empty stream here means that the output is held back until the attachments have been
        // read.
        EXPECT_EQ(reader.Convert(damagedOut, message.get(), damaged.reader, nullptr, nullptr), 2) << name;
        EXPECT_EQ(damagedOut.str(), "") << name;
    }
}

// Through the registered hook, the asset's EML and MBOX forms: the mbox of several items counts
// them all, body lines that begin with "From " are quoted and come back.
TEST(OLMMessageToRFC, AssetFormsThroughTheHook)
{
    // The asset converts through the hooks, so they have to be in place before the first
    // ConvertToMBOX.
    RegisterOLMConverters();
    OLMTestArchive archive({{kOLMFiles + "a.txt", "From a file\n"}});
    // One stream takes the three items in turn, so each conversion must append a complete mbox
    // entry with its own separator.
    std::ostringstream mbox;
    for (int i = 0; i < 3; ++i) {
        auto message = archive.Message(kOLMHeaderFields + "<OPFMessageCopyBody>From me\nline " + std::to_string(i) +
                                       "</OPFMessageCopyBody>" +
                                       OLMAttachmentList({OLMAttachmentXml(kOLMFiles + "a.txt", "a.txt", "text/plain", 12)}));
        OLMEmailAsset asset(message, archive.reader);
        ASSERT_EQ(asset.ConvertToMBOX(mbox, nullptr, nullptr), 0);
        auto eml = std::make_shared<DVStringData>(std::make_shared<std::string>());
        ASSERT_EQ(asset.ConvertToEML(eml, nullptr, nullptr), 0);
    }
    GetOLMConversionHooks() = OLMConversionHooks();
    VelmoorTest::TempDir dir;
    const auto file = dir.Path() / "all.mbox";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before Python opens it. Binary mode keeps the line ends as they were made.
    std::ofstream(file, std::ios::binary) << mbox.str();
    // Python's mbox reader starts a new message at a line beginning with "From ", so an unquoted
    // "From me" would raise the count above 3. The script stands in double quotes for the shell
    // and must not contain any itself.
    const std::string command = "/usr/bin/python3 -c \"import mailbox,sys,email.policy\n"
                                "box = mailbox.mbox(sys.argv[1])\n"
                                "print(len(box), sum(len(m.defects) for m in box))\" '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[64] = {};
    // When the pipe cannot be opened, nothing is read and the comparison below fails on an empty
    // string.
    const size_t n = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
    if (pipe)
        ::pclose(pipe);
    EXPECT_EQ(std::string(buffer, n), "3 0\n") << mbox.str();
}

// The asset's EML and MBOX forms, which pass the message on as it is made, are the bytes the
// converter makes into a string, for messages of every shape: bodies longer than the encoder's and
// the line rewriting's pieces with escapes, "From " lines and line ends of every kind across
// their edges, a body made from HTML, attachments, a generated Message-ID, a stored source.
TEST(OLMMessageToRFC, AssetFormsAreTheConvertersBytes)
{
    RegisterOLMConverters();
    OLMTestArchive archive({{kOLMFiles + "a.txt", "From a file\n"}, {kOLMFiles + "b.png", "PNG\r\n\x1A\n"}});
    std::string longBody;
    for (int i = 0; longBody.size() < 200000; ++i)
        longBody += (i % 7 == 0 ? "From line " : "line ") + std::to_string(i) + (i % 5 == 0 ? " \t" : "") +
                    std::string(static_cast<size_t>(i % 90), 'x') + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r") +
                    (i % 11 == 0 ? "caf\xC3\xA9 = &amp; &lt;" : "");
    // Each round adds 20 + 65529 + 1 = 65550 bytes, 14 more than 65536, so the line ends shift
    // against multiples of 65536 from round to round. Three rounds after the 17 bytes of header
    // give 196667 bytes. The text ends in a lone CR, which has no next byte to tell whether an LF
    // follows.
    std::string source = "Subject: kept\r\n\r\n";
    while (source.size() < 3 * 65536)
        source += "From the start\rline\n" + std::string(65536 - 7, 'y') + "\r";
    const std::string html = "<OPFMessageGetHasHTML>1</OPFMessageGetHasHTML><OPFMessageCopyHTMLBody>&lt;p&gt;" +
                             longBody + "&lt;/p&gt;</OPFMessageCopyHTMLBody>";
    const std::string attachments =
        OLMAttachmentList({OLMAttachmentXml(kOLMFiles + "b.png", "b.png", "image/png", 8, "c1"),
                           OLMAttachmentXml(kOLMFiles + "a.txt", "a.txt", "text/plain", 12)});
    // The headers up to, but not including, the Message-ID element, which makes the converter
    // generate an id.
    const std::string noId = kOLMHeaderFields.substr(0, kOLMHeaderFields.find("<OPFMessageCopyMessageID>"));
    const std::pair<const char*, std::string> cases[] = {
        {"long plain body", kOLMHeaderFields + "<OPFMessageCopyBody>" + longBody + "</OPFMessageCopyBody>"},
        {"long plain body, generated id",
         noId + "<OPFMessageCopyBody>" + longBody + "</OPFMessageCopyBody>"},
        {"html body, attachments, generated id", noId + html + attachments},
        {"plain and html body", kOLMHeaderFields + "<OPFMessageCopyBody>Plain\n</OPFMessageCopyBody>" + html},
        {"no body", kOLMHeaderFields},
        {"stored source", "<OPFMessageCopySource>" + source + "</OPFMessageCopySource>"},
    };
    for (const auto& [what, fields] : cases) {
        SCOPED_TRACE(what);
        auto message = archive.Message(fields);
        OLMEmailAsset asset(message, archive.reader);
        const std::string fromLine = asset.GetMboxFromLine();
        // The seed the asset gives the converter.
        const auto seed = static_cast<int32_t>(static_cast<uint32_t>(asset.GetDate()));
        for (const bool mbox : {false, true}) {
            std::string expected;
            ASSERT_EQ(OLMConvert(archive, message.get(), mbox, expected, seed), 0);
            std::string converted;
            if (mbox) {
                std::ostringstream out;
                ASSERT_EQ(asset.ConvertToMBOX(out, nullptr, nullptr), 0);
                converted = out.str();
                // The asset adds the framing that the converter leaves out: the separator line
                // before the message and two line feeds after it.
                expected = fromLine + expected + "\n\n";
            } else {
                // `text` is the string the container writes to, kept here so that the result can
                // be read after the container is gone.
                auto text = std::make_shared<std::string>();
                ASSERT_EQ(asset.ConvertToEML(std::make_shared<DVStringData>(text), nullptr, nullptr), 0);
                converted = *text;
            }
            EXPECT_EQ(converted.size(), expected.size()) << mbox;
            // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of some
            // 200,000 bytes; the size check above gives a first hint instead.
            EXPECT_TRUE(converted == expected) << mbox;
        }
    }
    GetOLMConversionHooks() = OLMConversionHooks();
}
