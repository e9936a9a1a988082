// Archive e-mails written into PST messages by the engine and read back: the item's fields case
// by case, one rich item as the engine, pffexport and pypff read it, Reply-To lists through the
// MIME form, stored sources through the MIME converter, and the attachments an archive cannot
// deliver, which never count as converted.
#include <gtest/gtest.h>

#include <gmime/gmime.h>

#include <fstream>
#include <set>
#include <sstream>

#include "assets/mime/GMimeMessageConverters.h"
#include "converters/mail/PSTMessageConversion.h"
#include "converters/olm/OLMConvertersRegistration.h"
#include "converters/olm/OLMtoPSTMailConverter.h"
#include "pst/messaging/OneOffEntryId.h"
#include "sources/olm/OLMConversionHooks.h"
#include "streams/MimeLibrary.h"
#include "tests/converters/olm/OLMMailTestSupport.h"
#include "tests/pst/PeerTools.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;
using namespace VelmoorTest::olmmail;

namespace olmtopstmailtest {

// In each tag the upper 16 bits are the property id and the lower 16 the type: 001F Unicode
// string, 0040 time, 0003 32-bit integer, 0102 binary.
constexpr uint32_t kSubject = 0x0037001F;
constexpr uint32_t kSubmit = 0x00390040;
constexpr uint32_t kLastModified = 0x30080040;
constexpr uint32_t kDelivery = 0x0E060040;
constexpr uint32_t kImportance = 0x00170003;
constexpr uint32_t kFlags = 0x0E070003;
// The From set: the person the message is sent for. The sender set below names who sent it; the
// two are written side by side even when the item gives just one of them.
constexpr uint32_t kFromEntryId = 0x00410102, kFromName = 0x0042001F, kFromType = 0x0064001F,
                   kFromAddress = 0x0065001F;
constexpr uint32_t kSenderEntryId = 0x0C190102, kSenderName = 0x0C1A001F, kSenderType = 0x0C1E001F,
                   kSenderAddress = 0x0C1F001F;
constexpr uint32_t kDisplayTo = 0x0E04001F, kDisplayCc = 0x0E03001F, kDisplayBcc = 0x0E02001F;
// Reply-To is kept twice: as text lists of names and addresses joined by semicolons, and as a
// binary list of entry ids.
constexpr uint32_t kReplyNames = 0x0050001F, kReplyAddresses = 0x3FFC001F, kReplyEntries = 0x004F0102;
constexpr uint32_t kBody = 0x1000001F, kHtml = 0x10130102, kCodePage = 0x3FDE0003;

// The tags handed to ReadProps, whose result the cases are checked against. A tag newly used in a
// case belongs here too; otherwise an expected absence would prove nothing.
const std::vector<uint32_t> kTags {kSubject,      kSubmit,      kLastModified, kDelivery,     kImportance,
                                   kFlags,        kFromEntryId, kFromName,     kFromType,     kFromAddress,
                                   kSenderEntryId, kSenderName, kSenderType,   kSenderAddress, kDisplayTo,
                                   kDisplayCc,    kDisplayBcc,  kReplyNames,   kReplyAddresses, kReplyEntries,
                                   kBody,         kHtml,        kCodePage};

// Runs the registered mail hook on one item and passes its answer through: 0 means converted, and
// the attachment test below expects 2 for an item with an undeliverable attachment. Registration
// comes first, as the hook is taken from what it sets up.
int Convert(const Archive& archive, OLMEmailMessage& message, pstsdk::message& target,
            const std::shared_ptr<pstsdk::pst>& file)
{
    RegisterOLMConverters();
    return GetOLMConversionHooks().messageToPST(message, archive.reader, target, file, nullptr, nullptr);
}

// The unix seconds of an archive date.
std::string Seconds(const char* text)
{
    // The result is decimal text because ReadProps gives times that way. A date that does not
    // parse fails the test through the EXPECT, so a mistyped expectation does not pass as 0.
    int64_t seconds = 0;
    EXPECT_TRUE(ParseOLMDateTime(text, seconds));
    return std::to_string(seconds);
}

// A one-off entry id carries name, address type and address in itself. It is built with the
// engine's own function and turned into hex, the form in which ReadProps gives binary values.
std::string OneOffHex(const std::u16string& name, const std::u16string& address)
{
    const auto id = pstsdk::MakeOneOffEntryId(name, u"SMTP", address);
    return Hex(id.data(), id.size());
}

}  // namespace olmtopstmailtest

using namespace olmtopstmailtest;

// The item's fields, case by case: what is written, and what is left out.
TEST(OLMtoPSTMail, FieldsCaseByCase)
{
    const std::string sue = OneOffHex(u"Sue", u"sue@example.com");
    // Just the tags a case lists are checked; others may hold anything. The priority rows show the
    // mapping: 2 gives importance 2 (high), 3 gives 1, 4 gives 0. In the date rows the sent time
    // wins over the modification date, and the received time over the sent time for delivery.
    // 1970-01-01T00:00:00 parses to 0 and so counts as no date.
    struct Case {
        const char* what;
        std::string fields;
        // A text is compared with the whole value as ReadProps writes it. nullopt demands that the
        // property is missing, which differs from an empty value.
        std::map<uint32_t, std::optional<std::string>> expected;  // nullopt: absent
    } cases[] = {
        {"only a Sender: both address sets from it",
         List("OPFMessageCopySenderAddress", {Address("Sue", "sue@example.com")}),
         {{kFromName, "Sue"}, {kFromAddress, "sue@example.com"}, {kFromType, "SMTP"}, {kFromEntryId, sue},
          {kSenderName, "Sue"}, {kSenderAddress, "sue@example.com"}, {kSenderType, "SMTP"}, {kSenderEntryId, sue}}},
        {"neither From nor Sender: none of the eight", "<OPFMessageCopySubject>s</OPFMessageCopySubject>",
         {{kFromName, std::nullopt}, {kFromAddress, std::nullopt}, {kFromType, std::nullopt},
          {kFromEntryId, std::nullopt}, {kSenderName, std::nullopt}, {kSenderEntryId, std::nullopt}}},
        {"From with an address only: the address is the name",
         List("OPFMessageCopyFromAddresses", {Address("", "ann@example.com")}),
         {{kFromName, "ann@example.com"}, {kFromAddress, "ann@example.com"}, {kSenderName, "ann@example.com"}}},
        {"From with neither: dashes", List("OPFMessageCopyFromAddresses", {Address(" ", "")}),
         {{kFromName, "-"}, {kFromAddress, "-"}, {kFromEntryId, OneOffHex(u"-", u"-")}}},
        {"priority 2", "<OPFMessageGetPriority>2</OPFMessageGetPriority>", {{kImportance, "2"}}},
        {"priority 4", "<OPFMessageGetPriority>4</OPFMessageGetPriority>", {{kImportance, "0"}}},
        {"priority 3", "<OPFMessageGetPriority>3</OPFMessageGetPriority>", {{kImportance, "1"}}},
        {"no priority, unread", "<OPFMessageCopySubject>s</OPFMessageCopySubject>",
         {{kImportance, std::nullopt}, {kFlags, "0"}}},
        {"read", "<OPFMessageGetIsRead>1</OPFMessageGetIsRead>", {{kFlags, "1"}}},
        {"three To, no Cc",
         List("OPFMessageCopyToAddresses", {Address("A", "a@example.com"), Address("B", "b@example.com"),
                                            Address("C", "c@example.com")}),
         {{kDisplayTo, "A;B;C"}, {kDisplayCc, std::nullopt}, {kDisplayBcc, std::nullopt}}},
        {"Cc and Bcc lists",
         List("OPFMessageCopyCCAddresses", {Address("D", "d@example.com")}) +
             List("OPFMessageCopyBCCAddresses", {Address("", "e@example.com")}),
         {{kDisplayTo, std::nullopt}, {kDisplayCc, "D"}, {kDisplayBcc, "e@example.com"}}},
        {"two Reply-To entries",
         List("OPFMessageCopyReplyToAddresses", {Address("One", "one@example.com"), Address("", "two@example.com")}),
         {{kReplyNames, "One;two@example.com"}, {kReplyAddresses, "one@example.com;two@example.com"}}},
        {"sent time: submit, modification and delivery",
         "<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>"
         "<OPFMessageCopyModDate>2022-01-01T00:00:00</OPFMessageCopyModDate>",
         {{kSubmit, Seconds("2021-03-04T05:06:07")},
          {kLastModified, Seconds("2021-03-04T05:06:07")},
          {kDelivery, Seconds("2021-03-04T05:06:07")}}},
        // The delivery time is the received time when the item has one.
        {"sent and received",
         "<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>"
         "<OPFMessageCopyReceivedTime>2021-03-04T05:09:00</OPFMessageCopyReceivedTime>",
         {{kSubmit, Seconds("2021-03-04T05:06:07")}, {kDelivery, Seconds("2021-03-04T05:09:00")}}},
        // (A new message of the engine carries its creation time as modification time.)
        {"modification date only", "<OPFMessageCopyModDate>2022-01-01T00:00:00</OPFMessageCopyModDate>",
         {{kLastModified, Seconds("2022-01-01T00:00:00")}, {kSubmit, std::nullopt}, {kDelivery, std::nullopt}}},
        {"modification and received dates",
         "<OPFMessageCopyModDate>2022-01-01T00:00:00</OPFMessageCopyModDate>"
         "<OPFMessageCopyReceivedTime>2021-12-31T00:00:00</OPFMessageCopyReceivedTime>",
         {{kLastModified, Seconds("2022-01-01T00:00:00")}, {kSubmit, std::nullopt},
          {kDelivery, Seconds("2021-12-31T00:00:00")}}},
        // A date of 0 is no date: nothing invented.
        {"zero and damaged dates",
         "<OPFMessageCopySentTime>1970-01-01T00:00:00</OPFMessageCopySentTime>"
         "<OPFMessageCopyReceivedTime>garbage</OPFMessageCopyReceivedTime>",
         {{kSubmit, std::nullopt}, {kDelivery, std::nullopt}}},
        {"plain body only", "<OPFMessageCopyBody>Hello\r\nthere</OPFMessageCopyBody>",
         {{kBody, "Hello\nthere"}, {kHtml, std::nullopt}, {kCodePage, std::nullopt}}},
        {"HTML body",
         "<OPFMessageGetHasHTML>1</OPFMessageGetHasHTML><OPFMessageCopyHTMLBody>&lt;p&gt;Hi&lt;/p&gt;"
         "</OPFMessageCopyHTMLBody>",
         {{kHtml, Hex(reinterpret_cast<const uint8_t*>("<p>Hi</p>"), 9)}, {kCodePage, "65001"}}},
    };
    // One archive without entries and one PST file serve all the cases; each case adds a message
    // of its own to that file.
    Archive archive({});
    MailFile file;
    for (const Case& c : cases) {
        // Adds the case's text to failures, since all cases fail on the same lines.
        SCOPED_TRACE(c.what);
        auto item = archive.Message(c.fields);
        // Starts at -1 so that a conversion that did not run cannot be taken for the success
        // answer 0.
        int answer = -1;
        auto m = file.Make([&](pstsdk::message& target) { return Convert(archive, *item, target, file.file); }, &answer);
        EXPECT_EQ(answer, 0);
        // Ends the whole test, not just this case, because the property bag is read next.
        ASSERT_TRUE(m);
        const Props props = ReadProps(m->get_property_bag(), kTags);
        for (const auto& [tag, value] : c.expected) {
            const auto found = props.find(tag);
            // The text after << is evaluated only when the check fails. In the absent branch that
            // means the property was found, so found->second is valid there; in the other branch
            // the conditional handles a missing entry first.
            if (value)
                EXPECT_TRUE(found != props.end() && found->second == *value)
                    << std::hex << tag << ": " << (found == props.end() ? "absent" : found->second);
            else
                EXPECT_TRUE(found == props.end()) << std::hex << tag << ": " << found->second;
        }
        // The block is tied to the case by its text, so the two strings have to be changed
        // together.
        if (std::string(c.what) == "two Reply-To entries") {
            // A list of two entries, the total counting both padded entries.
            const auto ids = std::vector<std::string> {OneOffHex(u"One", u"one@example.com"),
                                                       OneOffHex(u"two@example.com", u"two@example.com")};
            // Hex text with two digits per byte, so the offsets and lengths below are twice the
            // byte counts.
            const std::string& flat = props.at(kReplyEntries);
            // Each entry is a 4-byte length followed by the id, padded to a multiple of 4. An id
            // of 61 bytes would give (61 + 3) / 4 * 4 = 64, plus 4 = 68.
            size_t total = 0;
            for (const auto& id : ids)
                total += 4 + (id.size() / 2 + 3) / 4 * 4;
            // The first four bytes are the number of entries, low byte first: 2 is 02 00 00 00.
            EXPECT_EQ(flat.substr(0, 8), "02000000");
            // 8 is the header: the 4-byte count and the 4-byte total size.
            EXPECT_EQ(flat.size() / 2, 8 + total);
            // Eight hex digits and the closing NUL.
            char size[9];
            // Writes the total low byte first with the upper two bytes as zero, which is right for
            // totals below 65536. A total of 300 (0x12C) gives 2C010000.
            std::snprintf(size, sizeof size, "%02X%02X0000", unsigned(total & 0xFF), unsigned(total >> 8));
            EXPECT_EQ(flat.substr(8, 8), size);
            // The ids themselves are looked for without their padding and at no fixed position.
            EXPECT_NE(flat.find(ids[0]), std::string::npos);
            EXPECT_NE(flat.find(ids[1]), std::string::npos);
        }
    }
}

namespace olmtopstmailtest {

// 11 bytes, the size that the attachment entries for a.txt declare.
const std::string kFileA = "first file\n";
// Bytes that pass the archive script's command line (no NUL).
const std::string kFileB = "PNG\r\n\x1A\n\x01\x02 bytes\x7F";
// A complete message with headers, a blank line and a body, so that it can be parsed and stored as
// an embedded message and not as a file.
const std::string kInner = "From: Cy <cy@example.com>\nTo: me@example.com\nSubject: Inner\n\nInner body\n";

// The literal is broken before "e report" because a hex escape takes in all hex digits that
// follow, and e is one. The HTML is escaped once for the XML, and its cid:c1 names the content id
// given to b.png. There is no Sender and no plain body, so both have to be derived.
const std::string kRich =
    "<OPFMessageCopySubject>Gr\xC3\xBC\xC3\x9F" "e report</OPFMessageCopySubject>"
    "<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>"
    "<OPFMessageCopyReceivedTime>2021-03-04T05:09:00</OPFMessageCopyReceivedTime>"
    "<OPFMessageCopyMessageID>&lt;r1@example.com&gt;</OPFMessageCopyMessageID>"
    "<OPFMessageGetPriority>2</OPFMessageGetPriority><OPFMessageGetIsRead>1</OPFMessageGetIsRead>" +
    List("OPFMessageCopyFromAddresses", {Address("Ann Lee", "ann@example.com")}) +
    List("OPFMessageCopyToAddresses", {Address("Bob", "bob@example.com"), Address("", "carol@example.com")}) +
    List("OPFMessageCopyCCAddresses", {Address("Dan", "dan@example.com")}) +
    List("OPFMessageCopyBCCAddresses", {Address("Eve", "eve@example.com")}) +
    List("OPFMessageCopyReplyToAddresses", {Address("One", "one@example.com"), Address("Two", "two@example.com")}) +
    "<OPFMessageCopyCategoryList><category OPFCategoryCopyName=\"Red\"/><category OPFCategoryCopyName=\"Blue\"/>"
    "</OPFMessageCopyCategoryList>"
    "<OPFMessageGetHasHTML>1</OPFMessageGetHasHTML>"
    "<OPFMessageCopyHTMLBody>&lt;p&gt;Hello &lt;img src=\"cid:c1\"&gt;&lt;/p&gt;</OPFMessageCopyHTMLBody>" +
    List("OPFMessageCopyAttachmentList",
         {Attachment(kFiles + "a.txt", "a.txt", "text/plain", 11), Attachment(kFiles + "b.png", "b.png", "image/png", 16, "c1"),
          Attachment(kFiles + "m.eml", "Inner.eml", "message/rfc822", 70)});

// The paths must match those in kRich's attachment list, since that is how an attachment finds its
// contents.
std::vector<std::pair<std::string, std::string>> RichFiles()
{
    return {{kFiles + "a.txt", kFileA}, {kFiles + "b.png", kFileB}, {kFiles + "m.eml", kInner}};
}

// Hashes with the system's sha256sum, so that expected sums and those of exported files come from
// the same tool. The first 64 characters of its output are the digest; the file name follows.
std::string Sha256(const std::string& bytes)
{
    TempDir dir;
    // The stream is a temporary, destroyed at the end of this statement. That closes the file and
    // puts its bytes in place before the command reads it.
    std::ofstream(dir / "f", std::ios::binary) << bytes;
    std::string sum = RunCommand("sha256sum " + Quoted(dir / "f")).output.substr(0, 64);
    return sum;
}

}  // namespace olmtopstmailtest

// One rich item as the engine, pffexport and pypff read it back.
TEST(OLMtoPSTMail, RichItemAsThreeReadersSeeIt)
{
    Archive archive(RichFiles());
    MailFile file;
    auto item = archive.Message(kRich);
    int answer = -1;
    auto m = file.Make([&](pstsdk::message& target) { return Convert(archive, *item, target, file.file); }, &answer);
    ASSERT_EQ(answer, 0);
    ASSERT_TRUE(m);

    // The engine.
    const Props props = ReadProps(m->get_property_bag(), kTags);
    EXPECT_EQ(props.at(kSubject), "Gr\xC3\xBC\xC3\x9F" "e report");
    EXPECT_EQ(props.at(kFromName), "Ann Lee");
    // The item has a From and no Sender, so the sender's address is taken from From.
    EXPECT_EQ(props.at(kSenderAddress), "ann@example.com");
    // Carol has no name, so her address stands in the list of names.
    EXPECT_EQ(props.at(kDisplayTo), "Bob;carol@example.com");
    EXPECT_EQ(props.at(kReplyAddresses), "one@example.com;two@example.com");
    // rfind with position 0 tests for a prefix. The item gives HTML alone, so this plain text was
    // made from it.
    EXPECT_EQ(props.at(kBody).rfind("Hello", 0), 0u);
    // Bit 0 is the read flag. The others are masked off, as a message with attachments may have
    // more bits set.
    EXPECT_EQ(int(std::stoi(props.at(kFlags)) & 1), 1);
    EXPECT_EQ(PropText(m->get_property_bag(), 0x1035001F), "<r1@example.com>");
    // A tag of 0 would mean that the name Keywords is not in the file, so the next line could not
    // use it.
    ASSERT_NE(file.KeywordsTag(), 0u);
    EXPECT_EQ(PropText(m->get_property_bag(), file.KeywordsTag()), "Red|Blue");
    // A multiset ignores the order but still counts duplicates, so a recipient written twice is
    // noticed.
    std::multiset<std::string> recipients;
    for (auto it = m->recipient_begin(); it != m->recipient_end(); ++it)
        recipients.insert("R " + std::to_string((*it)->read_4byte_value(0x0C150003)) + " " +
                          Utf8((*it)->read_string_prop(0x3001001F)) + " " + Utf8((*it)->read_string_prop(0x3003001F)));
    // Types 1, 2 and 3 are To, Cc and Bcc. The same set is used again for the output of pffexport.
    const std::multiset<std::string> expectedRecipients {
        "R 1 Bob bob@example.com", "R 1 carol@example.com carol@example.com", "R 2 Dan dan@example.com",
        "R 3 Eve eve@example.com"};
    EXPECT_EQ(recipients, expectedRecipients);
    std::multiset<std::string> files;
    std::string innerSubject;
    for (auto it = m->attachment_begin(); it != m->attachment_end(); ++it) {
        const auto attachment = *it;
        const auto& bag = attachment->get_property_bag();
        // Attachment method 5 is an embedded message. It is opened as a message and left out of
        // the files, which are compared by their bytes.
        if (bag.read_4byte_value(0x37050003) == 5) {
            auto inner = attachment->open_as_message();
            innerSubject = Utf8(inner->get_property_bag().read_string_prop(kSubject));
            EXPECT_EQ(PropText(inner->get_property_bag(), 0x001A001F), "IPM.Note");
            continue;
        }
        const auto data = bag.read_variable_value(0x37010102);
        files.insert("A " + Utf8(bag.read_string_prop(0x3707001F)) + " " + Utf8(bag.read_string_prop(0x370E001F)) +
                     " " + Sha256(std::string(data.begin(), data.end())));
    }
    const std::multiset<std::string> expectedFiles {"A a.txt text/plain " + Sha256(kFileA),
                                                    "A b.png image/png " + Sha256(kFileB)};
    EXPECT_EQ(files, expectedFiles);
    // Stays empty if no embedded message was met, so this also checks that there was one.
    EXPECT_EQ(innerSubject, "Inner");
    // Message first, then the file: this test lets go of the PST file before other programs open
    // it by its path.
    m.reset();
    file.file.reset();

    // pffexport: recipients, attachments by their SHA-256, the categories among the item values.
    if (HaveTool("/usr/bin/pffexport")) {
        TempDir out;
        // The target name x is relative, so the command changes into the temporary directory first
        // to have its export land there.
        ASSERT_EQ(RunCommand("cd " + Quoted(out.Path()) + " && /usr/bin/pffexport -q -d -t x " + Quoted(file.path))
                      .exitCode,
                  0);
        std::filesystem::path message;
        // Looks for Recipients.txt exactly two levels below Inbox, as in
        // Inbox/<message>/Recipients.txt. The embedded message can have such a file too, but
        // deeper down, and that one must not be taken.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out.Path()))
            if (entry.path().filename() == "Recipients.txt" &&
                entry.path().parent_path().parent_path().filename() == "Inbox")
                message = entry.path().parent_path();
        ASSERT_FALSE(message.empty());
        std::multiset<std::string> found;
        std::ifstream lines(message / "Recipients.txt");
        std::string name, address;
        // Name and address are remembered until the type line arrives, which completes one
        // recipient. This relies on the type coming after the other two.
        for (std::string line; std::getline(lines, line);) {
            // The value is what follows the last tab. With no tab in the line, npos + 1 wraps to 0
            // and the whole line is taken.
            const auto value = line.substr(line.find_last_of('\t') + 1);
            if (line.rfind("Display name:", 0) == 0)
                name = value;
            else if (line.rfind("Email address:", 0) == 0)
                address = value;
            else if (line.rfind("Recipient type:", 0) == 0)
                found.insert("R " + std::string(value == "To" ? "1" : value == "CC" ? "2" : "3") + " " + name + " " +
                             address);
        }
        EXPECT_EQ(found, expectedRecipients);
        // Files are matched by a part of their name, so anything the exporter puts around it does
        // not matter.
        std::set<std::string> sums;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(message / "Attachments"))
            if (entry.is_regular_file() && entry.path().filename().string().find("a.txt") != std::string::npos)
                sums.insert(RunCommand("sha256sum " + Quoted(entry.path())).output.substr(0, 64));
            else if (entry.is_regular_file() && entry.path().filename().string().find("b.png") != std::string::npos)
                sums.insert(RunCommand("sha256sum " + Quoted(entry.path())).output.substr(0, 64));
        EXPECT_EQ(sums, (std::set<std::string> {Sha256(kFileA), Sha256(kFileB)}));
        // The explicit length is needed because the text is UTF-16 with zero bytes; without it the
        // string would end after "B".
        std::string utf16Blue("B\0l\0u\0e\0", 8);
        const auto items = ParseItemValues(message / "ItemValues.txt");
        bool hasBlue = false;
        // Searches the multi-valued Unicode properties by type alone, as the id of a named
        // property depends on the file.
        for (const auto& [tag, bytes] : items)
            hasBlue = hasBlue || ((tag & 0xFFFF) == 0x101F &&
                                  std::string(bytes.begin(), bytes.end()).find(utf16Blue) != std::string::npos);
        EXPECT_TRUE(hasBlue) << "the categories as a multi-valued string";
    }

    // pypff: subject, sender, bodies and the attachment bytes.
    if (HaveTool("/usr/bin/python3") && RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0) {
        TempDir dir;
        // The script visits a folder's messages, then its subfolders, and starts each value with a
        // letter: S subject, F sender, P plain text, H HTML, A attachment digest. The temporary
        // stream is closed at the end of the statement, before the script is run.
        std::ofstream(dir / "read.py") << "import sys, pypff, hashlib\n"
                                          "f = pypff.file(); f.open(sys.argv[1])\n"
                                          "def walk(folder):\n"
                                          "    for i in range(folder.number_of_sub_messages):\n"
                                          "        m = folder.get_sub_message(i)\n"
                                          "        print('S', m.subject)\n"
                                          "        print('F', m.sender_name)\n"
                                          "        print('P', (m.plain_text_body or b'').decode('utf-8', 'replace').strip())\n"
                                          "        print('H', (m.html_body or b'').decode('utf-8', 'replace'))\n"
                                          "        for k in range(m.number_of_attachments):\n"
                                          "            a = m.get_attachment(k)\n"
                                          "            try:\n"  // the embedded message has no bytes to read
                                          "                print('A', hashlib.sha256(a.read_buffer(a.size)).hexdigest())\n"
                                          "            except Exception:\n"
                                          "                pass\n"
                                          "    for i in range(folder.number_of_sub_folders):\n"
                                          "        walk(folder.get_sub_folder(i))\n"
                                          "walk(f.get_root_folder())\n";
        const auto result = RunCommand("/usr/bin/python3 " + Quoted(dir / "read.py") + " " + Quoted(file.path));
        EXPECT_EQ(result.exitCode, 0);
        const std::string& text = result.output;
        EXPECT_NE(text.find("S Gr\xC3\xBC\xC3\x9F" "e report\n"), std::string::npos) << text;
        EXPECT_NE(text.find("F Ann Lee\n"), std::string::npos) << text;
        // The script strips the plain text, so the line break can follow "Hello" directly.
        EXPECT_NE(text.find("P Hello\n"), std::string::npos) << text;
        EXPECT_NE(text.find("H <p>Hello <img src=\"cid:c1\"></p>"), std::string::npos) << text;
        EXPECT_NE(text.find("A " + Sha256(kFileA)), std::string::npos) << text;
        EXPECT_NE(text.find("A " + Sha256(kFileB)), std::string::npos) << text;
    }
}

// Two Reply-To addresses come back as two mailboxes when the PST message is read as MIME.
TEST(OLMtoPSTMail, TwoReplyToAddressesSurviveTheMIMEForm)
{
    Archive archive({});
    MailFile file;
    // The name "One, Jr." contains the character that separates addresses in a header, so it comes
    // back as one mailbox only if it is quoted or encoded. The second entry has no name.
    auto item = archive.Message(
        "<OPFMessageCopySubject>r</OPFMessageCopySubject>" +
        List("OPFMessageCopyFromAddresses", {Address("Ann", "ann@example.com")}) +
        List("OPFMessageCopyReplyToAddresses", {Address("One, Jr.", "one@example.com"), Address("", "two@example.com")}));
    auto m = file.Make([&](pstsdk::message& target) { return Convert(archive, *item, target, file.file); });
    ASSERT_TRUE(m);
    std::ostringstream out;
    ASSERT_EQ(ConvertPSTMessageToMIME(out, *m, true, nullptr, false), 0);
    // GMime has to be set up before the stream and parser below are used.
    InitMimeLibrary();
    const std::string text = out.str();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    ASSERT_TRUE(parsed);
    // The list belongs to the message and is not released here. It can be null, which the loop
    // condition covers.
    InternetAddressList* list = g_mime_message_get_reply_to(parsed);
    std::vector<std::string> mailboxes;
    for (int i = 0; list && i < internet_address_list_length(list); ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            mailboxes.push_back(std::string(internet_address_get_name(a) ? internet_address_get_name(a) : "") + " <" +
                                internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)) + ">");
    }
    EXPECT_EQ(mailboxes, (std::vector<std::string> {"One, Jr. <one@example.com>", "two@example.com <two@example.com>"}))
        << text.substr(0, 600);
    // The mailboxes were copied into strings, so the message and the list it owns can go now.
    g_object_unref(parsed);
    g_object_unref(parser);
    g_object_unref(stream);
}

// An item that keeps its source becomes what the MIME converter makes of that source; the XML
// fields beside it (categories included) are not read.
TEST(OLMtoPSTMail, StoredSourceGoesThroughTheMIMEConverter)
{
    // It has its own subject, and a Date header to take the sent time from.
    const std::string source = "From: Ann <ann@example.com>\nTo: Bob <bob@example.com>\nSubject: From source\n"
                               "Message-ID: <s1@example.com>\nDate: Thu, 04 Mar 2021 05:06:07 +0000\n\nBody text\n";
    // The source sits inside an XML element, so its angle brackets must be escaped. It has no
    // ampersand, the other character that would need it.
    std::string escaped;
    for (char c : source)
        escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    Archive archive({});
    MailFile file;
    // Subject and category differ from the source on purpose: if the XML fields were read, they
    // would show in the result.
    auto item = archive.Message("<OPFMessageCopySubject>From XML</OPFMessageCopySubject>"
                                "<OPFMessageCopyCategoryList><category OPFCategoryCopyName=\"Red\"/>"
                                "</OPFMessageCopyCategoryList><OPFMessageCopySource>" +
                                escaped + "</OPFMessageCopySource>");
    auto viaItem = file.Make([&](pstsdk::message& target) { return Convert(archive, *item, target, file.file); });
    ASSERT_TRUE(viaItem);
    InitMimeLibrary();
    // The reference: the same source parsed here and given to the MIME converter directly, in the
    // same PST file.
    auto viaMIME = file.Make([&](pstsdk::message& target) {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(source.data(), source.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
        // Kept in a variable so that the GMime objects can be released before the answer is
        // returned.
        const int result = ConvertMIMEToPST(parsed, target, file.file);
        g_object_unref(parsed);
        g_object_unref(parser);
        g_object_unref(stream);
        return result;
    });
    ASSERT_TRUE(viaMIME);
    const Props a = ReadProps(viaItem->get_property_bag(), kTags);
    // Compares all the properties of kTags at once, whether present or absent.
    EXPECT_EQ(a, ReadProps(viaMIME->get_property_bag(), kTags));
    // Makes sure that the two did not agree merely by both lacking the subject or both using the
    // XML one.
    EXPECT_EQ(a.at(kSubject), "From source");
    // Neither conversion registered the name Keywords in this new file, so the category beside the
    // source was not read.
    EXPECT_EQ(file.KeywordsTag(), 0u);
}

// Attachments the archive cannot deliver: the item does not count as converted (and the folder
// takes the message out again), with the reason in the log; an attachment declared empty without
// an entry is an empty file, with a warning.
TEST(OLMtoPSTMail, AttachmentsTheArchiveCannotDeliver)
{
    // Answer 2 goes with an ERROR line and no message, answer 0 with a WARNING line and a message.
    // The attachment count is compared only when there is a message.
    struct Case {
        const char* what;
        std::string attachment;
        int answer;
        const char* logged;
        size_t attachments;
    } cases[] = {
        {"file not in the archive", Attachment(kFiles + "gone.txt", "gone.txt", "text/plain", 5), 2,
         "ERROR: Attachment entry not found", 0},
        {"message not in the archive", Attachment(kFiles + "gone.eml", "gone.eml", "message/rfc822", 5), 2,
         "ERROR: Attachment entry not found", 0},
        {"damaged entry", Attachment(kFiles + "a.txt", "a.txt", "text/plain", 11), 2,
         "ERROR: Attachment entry could not be read whole", 0},
        {"declared empty, no entry", Attachment(kFiles + "empty.txt", "empty.txt", "text/plain", 0), 0,
         "WARNING: Empty attachment without archive entry written empty", 1},
        {"no URL", "<messageAttachment OPFAttachmentName=\"x.txt\" OPFAttachmentContentFileSize=\"3\"/>", 0,
         "WARNING: Attachment without archive entry passed over", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged case looks for kFileA's bytes in the archive file itself, which works only
        // while the entry is stored without compression.
        Archive archive({{kFiles + "a.txt", kFileA}}, true);
        if (std::string(c.what) == "damaged entry") {
            // A flipped byte of the stored data: the checksum no longer matches.
            std::fstream zip(archive.path, std::ios::in | std::ios::out | std::ios::binary);
            // Reading through the stream buffer does not set the stream's end-of-file flag, so the
            // stream can still be positioned and written to afterwards.
            std::string bytes((std::istreambuf_iterator<char>(zip)), std::istreambuf_iterator<char>());
            const size_t at = bytes.find(kFileA);
            ASSERT_NE(at, std::string::npos);
            // A file stream needs a reposition between reading and writing; this one also goes to
            // the first byte of the data.
            zip.seekp(std::streamoff(at));
            // The f of "first" becomes F: same length, so the archive's structure and offsets
            // still hold and just the checksum differs.
            zip.put('F');
            // Closing writes the change to disk before the archive is opened again.
            zip.close();
            archive.Open();
        }
        // A new file per case, so a message from an earlier case cannot be mistaken for this one.
        MailFile file;
        auto item = archive.Message("<OPFMessageCopySubject>s</OPFMessageCopySubject>" +
                                    List("OPFMessageCopyAttachmentList", {c.attachment}));
        // Created for each case right before the conversion, so the log searched below belongs to
        // this case.
        LogCapture log;
        int answer = -1;
        auto m = file.Make([&](pstsdk::message& target) { return Convert(archive, *item, target, file.file); }, &answer);
        EXPECT_EQ(answer, c.answer);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        // Make must hand back a message exactly when the answer is 0; an item that failed leaves
        // none.
        EXPECT_EQ(bool(m), c.answer == 0);
        if (m)
            EXPECT_EQ(m->attachment_count(), c.attachments);
    }
    // A null item writes nothing.
    MailFile file;
    // Calls the converter directly, because the hook takes a reference and cannot be given a null
    // item.
    auto m = file.Make([&](pstsdk::message& target) {
        OLMtoPSTMailConverter converter(file.file, nullptr);
        return converter.Convert(nullptr, target, nullptr, nullptr);
    });
    // The answer's value is left open; what counts is that no message comes back.
    EXPECT_FALSE(m);
}
