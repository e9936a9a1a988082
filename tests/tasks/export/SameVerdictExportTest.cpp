// One source, every target: an Apple Mail mailbox folder whose message directory holds two
// messages, a blank file, an empty one and one whose message is only empty lines is converted to
// EML files, an MBOX file and a PST file. Each target counts the same items the same way (two
// processed, three skipped, none failed), ends with the same verdict, names the files it skipped
// once each, and holds the two messages only.
#include <gtest/gtest.h>

#include <fstream>

#include "converters/ConvertersRegistration.h"
#include "platform/HostPath.h"
#include "stores/localmail/AppleMailDBStoreV1.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

std::string Emlx(const std::string& subject)
{
    const std::string message = "From: ann@example.org\nTo: bob@example.org\nSubject: " + subject +
                                "\nMessage-ID: <" + subject + "@apple.example.org>\nDate: Mon, 5 Jan 2026 09:00:00 +0000\n"
                                "\nBody of " + subject + ".\n";
    return std::to_string(message.size()) + "\n" + message + "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>\n";
}

}  // namespace

TEST(SameVerdictExport, EveryTargetCountsAndJudgesTheSameItemsAlike)
{
    RegisterConverters();
    VelmoorTest::TempDir dir;
    const fs::path source = dir / "Mail";
    const fs::path messages = source / "Inbox.mbox" / "Messages";
    WriteFileBytes(messages / "1.emlx", Emlx("first"));
    WriteFileBytes(messages / "2.emlx", Emlx("second"));
    WriteFileBytes(messages / "3.emlx", "0\n");  // a count line of 0: blank
    WriteFileBytes(messages / "4.emlx", "");     // nothing at all
    WriteFileBytes(messages / "5.emlx", "3\n\n\n\n");  // a message of empty lines: no header, no message

    struct Target {
        const char* name;
        std::function<std::shared_ptr<IOutputStoreProvider>(const fs::path&)> make;
    };
    const Target targets[] = {
        {"EML files",
         [](const fs::path& out) {
             return std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(out), 7, std::vector<int> {3, 4, 5},
                                                                       std::vector<int> {3, 4, 5}, false);
         }},
        {"MBOX",
         [](const fs::path& out) {
             return std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(out), 6, std::vector<int> {3, 4, 5},
                                                                       std::vector<int> {3, 4, 5}, false);
         }},
        {"PST",
         [](const fs::path& out) {
             return std::make_shared<OutputPSTStoreProvider>(SystemPath(out), std::vector<int> {}, 0, u"Export", u"pst",
                                                             false, false);
         }},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        auto store = std::make_shared<AppleMailDBStoreV1>(SystemPath(source), u"", u"");
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
        std::vector<std::shared_ptr<IAssetFolder>> folders;
        std::function<void(const std::shared_ptr<IAssetFolder>&)> walk = [&](const std::shared_ptr<IAssetFolder>& f) {
            f->LoadSubFolders();
            for (const auto& child : f->GetSubFolders()) {
                folders.push_back(child);
                walk(child);
            }
        };
        walk(store->GetRootFolder(0));
        ASSERT_FALSE(folders.empty());

        const fs::path out = dir / target.name;
        fs::create_directories(out);
        const auto outcome = RunIntoReport(out, target.make(out), folders);
        store->CloseStore(nullptr, nullptr);
        SCOPED_TRACE(outcome.report);
        EXPECT_EQ(outcome.result.processed, 2);
        EXPECT_EQ(outcome.result.skipped, 3);
        EXPECT_EQ(outcome.result.failed, 0);
        EXPECT_EQ(outcome.result.status, ExportPartial);
        EXPECT_NE(outcome.report.find("Operation completed partially."), std::string::npos);
        EXPECT_NE(outcome.report.find("Total number of items processed:2"), std::string::npos);
        EXPECT_NE(outcome.report.find("Total number of items skipped or failed:3"), std::string::npos);
        for (const char* file : {"3.emlx", "4.emlx", "5.emlx"})
            EXPECT_EQ(CountOf(outcome.report, std::string("[Skipped] The file holds no message that can be read: ") +
                                                 (messages / file).string()),
                      1u)
                << file;
        EXPECT_EQ(HeaderValuesIn(out, "Message-ID"), "<first@apple.example.org> <second@apple.example.org>");
    }
}
