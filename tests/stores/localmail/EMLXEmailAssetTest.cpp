// Apple Mail message files: the count line, the flags of the property list, partial messages
// completed from part files, and the blank-file and partial texts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"
#include "stores/localmail/EMLXEmailAsset.h"
#include "stores/localmail/EMLXFile.h"
#include "tests/stores/localmail/LocalMailTestSupport.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace VelmoorLocalMailTest;

namespace {

// This is the whole line logged when the count line is not a usable number. The tests count its
// occurrences, so its wording has to match exactly.
const std::string kBadCast = "ERROR: BadCast: On mimeSize in EMLXEmailAsset";
// Display names of incomplete and blank items end with this text, including the line break at its
// start.
const std::u16string kWarning =
    u"\r\n(Warning: This email has been partially downloaded from server or it may have uncached Attachments.)";

// Exactly 120 bytes.
std::string Message120()
{
    // The header block with its blank line takes 78 bytes, so the filler is 120 - 78 - 2 = 40
    // letters, and the final line break brings the total to 120. The length is computed, so the
    // headers can change as long as they leave room for the filler.
    std::string text = "From: a@example.com\r\nSubject: Hello\r\nDate: Mon, 05 Jan 2015 14:03:09 +0000\r\n\r\n";
    text += std::string(120 - text.size() - 2, 'b') + "\r\n";
    return text;
}

// The caller's entries go directly into the outermost dictionary, the level at which the flags key
// is looked up.
std::string PList(const std::string& dictBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dictBody +
           "</dict>\n</plist>\n";
}

// The value is inserted as text and not as a number, so the tests can also pass things like "x1".
// The date-sent value is the same moment as the Date header in Message120: 14:03:09 UTC on 5
// January 2015.
std::string Flags(const std::string& value)
{
    return PList("<key>date-sent</key>\n<real>1420466589</real>\n<key>flags</key>\n<integer>" + value +
                 "</integer>\n");
}

// Returns the path in the wide form that the EMLXEmailAsset constructor takes.
std::u16string Write(const VelmoorTest::TempDir& dir, const std::string& name, const std::string& bytes)
{
    return VelmoorTest::SystemPath(dir.WriteFile(name, bytes));
}

}  // namespace

TEST(EMLXEmailAsset, CountLineTable)
{
    struct Case {
        std::string countLine;
        bool loaded;
        bool logged;
    };
    // Blanks around the number, a plus sign and a carriage return are accepted. 0 and -5 are
    // proper numbers that leave no message, so nothing is logged for them. An empty line, letters,
    // a blank between digits and 99999999999, which does not fit in 32 bits, are logged as bad.
    const Case cases[] = {
        {"120\n", true, false},       {"  120  \r\n", true, false}, {"+120\n", true, false},
        {"0\n", false, false},        {"\n", false, true},          {"abc\n", false, true},
        {"-5\n", false, false},       {"99999999999\n", false, true}, {"12 0\n", false, true},
    };
    VelmoorTest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.countLine);
        const auto path = Write(dir, "17.emlx", c.countLine + Message120() + Flags("1"));
        // The capture has to exist before the asset, because the constructor reads the file and
        // logs the error.
        VelmoorTest::LogCapture log;
        EMLXEmailAsset asset(path);
        EXPECT_EQ(log.Count(kBadCast), c.logged ? 1u : 0u);
        EXPECT_EQ(asset.IsLoaded(), c.loaded);
        if (c.loaded) {
            EXPECT_EQ(asset.GetSubject(), u"Hello");
            // The size is that of the message alone, as the count line gives it; the count line
            // and the property list are not included.
            EXPECT_EQ(asset.GetSize(), 120u);
            EXPECT_EQ(asset.GetFlags(), IAsset::ReadFlag);
            EXPECT_EQ(asset.GetDisplayName().find(u"Warning"), std::u16string::npos);
        } else {
            // A negative count is a blank file too: nothing before the message is read as one.
            EXPECT_EQ(asset.GetDisplayName(), u"Skipped : Blank EMLX file: " + path + kWarning);
            // The property list of this file says 1, yet the read flag is not set: the flags of a
            // blank file are the partial flag and nothing else.
            EXPECT_EQ(asset.GetFlags(), IAsset::PartialFlag);
            EXPECT_EQ(asset.GetSize(), 0u);
            auto out = std::make_shared<DVByteVectorData>();
            // Converting a blank file succeeds and writes no bytes, so a caller cannot recognise a
            // blank item by the return value of this conversion.
            EXPECT_EQ(asset.ConvertToEML(out, nullptr, nullptr), 0);
            EXPECT_TRUE(out->Data()->empty());
            std::ostringstream mbox;
            EXPECT_EQ(asset.ConvertToMBOX(mbox, nullptr, nullptr), 0);
            // The mbox form has no "From - " line either, only the line feed that ends an entry.
            EXPECT_EQ(mbox.str(), "\n");
            // The MAPI form is the one of the three conversions that reports a failure for a blank
            // file.
            EXPECT_EQ(asset.ConvertToMAPIMessage(nullptr, nullptr, nullptr, nullptr), 2);
        }
    }
}

TEST(EMLXEmailAsset, CountPastTheEndParsesWhatThereIs)
{
    VelmoorTest::TempDir dir;
    // The count asks for 500 bytes, but only 288 follow it: 120 of the message and 168 of the
    // property list.
    const auto path = Write(dir, "3.emlx", "500\n" + Message120() + Flags("1"));
    EMLXEmailAsset asset(path);
    EXPECT_TRUE(asset.IsLoaded());
    EXPECT_EQ(asset.GetSubject(), u"Hello");
    // No property list lies after the message: the flags stay unset.
    EXPECT_EQ(asset.GetFlags(), 0);
    // Everything after the count line has become the message, property list included, so the size
    // is 120 + 168 = 288 and not the 500 announced.
    EXPECT_EQ(asset.GetSize(), Message120().size() + Flags("1").size());
}

TEST(EMLXEmailAsset, FlagsTable)
{
    struct Case {
        const char* name;
        std::string plist;
        uint16_t flags;
    };
    // Bit 0 of the number means read: 1 and 33 (32 + 1) have it, 2 does not. Digits count up to
    // the first other character, so "33abc" gives 33 and "x1" gives nothing. Only the outermost
    // dictionary of a plist element is searched, and when the key occurs twice the last value
    // wins.
    const Case cases[] = {
        {"1 is read", Flags("1"), IAsset::ReadFlag},
        {"33 is read", Flags("33"), IAsset::ReadFlag},
        {"2 is unread", Flags("2"), 0},
        {"absent", PList("<key>date-sent</key>\n<real>1</real>\n"), 0},
        {"no digits", Flags("x1"), 0},
        {"digits then text", Flags("33abc"), IAsset::ReadFlag},
        {"malformed XML", "<plist><dict><key>flags</key><integer>1</integer>", 0},
        {"not a plist", "<other><dict><key>flags</key><integer>1</integer></dict></other>", 0},
        {"nested dict before flags",
         PList("<key>inner</key>\n<dict><key>flags</key><integer>2</integer></dict>\n<key>flags</key>\n"
               "<integer>1</integer>\n"),
         IAsset::ReadFlag},
        {"flags only inside a nested dict", PList("<key>inner</key>\n<dict><key>flags</key><integer>1</integer></dict>\n"),
         0},
        {"a later key replaces an earlier one",
         PList("<key>flags</key><integer>1</integer><key>flags</key><integer>2</integer>"), 0},
        {"CDATA", PList("<key>flags</key><integer><![CDATA[1]]></integer>"), IAsset::ReadFlag},
    };
    VelmoorTest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EMLXEmailAsset asset(Write(dir, "5.emlx", "120\n" + Message120() + c.plist));
        // A property list that is broken or of another kind costs only the flags; the message
        // before it is still loaded.
        EXPECT_TRUE(asset.IsLoaded());
        EXPECT_EQ(asset.GetFlags(), c.flags);
    }
}

TEST(EMLXEmailAsset, PartialMessageFromPartFiles)
{
    // The second part has an empty body and an X-Apple-Content-Length header, which marks data
    // that was stored elsewhere. The number in that header is 11, the length of the "hello world"
    // written below for the Attachments case.
    const std::string message =
        "From: a@example.com\r\nSubject: partial\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=\"h.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
        "X-Apple-Content-Length: 11\r\n\r\n\r\n--b--\r\n";
    const std::string file = std::to_string(message.size()) + "\n" + message + Flags("0");
    {
        VelmoorTest::TempDir dir;
        const auto path = Write(dir, "123.partial.emlx", file);
        // The name joins the message number and the part number: 123 from the .emlx name, and 2
        // because the text is part 1. The content is already in the base64 form that the part
        // declares.
        dir.WriteFile("123.2.emlxpart", "aGVsbG8gd29ybGQ=\r\n");
        EMLXEmailAsset asset(path);
        // Flags of exactly 0 mean two things here: the property list says unread, and the item is
        // not marked partial because its missing part was found.
        EXPECT_EQ(asset.GetFlags(), 0);
        EXPECT_EQ(asset.GetDisplayName().find(u"Warning"), std::u16string::npos);
        auto out = std::make_shared<DVByteVectorData>();
        ASSERT_EQ(asset.ConvertToEML(out, nullptr, nullptr), 0);
        const std::string eml(out->Data()->begin(), out->Data()->end());
        // The encoded data now stands in the message itself. The Apple header has to go along with
        // this, since it describes a body that is no longer absent.
        EXPECT_NE(eml.find("aGVsbG8gd29ybGQ="), std::string::npos);
        EXPECT_EQ(eml.find("X-Apple-Content-Length"), std::string::npos);
        EXPECT_EQ(asset.GetAttachmentNames(), std::vector<std::u16string> {u"h.bin"});
    }
    {
        // The Attachments folder beside the messages folder serves when the part file is missing.
        VelmoorTest::TempDir root;
        std::filesystem::create_directories(root / "Messages");
        // The same two numbers serve as directory levels here, Attachments/123/2. The file inside
        // is the decoded attachment under its own name, unlike the encoded .emlxpart file.
        std::filesystem::create_directories(root / "Attachments" / "123" / "2");
        root.WriteFile("Attachments/123/2/h.bin", "hello world");
        const auto path = Write(root, "Messages/123.partial.emlx", file);
        EMLXEmailAsset asset(path);
        EXPECT_EQ(asset.GetDisplayName().find(u"Warning"), std::u16string::npos);
        // Only the partial bit is tested, because this block is about whether the fallback was
        // found.
        EXPECT_EQ(asset.GetFlags() & IAsset::PartialFlag, 0);
    }
    {
        VelmoorTest::TempDir dir;
        EMLXEmailAsset asset(Write(dir, "123.partial.emlx", file));
        // An attachment that cannot be found does not stop the load: the rest of the message is
        // usable, and the partial flag and the warning tell of the gap.
        EXPECT_TRUE(asset.IsLoaded());
        EXPECT_EQ(asset.GetFlags(), IAsset::PartialFlag);
        const std::u16string name = asset.GetDisplayName();
        // Ends with the warning itself: no byte-order mark read as Latin-1 after it.
        ASSERT_GE(name.size(), kWarning.size());
        EXPECT_EQ(name.substr(name.size() - kWarning.size()), kWarning);
        // For a loaded message the display name is a summary that starts with sender and date,
        // where a blank file gets its "Skipped" text instead.
        EXPECT_EQ(name.rfind(u"From : a@example.com\r\nDate : ", 0), 0u);
    }
}

// Apple Mail kept neither a part file nor an Attachments folder for four attachments: each is
// written with its name and type and no data, and every conversion's log names each one.
TEST(EMLXEmailAsset, AttachmentsMissingFromTheMailboxAreNamed)
{
    std::string message = "From: a@example.com\r\nSubject: partial\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                          "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
    // The last attachment has no name, which covers the log line that gives only the type and the
    // part number.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"report.pdf", "application/pdf"}, {"photo.jpg", "image/jpeg"}, {"sheet.xlsx", "application/vnd.ms-excel"}, {"", "application/zip"}};
    // A part without a name gets no name or filename parameter at all, not an empty one. Every
    // body is empty and announces 2048 bytes, so each of the four counts as missing.
    for (const auto& [name, type] : parts)
        message += "--b\r\nContent-Type: " + type + (name.empty() ? "" : "; name=\"" + name + "\"") +
                   "\r\nContent-Disposition: attachment" + (name.empty() ? "" : "; filename=\"" + name + "\"") +
                   "\r\nContent-Transfer-Encoding: base64\r\nX-Apple-Content-Length: 2048\r\n\r\n\r\n";
    message += "--b--\r\n";
    VelmoorTest::TempDir root;
    std::filesystem::create_directories(root / "Messages");
    const auto path = Write(root, "Messages/321.partial.emlx", std::to_string(message.size()) + "\n" + message + Flags("0"));
    std::string logged;
    std::unique_ptr<EMLXEmailAsset> asset;
    {
        // The capture covers the constructor alone, and its text is copied out before the block
        // ends. The asset lives on the heap so that it outlasts the capture and can be converted
        // afterwards.
        VelmoorTest::LogCapture capture(500);
        asset = std::make_unique<EMLXEmailAsset>(path);
        logged = capture.Text();
    }
    EXPECT_EQ(asset->GetFlags() & IAsset::PartialFlag, IAsset::PartialFlag);
    // The number 321 comes from the file name 321.partial.emlx, without the ".partial" piece.
    EXPECT_NE(logged.find("ERROR: EMLX : the data of \"report.pdf\" (application/pdf, part 2) of message 321"), std::string::npos)
        << logged;

    // The text is part 1, so the attachments are numbered 2 to 5 in the order in which they stand
    // in the message.
    const std::vector<std::string> expected = {
        "[Info] The attachment \"report.pdf\" (application/pdf, part 2) is written without its data: Apple Mail did not keep it in the mailbox",
        "[Info] The attachment \"photo.jpg\" (image/jpeg, part 3) is written without its data: Apple Mail did not keep it in the mailbox",
        "[Info] The attachment \"sheet.xlsx\" (application/vnd.ms-excel, part 4) is written without its data: Apple Mail did not keep it in the mailbox",
        "[Info] The attachment (application/zip, part 5) is written without its data: Apple Mail did not keep it in the mailbox"};
    auto eml = std::make_shared<DVByteVectorData>();
    auto emlLog = std::make_shared<VelmoorTest::LineLogger>();
    ASSERT_EQ(asset->ConvertToEML(eml, nullptr, emlLog), 0);
    // Comparing the whole list fixes the order and also rules out further lines.
    EXPECT_EQ(emlLog->lines, expected);
    const std::string text(eml->Data()->begin(), eml->Data()->end());
    for (const auto& [name, type] : parts)
        EXPECT_NE(text.find("Content-Type: " + type), std::string::npos) << type;
    // Name and type stay in the written message even though the body is empty, so the reader can
    // still see what was attached.
    EXPECT_NE(text.find("filename=\"sheet.xlsx\""), std::string::npos) << text;
    std::ostringstream mbox;
    auto mboxLog = std::make_shared<VelmoorTest::LineLogger>();
    ASSERT_EQ(asset->ConvertToMBOX(mbox, nullptr, mboxLog), 0);
    EXPECT_EQ(mboxLog->lines, expected) << "named once, by the EML form the mbox form is made of";
}

TEST(EMLXEmailAsset, UnreadableFileGivesAnEmptyItem)
{
    VelmoorTest::TempDir dir;
    // The constructor does not throw for a file that is not there.
    EMLXEmailAsset asset(VelmoorTest::SystemPath(dir / "missing.emlx"));
    EXPECT_FALSE(asset.IsLoaded());
    EXPECT_TRUE(asset.GetDisplayName().empty());
    // A missing file is kept apart from a blank one: it gets no "Skipped" text and no partial
    // flag, so IsLoaded is the call that reveals it.
    EXPECT_EQ(asset.GetFlags(), 0);
}

TEST(EMLXEmailAsset, MBOXFormQuotesTheMessage)
{
    VelmoorTest::TempDir dir;
    // The body line starts with "From ", which a reader of an mbox file would take for the start
    // of another message.
    const std::string message = "Subject: q\r\nDate: Mon, 05 Jan 2015 14:03:09 +0000\r\n\r\nFrom here\r\n";
    EMLXEmailAsset asset(Write(dir, "9.emlx", std::to_string(message.size()) + "\n" + message + Flags("0")));
    std::ostringstream out;
    ASSERT_EQ(asset.ConvertToMBOX(out, nullptr, nullptr), 0);
    EXPECT_EQ(out.str().rfind("From - ", 0), 0u);
    // The quoted line is looked for between bare line feeds, although the source has carriage
    // returns, so the mbox form must also convert the line ends.
    EXPECT_NE(out.str().find("\n>From here\n"), std::string::npos);
}

// Both names have to give the same number, because the part files and the Attachments folder are
// found by that number for partial messages too.
TEST(EMLXFile, MessageNumbers)
{
    EXPECT_EQ(EMLXMessageNumber(u"17.emlx"), u"17");
    EXPECT_EQ(EMLXMessageNumber(u"17.partial.emlx"), u"17");
}

// A file of one message tells when the message was stored there: its modification time is the
// item's arrival date, for .eml and .emlx files alike; a file that cannot be opened gives none.
TEST(EMLXEmailAsset, AMessageFileArrivedWhenItWasLastWritten)
{
    VelmoorTest::TempDir dir;
    // The message has no Date header, so the arrival date can come only from the file.
    const std::string undated = "From: a@example.com\r\nSubject: undated\r\n\r\nbody\r\n";
    const auto eml = dir.WriteFile("undated.eml", undated);
    const auto emlx = dir.WriteFile("1.emlx", std::to_string(undated.size()) + "\n" + undated + PList(""));
    // A time 400 days back cannot be confused with the moment at which the test wrote the files.
    // It has to be set before the items are built, since they may read it on construction.
    const auto stored = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& path : {eml, emlx})
        std::filesystem::last_write_time(path, stored);
    // The file clock may count from another starting point than Unix time, so the value goes
    // through the system clock first and is then cut to whole seconds.
    const int64_t expected = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::file_clock::to_sys(stored).time_since_epoch())
                                 .count();
    // Both item types are held through the EML base class, which means that one loop checks the
    // same call for both kinds of file. The missing files must give 0 and not the current time.
    const struct {
        const char* name;
        std::shared_ptr<DraveneMIMEEngineCommon::EMLEmailAsset> item;
        int64_t arrival;
    } rows[] = {
        {"eml", std::make_shared<DraveneMIMEEngineCommon::EMLEmailAsset>(VelmoorTest::SystemPath(eml)), expected},
        {"emlx", std::make_shared<DraveneMIMEEngineCommon::EMLXEmailAsset>(VelmoorTest::SystemPath(emlx)), expected},
        {"missing eml",
         std::make_shared<DraveneMIMEEngineCommon::EMLEmailAsset>(VelmoorTest::SystemPath(dir.Path() / "none.eml")), 0},
        {"missing emlx",
         std::make_shared<DraveneMIMEEngineCommon::EMLXEmailAsset>(VelmoorTest::SystemPath(dir.Path() / "2.emlx")), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.item->GetArrivalDate(), row.arrival);
    }
}

// Items read from message files keep no file open while they live (a conversion may hold many at
// once): the parsed parts stand on the bytes read, and their EML form is still whole.
TEST(EMLXEmailAsset, LiveItemsHoldNoFileOpen)
{
    VelmoorTest::TempDir dir;
    const std::string message = "Subject: parts\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                "--b\r\nContent-Type: text/plain\r\n\r\nfirst\r\n--b\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--b--\r\n";
    const auto openFiles = [] {
        // Listing /proc/self/fd opens a descriptor of its own, which appears in the count. That
        // happens in both calls, so the comparison is not disturbed.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    const auto before = openFiles();
    std::vector<std::unique_ptr<EMLXEmailAsset>> items;
    // With 20 items alive, even one descriptor kept per item would raise the count by 20.
    for (int i = 0; i < 20; ++i)
        items.push_back(std::make_unique<EMLXEmailAsset>(
            Write(dir, std::to_string(i) + ".emlx", std::to_string(message.size()) + "\n" + message + Flags("0"))));
    // The count is taken while all the items still exist; after their destruction it would show
    // nothing.
    EXPECT_EQ(openFiles(), before);
    auto eml = std::make_shared<std::string>();
    ASSERT_EQ(items.back()->ConvertToEML(std::make_shared<DVStringData>(eml), nullptr, nullptr), 0);
    // The pieces reach across part boundaries, so they prove that the parts stand in order and
    // unbroken. They contain bare line feeds although the file has carriage returns, as this
    // conversion writes its lines that way.
    for (const char* piece : {"\nfirst\n--b\n", "\nAAEC\n--b--"})
        EXPECT_NE(eml->find(piece), std::string::npos) << piece;
}
