// The export run and its log report: golden report texts (CR LF lines) for the report's shapes,
// and the counting of items that never reach an output store.
#include <gtest/gtest.h>

#include <regex>

#include "core/threads/CancelableFunc.h"
#include "platform/HostPath.h"
#include "tasks/export/OutputGeneralFormatCompositeStoreProvider.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"
#include "tasks/export/PDFAssetStore.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

const std::string kEq(70, '=');
const std::string kDash(70, '-');
const std::string kSupport = " (Please contact our Support Team for assistance at support@velmoor.example)";

std::string U8(const std::u16string& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

// Lines joined with CR LF, each ended by one.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

std::vector<std::string> FolderBegin(const std::shared_ptr<IAssetFolder>& folder)
{
    return {kEq, "Begin processing Folder: " + U8(folder->GetFullName()), kEq};
}

std::shared_ptr<OutputGeneralFormatStoreProvider> EmlProvider(const fs::path& out)
{
    return std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(out), 7, std::vector<int> {3, 4, 5},
                                                              std::vector<int> {3, 4, 5}, false);
}

struct Golden : ::testing::Test {
    VelmoorTest::TempDir dir;
    std::shared_ptr<SourceStore> store = SourceStore::Make(u"\\backups\\Home", u"Home");
    fs::path out = dir / "out";
    void SetUp() override { fs::create_directories(out); }
    // Paths of the disk as the host writes them.
    std::string From() { return "Processing Content From: /backups/Home"; }
};

TEST_F(Golden, EmptyFolder)
{
    auto empty = store->Folder(u"Empty");
    const auto outcome = RunIntoReport(out, EmlProvider(out), {empty});
    std::vector<std::string> lines {"Export process began at: <time>", From()};
    for (const auto& line : FolderBegin(empty))
        lines.push_back(line);
    for (const auto& line : {kDash, std::string("End processing Folder: Empty"), std::string("Processed Item Count: 0"),
                             std::string(), kDash, std::string("Operation completed successfully.\r\n"),
                             std::string("Export process ended at: <time>")})
        lines.push_back(line);
    EXPECT_EQ(outcome.report, Lines(lines));
    EXPECT_EQ(outcome.result.status, ExportCompleted);
}

TEST_F(Golden, TwoFoldersOfOneStoreAndSavedAsBlocks)
{
    auto inbox = store->Folder(u"Inbox");
    auto first = Mail("First", "first@example.org");
    auto second = Mail("Second", "second@example.org");
    inbox->Add(first).Add(std::make_shared<TestContact>("Ann"));
    auto sent = store->Folder(u"Sent");
    sent->Add(second);
    auto provider = EmlProvider(out);
    const auto outcome = RunIntoReport(out, provider, {inbox, sent});

    ASSERT_EQ(provider->GetOutputStores().size(), 2u);
    const std::string mails = DVPlatform::ToHostPath(provider->GetOutputStores()[0]->GetStorePath());
    const std::string contacts = DVPlatform::ToHostPath(provider->GetOutputStores()[1]->GetStorePath());
    std::vector<std::string> lines {"Export process began at: <time>", From()};
    auto add = [&lines](std::vector<std::string> more) { lines.insert(lines.end(), more.begin(), more.end()); };
    add(FolderBegin(inbox));
    add({U8(first->GetDisplayName()), ""});
    // The contact goes to another output folder: the mail folder's block comes first.
    add({"Contact: Ann", "", kDash, "Saved As: " + mails + "/Inbox", ""});
    add({kDash, "Saved As: " + contacts + "/Contacts", ""});
    add({kDash, "End processing Folder: Inbox", "Processed Item Count: 2", ""});
    add(FolderBegin(sent));
    add({U8(second->GetDisplayName()), "", kDash, "Saved As: " + mails + "/Sent", ""});
    add({kDash, "End processing Folder: Sent", "Processed Item Count: 1", ""});
    add({kDash, "Operation completed successfully.\r\n", "Total number of items processed:3",
         "Export process ended at: <time>"});
    EXPECT_EQ(outcome.report, Lines(lines));
    EXPECT_EQ(outcome.result.processed, 3);
}

TEST_F(Golden, NonMailItemInPdfExport)
{
    auto inbox = store->Folder(u"Inbox");
    inbox->Add(std::make_shared<TestContact>("Ann"));
    auto pdf = std::make_shared<PDFAssetStore>(SystemPath(out), u"Output PDF Store", SystemPath(out / "pdfstore.db"));
    const auto outcome =
        RunIntoReport(out, std::make_shared<OutputGeneralFormatCompositeStoreProvider>(pdf), {inbox});
    std::vector<std::string> lines {"Export process began at: <time>", From()};
    auto add = [&lines](std::vector<std::string> more) { lines.insert(lines.end(), more.begin(), more.end()); };
    add(FolderBegin(inbox));
    add({"Contact: Ann", "", "[Error] Can not copy following item as it is not an email:\r\nContact: Ann"});
    add({kDash, "Saved As: " + DVPlatform::ToHostPath(pdf->GetStorePath()) + "/Inbox", ""});
    add({kDash, "End processing Folder: Inbox", "Processed Item Count: 0", "Skipped Item Count: 1", ""});
    add({kDash,
         "Operation completed partially. Few items skipped. Please look for \"ERROR\" or \"SKIPPED\" in export log "
         "emitted above.\r\n",
         "Total number of items skipped or failed:1" + kSupport, "Export process ended at: <time>"});
    EXPECT_EQ(outcome.report, Lines(lines));
    EXPECT_EQ(outcome.result.status, ExportPartial);
    EXPECT_EQ(outcome.result.skipped, 1);
}

// Without a support address the count line ends there, rather than on "assistance at )".
TEST_F(Golden, NoSupportAddressLeavesThePleaOut)
{
    VMRAppCommon::SetAppInfo(std::make_shared<FixedAppInfo>(""));
    auto inbox = store->Folder(u"Inbox");
    inbox->Add(std::make_shared<TestContact>("Ann"));
    const auto outcome = RunIntoReport(out, std::make_shared<ProviderWithUnopenableKind>(out, 7, AssetTypeContact), {inbox});
    VMRAppCommon::SetAppInfo(std::make_shared<FixedAppInfo>());
    EXPECT_NE(outcome.report.find("Total number of items skipped or failed:1\r\nExport process ended at: "),
              std::string::npos)
        << outcome.report;
    EXPECT_EQ(outcome.report.find("Support Team"), std::string::npos);
}

// A contacts store that cannot be opened: the mapping fails, the item counts as failed and the
// report ends with the failure line rather than "successfully".
TEST_F(Golden, MappingFailureEndsWithFailureLine)
{
    auto inbox = store->Folder(u"Inbox");
    inbox->Add(std::make_shared<TestContact>("Ann"));
    auto provider = std::make_shared<ProviderWithUnopenableKind>(out, 7, AssetTypeContact);
    const auto outcome = RunIntoReport(out, provider, {inbox});
    std::vector<std::string> lines {"Export process began at: <time>", From()};
    auto add = [&lines](std::vector<std::string> more) { lines.insert(lines.end(), more.begin(), more.end()); };
    add(FolderBegin(inbox));
    add({"Contact: Ann", "", "[Error] Failed to map this folder: " + U8(inbox->GetFullName())});
    add({kDash, "End processing Folder: Inbox", "Processed Item Count: 0", ""});
    add({kDash, "Operation failed. Please look for ERROR in export log emitted above.\r\n",
         "Total number of items skipped or failed:1" + kSupport, "Export process ended at: <time>"});
    EXPECT_EQ(outcome.report, Lines(lines));
    EXPECT_EQ(outcome.result.status, ExportFailed);
    EXPECT_EQ(outcome.result.failed, 1);
}

// A failed mapping or copy costs that item only: the items after it, in its folder and in the
// next, are exported, and the totals count the one that was not.
TEST_F(Golden, AFailedItemCostsThatItemOnly)
{
    struct Case {
        const char* name;
        std::shared_ptr<IAsset> failing;
        const char* line;
    };
    const std::vector<Case> cases {
        {"mapping", std::make_shared<TestContact>("Ann"), "[Error] Failed to map this folder: "},
        {"copy", nullptr, "[Error] Not exported: it could not be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoorTest::TempDir caseDir;
        auto first = store->Folder(DraveneStringUtilities::UTF8ToWide(c.name));
        first->Add(Mail("Before", std::string(c.name) + "-before@example.org"));
        first->Add(c.failing);
        first->Add(Mail("Behind", std::string(c.name) + "-behind@example.org"));
        auto next = store->Folder(DraveneStringUtilities::UTF8ToWide(std::string(c.name) + " next"));
        next->Add(Mail("Next", std::string(c.name) + "-next@example.org"));
        auto provider = std::make_shared<ProviderWithUnopenableKind>(caseDir.Path(), 7, AssetTypeContact);
        const auto outcome = RunIntoReport(caseDir.Path(), provider, {first, next});
        EXPECT_EQ(outcome.result.processed, 3) << outcome.report;
        EXPECT_EQ(outcome.result.failed, 1);
        EXPECT_EQ(outcome.result.status, ExportFailed);
        EXPECT_NE(outcome.report.find(c.line), std::string::npos) << outcome.report;
        EXPECT_NE(outcome.report.find("End processing Folder: " + U8(next->GetName()) + "\r\nProcessed Item Count: 1"),
                  std::string::npos)
            << outcome.report;
        EXPECT_NE(outcome.report.find("Total number of items skipped or failed:1"), std::string::npos);
    }
}

// Folders whose items are never looked at, and items no store takes, leave a trace in the
// counts and the status: the report never ends "successfully" with items missing.
TEST_F(Golden, ItemsNeverExportedAreCounted)
{
    struct Case {
        const char* name;
        std::function<void(SourceFolder&)> prepare;
        int32_t status;
        int64_t failed;
        int64_t skipped;
        const char* line;
    };
    const std::vector<Case> cases {
        {"no iterator", [](SourceFolder& f) { f.noIterator = true; }, ExportFailed, 0, 0,
         "[Error] Failed to retrieve items of this folder."},
        {"count fails", [](SourceFolder& f) { f.countFails = true; }, ExportPartial, 0, 0,
         "[Error] Failed to retrieve Unit count for this folder."},
        {"kind without store", [](SourceFolder& f) { f.Add(std::make_shared<BareItem>(7, u"Journal entry")); },
         ExportPartial, 0, 1, "[Skipped] Journal entry: a journal entry is not converted into this format.\r\n"},
        {"unavailable item", [](SourceFolder& f) { f.Add(Mail("Gone", "gone@example.org"), 4); }, ExportPartial, 1, 0,
         "[Error] Failed to retrieve item from data source."},
        {"no item", [](SourceFolder& f) { f.Add(nullptr); }, ExportFailed, 1, 0,
         "[Error] Not exported: it could not be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoorTest::TempDir caseDir;
        auto folder = store->Folder(DraveneStringUtilities::UTF8ToWide(c.name));
        c.prepare(*folder);
        auto after = store->Folder(u"After");
        after->Add(Mail("Kept", "kept@example.org"));
        ExportOptions options;
        // The unavailable item is retried until the wait is cut short: cut it at once.
        options.retryWakeUp = std::make_shared<DraveneCommon::RetryWakeUp>();
        options.retryWakeUp->Notify();
        const auto outcome = RunIntoReport(caseDir.Path(), EmlProvider(caseDir.Path()), {folder, after}, true, options);
        EXPECT_EQ(outcome.result.status, c.status);
        EXPECT_EQ(outcome.result.failed, c.failed);
        EXPECT_EQ(outcome.result.skipped, c.skipped);
        EXPECT_NE(outcome.report.find(c.line), std::string::npos) << outcome.report;
        EXPECT_NE(outcome.report.find("End processing Folder: " + U8(folder->GetName())), std::string::npos);
        EXPECT_EQ(outcome.report.find("Operation completed successfully."), std::string::npos);
    }
}

// A ticked row that only holds folders (a store's root, a directory of mailboxes) offers no
// items of its own: it is passed by, and its ticked children are exported as if it were not there.
TEST_F(Golden, AContainerRowIsPassedBy)
{
    auto container = store->Folder(u"Mailboxes");
    container->noIterator = true;
    auto inbox = container->Child(u"Inbox");
    inbox->Add(Mail("Kept", "kept@example.org"));
    const auto outcome = RunIntoReport(out, EmlProvider(out), {container, inbox}, true);
    EXPECT_EQ(outcome.result.status, ExportCompleted) << outcome.report;
    EXPECT_EQ(outcome.result.processed, 1);
    EXPECT_EQ(outcome.report.find("[Error]"), std::string::npos) << outcome.report;
    EXPECT_NE(outcome.report.find("End processing Folder: Mailboxes"), std::string::npos) << outcome.report;
}

TEST_F(Golden, AFolderThatCountsOnlyUnitsIsExportedWhole)
{
    auto folder = store->Folder(u"Mailbox");
    folder->unitsOnly = true;
    folder->Add(Mail("One", "one@example.org"));
    folder->Add(Mail("Two", "two@example.org"));
    const auto outcome = RunIntoReport(out, EmlProvider(out), {folder}, true);
    EXPECT_EQ(outcome.result.status, ExportCompleted) << outcome.report;
    EXPECT_EQ(outcome.report.find("Failed to retrieve Unit count"), std::string::npos);
    EXPECT_NE(outcome.report.find("Operation completed successfully."), std::string::npos) << outcome.report;
}

TEST_F(Golden, ExceptionFromTheFolderEndsTheRun)
{
    auto broken = store->Folder(u"Broken");
    broken->throwOnIterator = true;
    auto after = store->Folder(u"After");
    after->Add(Mail("Never", "never@example.org"));
    const auto outcome = RunIntoReport(out, EmlProvider(out), {broken, after});
    EXPECT_EQ(outcome.result.status, ExportFailed);
    EXPECT_NE(outcome.report.find("Exception occurred during conversion - the backup index is damaged\r\n"),
              std::string::npos);
    EXPECT_EQ(outcome.report.find("Begin processing Folder: " + U8(after->GetFullName())), std::string::npos);
}

// The presenter of an export shows the whole run: each folder moves it by its items, never setting
// a total of its own (which showed "2 of 2 done", then "3 of 3", of a run of five items).
TEST_F(Golden, TheProgressCountsTheItemsOfTheRunNeverOfOneFolder)
{
    struct Recording : SilentProgress {
        void SetTotal(int64_t total) override { totals.push_back(total); }
        void AddProgress(int64_t amount) override { done += amount; }
        void SetSecondaryText(std::u16string text) override { doneAtFolder.emplace_back(U8(text), done); }
        std::vector<int64_t> totals;
        int64_t done = 0;
        std::vector<std::pair<std::string, int64_t>> doneAtFolder;
    };
    auto inbox = store->Folder(u"Inbox");
    inbox->Add(Mail("One", "one@example.org")).Add(Mail("Two", "two@example.org"));
    auto sent = store->Folder(u"Sent");
    for (const char* subject : {"Three", "Four", "Five"})
        sent->Add(Mail(subject, "three@example.org"));
    // A folder that counts bytes, not items (an MBOX file): it adds no items the run did not count.
    auto mbox = store->Folder(u"Mailbox");
    mbox->unitsOnly = true;
    mbox->Add(Mail("Six", "six@example.org"));
    auto progress = std::make_shared<Recording>();
    auto logger = std::make_shared<DraveneLogger>(SystemPath(out / "Export Log Report.txt"), false, 0);
    ExportResult result;
    int64_t counter = 0;
    RunExport({}, result, progress, {inbox, sent, mbox}, logger, nullptr, EmlProvider(out), 0, true, counter);
    EXPECT_EQ(result.processed, 6);
    EXPECT_TRUE(progress->totals.empty());
    EXPECT_EQ(progress->doneAtFolder, (std::vector<std::pair<std::string, int64_t>> {
                                          {"Folder: Inbox", 0}, {"Folder: Sent", 2}, {"Folder: Mailbox", 5}}));
    EXPECT_EQ(progress->done, 5);
}

TEST_F(Golden, StartLineCarriesAnRfc2822Time)
{
    auto logger = std::make_shared<DraveneLogger>(SystemPath(out / "Export Log Report.txt"), false, 0);
    ExportResult result;
    int64_t counter = 5;
    RunExport({}, result, nullptr, {store->Folder(u"Empty")}, logger, nullptr, EmlProvider(out), 0, true, counter);
    EXPECT_EQ(counter, 6);
    std::ifstream in(out / "Export Log Report.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(std::regex_search(text, std::regex("Export process began at: [A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} "
                                                   "\\d{4} \\d{2}:\\d{2}:\\d{2} [+-]\\d{4}\r\n")))
        << text;
}

}  // namespace

namespace {

TEST_F(Golden, CancelEndsTheRunAfterTheFolderSummary)
{
    auto inbox = store->Folder(u"Inbox");
    inbox->Add(Mail("One", "one@example.org")).Add(Mail("Two", "two@example.org"));
    auto next = store->Folder(u"Next");
    next->Add(Mail("Three", "three@example.org"));
    int asked = 0;
    // Cancelled from the second item on.
    auto cancel = std::make_shared<DraveneCommon::CancelableFunc>([&asked] { return ++asked > 2; });
    const auto outcome = RunIntoReport(out, EmlProvider(out), {inbox, next}, true, {}, cancel);
    EXPECT_EQ(outcome.result.status, ExportCancelled);
    EXPECT_EQ(outcome.result.processed, 1);
    EXPECT_NE(outcome.report.find("End processing Folder: Inbox\r\nProcessed Item Count: 1\r\n"), std::string::npos);
    EXPECT_NE(outcome.report.find("Saved As: "), std::string::npos);
    EXPECT_NE(outcome.report.find(kDash + "\r\nOperation canceled by user.\r\n\r\n"), std::string::npos);
    EXPECT_EQ(outcome.report.find("Begin processing Folder: " + U8(next->GetFullName())), std::string::npos);
}

// The caller's store opens on the first item; until an opening succeeds each mapping tries again
// and answers its failure, so no item is copied into a store that never opened.
TEST(CompositeProvider, AnswersTheOpenFailureUntilAnOpenSucceeds)
{
    auto failing = std::make_shared<UnopenableStore>();
    OutputGeneralFormatCompositeStoreProvider provider(failing);
    auto store = SourceStore::Make(u"\\backups\\Home", u"Home");
    auto inbox = store->Folder(u"Inbox");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        std::shared_ptr<IAssetFolderMutable> out;
        EXPECT_EQ(provider.MapOutputFolder(inbox, Mail("A", "a@example.org"), false, nullptr, nullptr, out), 2);
        EXPECT_FALSE(out);
        EXPECT_EQ(failing->opens, attempt);
    }
    EXPECT_EQ(provider.GetOutputStores().size(), 1u);
}

}  // namespace
