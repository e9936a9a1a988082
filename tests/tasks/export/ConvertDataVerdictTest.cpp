// Convert Data runs through convertrun, the tool that makes the source as the source page does,
// into each of the three targets, with an output folder that does not exist yet. One source gives
// one verdict for every target: a folder of EML files that also holds files with no message in
// them, a folder of vCards converted as EML or MBOX files (nothing of the chosen type at all), and
// Outlook for Mac archives whose first ZIP64 central record is damaged, or whose central
// directory is cut off behind entries written as a stream (sizes in data descriptors), whole or
// with a damaged stream. Every intact item is converted, each file or entry left out is named, and
// the report keeps its first lines.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include "tests/sources/olm/OLMTestSupport.h"
#include "tests/support/ShellCommand.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string OLMMessage(const std::string& subject)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<emails><email><OPFMessageCopySubject>" + subject +
           "</OPFMessageCopySubject><OPFMessageCopyBody>Body of " + subject +
           "</OPFMessageCopyBody></email></emails>\n";
}

const std::string kInbox = "Local/com.microsoft.__Messages/Inbox/";

const std::vector<std::pair<std::string, std::string>> kArchiveEntries = {
    {kInbox + "message_00000.xml", OLMMessage("Refused")},
    {kInbox + "message_00001.xml", OLMMessage("Second")},
    {"Local/com.microsoft.__Messages/Sent Items/message_00000.xml", OLMMessage("Sent")}};

const std::vector<std::pair<std::string, std::string>> kStreamedEntries = {
    {kInbox + "message_00000.xml", OLMMessage("First")},
    {kInbox + "message_00001.xml", OLMMessage("Second")},
    {"Local/com.microsoft.__Messages/Sent Items/message_00000.xml", OLMMessage("Sent")}};

// Streamed deflated entries without a central directory, written by the OLM fixture script with
// `options` besides.
bool WriteStreamedArchive(const fs::path& path, std::vector<std::string> options)
{
    options.insert(options.begin(), {"--streamed", "--no-central"});
    return !OLMTest::BuildArchive(path.parent_path(), path.filename().string(), kStreamedEntries, false, options)
                .empty();
}

// The offset of the archive's second local header, as text; empty for a folder.
std::string SecondLocalHeader(const fs::path& archive)
{
    if (!fs::is_regular_file(archive))
        return {};
    std::ifstream in(archive, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t second = bytes.find("PK\x03\x04", 1);
    return second == std::string::npos ? std::string() : std::to_string(second);
}

struct Case {
    const char* name;
    const char* kind;
    // Makes the source at the path; false when it could not.
    std::function<bool(const fs::path&)> make;
    long processed, skipped, failed;
    int status;
    // Lines the report holds once each, "<src>" standing for the source's path.
    std::vector<std::string> lines;
    // The subjects the output holds, sorted, joined by spaces.
    std::string subjects;
    // A line the report must begin with (the first thing the run logged, before its folder existed).
    std::string firstLine;
};

std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

TEST(ConvertDataVerdict, EveryTargetConvertsTheSameItemsAndNamesWhatItLeftOut)
{
    const std::string goodMessage = "From: Alice Example <alice@example.org>\r\nTo: bob@example.org\r\n"
                                    "Subject: a good message\r\nDate: Mon, 04 Mar 2019 10:00:00 +0000\r\n"
                                    "Message-ID: <good@example.org>\r\n\r\nThe body.\r\n";
    const auto oddFiles = [&](const fs::path& src) {
        std::mt19937 random(7);
        std::string binary(3000, '\0');
        for (auto& c : binary)
            c = static_cast<char>(random() & 0xFF);
        WriteFileBytes(src / "empty.eml", "");
        WriteFileBytes(src / "blank.eml", "\n\n\n");
        WriteFileBytes(src / "binary.eml", binary);
        WriteFileBytes(src / "cut-header.eml", "Subject: this header line is cut off in");
        WriteFileBytes(src / "good.eml", goodMessage);
        return true;
    };
    const auto cards = [](const fs::path& src) {
        WriteFileBytes(src / "ann.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nN:Ann;;;;\r\nEND:VCARD\r\n");
        WriteFileBytes(src / "bob.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\nN:Bob;;;;\r\nEND:VCARD\r\n");
        return true;
    };
    const std::string refused = "[Error] The archive entry \"" + kInbox +
                                "message_00000.xml\" is left out: its central record's ZIP64 extra field is damaged.";
    const std::string leftOut =
        "[Error] 1 entry of <src> could not be read and is left out: " + kInbox + "message_00000.xml.";
    const std::string damagedEntry = kInbox + "message_00001.xml";
    const std::string damagedStream = "[Error] The archive entry \"" + damagedEntry +
                                      "\" at byte <second> and every entry after it are left out: its compressed "
                                      "data are damaged.";
    const Case cases[] = {
        {"EML files, three of which hold no message", "7", oddFiles, 2, 3, 0, 3,
         {"[Skipped] The file holds no message that can be read: <src>/empty.eml",
          "[Skipped] The file holds no message that can be read: <src>/blank.eml",
          "[Skipped] The file holds no message that can be read: <src>/binary.eml",
          "Operation completed partially."},
         "a good message this header line is cut off in", "Export process began at: "},
        {"vCards read as EML files", "7", cards, 0, 0, 0, 2,
         {"[Warning] \"<src>/ann.vcf\" is left out: only files named *.eml are read as messages.",
          "[Warning] \"<src>/bob.vcf\" is left out: only files named *.eml are read as messages.",
          "holds no item of the type chosen for it, and its 2 files are left out: ", "Operation failed."},
         "", "[Warning] \"<src>/"},
        {"vCards read as MBOX files", "6", cards, 0, 0, 0, 2,
         {"[Warning] \"<src>/ann.vcf\" is left out: only files named *.mbox are read as mail folders.",
          "holds no item of the type chosen for it, and its 2 files are left out: ", "Operation failed."},
         "", "[Warning] \"<src>/"},
        {"an empty EML folder", "7", [](const fs::path& src) { return fs::create_directories(src); }, 0, 0, 0, 0,
         {"Operation completed successfully."}, "", "Export process began at: "},
        {"an archive whose first ZIP64 record overruns its extra field", "8",
         [](const fs::path& src) {
             return OLMTest::WriteArchiveWithDamagedFirstRecord(src, kArchiveEntries, OLMTest::OverrunZip64Record);
         },
         2, 0, 0, 2, {refused, leftOut, "Operation failed."}, "Second Sent", refused},
        {"an archive whose first record is marked ZIP64 without a ZIP64 record", "8",
         [](const fs::path& src) {
             return OLMTest::WriteArchiveWithDamagedFirstRecord(src, kArchiveEntries, OLMTest::DropZip64Record);
         },
         2, 0, 0, 2, {refused, leftOut, "Operation failed."}, "Second Sent", refused},
        {"streamed entries without a central directory", "8",
         [](const fs::path& src) { return WriteStreamedArchive(src, {}); }, 3, 0, 0, 0,
         {"Operation completed successfully."}, "First Second Sent", "Export process began at: "},
        {"streamed entries in ZIP64 form, descriptors without signature, without a central directory", "8",
         [](const fs::path& src) { return WriteStreamedArchive(src, {"--zip64", "--unsigned"}); }, 3, 0, 0, 0,
         {"Operation completed successfully."}, "First Second Sent", "Export process began at: "},
        {"streamed entries without a central directory, the second one's stream damaged", "8",
         [&](const fs::path& src) { return WriteStreamedArchive(src, {"--damage", damagedEntry}); }, 1, 0, 0, 2,
         {damagedStream, "[Error] 1 entry of <src> could not be read and is left out: " + damagedEntry + ".",
          "[Error] <src> could not be read to its end: every entry after the damage is left out (details above).",
          "Operation failed."},
         "First", damagedStream},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoorTest::TempDir dir;
        const fs::path src = std::string(c.kind) == "8" ? dir / "Archive.olm" : dir / "source";
        ASSERT_TRUE(c.make(src));
        const auto expand = [&](const std::string& line) {
            return Replaced(Replaced(line, "<src>", src.string()), "<second>", SecondLocalHeader(src));
        };
        for (const char* target : {"eml", "mbox", "pst"}) {
            SCOPED_TRACE(target);
            const fs::path out = dir / (std::string("out-") + target);
            ASSERT_FALSE(fs::exists(out));
            using VelmoorTest::ShellQuoted;
            const std::string printed = CommandOutput(ShellQuoted(VELMOOR_CONVERTRUN) + " " + c.kind + " " +
                                                      ShellQuoted(src.string()) + " " + target + " " +
                                                      ShellQuoted(out.string()) + " 2>/dev/null");
            const std::string report = ReadAll(out / "Export Log Report.txt");
            SCOPED_TRACE(report);
            EXPECT_EQ(printed, "processed " + std::to_string(c.processed) + " failed " + std::to_string(c.failed) +
                                      " skipped " + std::to_string(c.skipped) + " duplicates 0 status " +
                                      std::to_string(c.status) + "\n");
            for (const auto& line : c.lines)
                EXPECT_EQ(CountOf(report, expand(line)), 1u) << line;
            EXPECT_EQ(report.rfind("\xEF\xBB\xBF" + expand(c.firstLine), 0), 0u);
            EXPECT_EQ(HeaderValuesIn(out, "Subject"), c.subjects);
        }
    }
}
