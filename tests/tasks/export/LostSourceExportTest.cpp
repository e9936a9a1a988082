// A conversion whose source is removed while it runs, and one that meets an item it cannot
// convert: the report names the source once, or the item by its folder, subject, date and
// sender with the reason; never a line per item that says only that something failed.
#include <gtest/gtest.h>

#include "stores/localmail/EMLAssetStore.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

// Removes the source directory once the run has written its first item.
class RemovingProgress : public SilentProgress {
public:
    explicit RemovingProgress(fs::path source) : source_(std::move(source)) {}
    void AddProgress(int64_t) override
    {
        if (++added_ == 1)
            fs::remove_all(source_);
    }

private:
    fs::path source_;
    int added_ = 0;
};

std::string Message(int n)
{
    return "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: item " + std::to_string(n) +
           "\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\nMessage-ID: <m" + std::to_string(n) +
           "@example.org>\r\n\r\nBody.\r\n";
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace

TEST(LostSourceExport, ASourceRemovedWhileTheConversionRunsIsNamedOnce)
{
    VelmoorTest::TempDir dir;
    const fs::path source = dir / "source";
    fs::create_directories(source / "Inbox");
    for (int n = 1; n <= 25; ++n)
        std::ofstream(source / "Inbox" / ("m" + std::to_string(n) + ".eml"), std::ios::binary) << Message(n);
    auto store = std::make_shared<EMLAssetStore>(SystemPath(source), u"", 1, u":memory:");
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    auto inbox = store->GetRootFolder(0)->GetSubFolderByName(u"Inbox");
    ASSERT_TRUE(inbox);

    const fs::path out = dir / "out";
    fs::create_directories(out);
    VMRAppCommon::SetAppInfo(std::make_shared<FixedAppInfo>());
    auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(out), 6, std::vector<int> {3, 4, 5},
                                                                       std::vector<int> {3, 4, 5}, true);
    const fs::path reportPath = out / "Export Log Report.txt";
    auto logger = std::make_shared<DraveneLogger>(SystemPath(reportPath), false, 0);
    ExportResult result;
    int64_t counter = 0;
    ExportOptions options;
    options.totalFolderCount = 1;
    RunExport(options, result, std::make_shared<RemovingProgress>(source), {inbox}, logger, nullptr, provider, 0, true,
              counter);
    provider->CloseOutputStores(nullptr, nullptr);
    store->CloseStore(nullptr, nullptr);
    const std::string report = VelmoorTest::ReadFile(reportPath);

    EXPECT_EQ(result.status, ExportFailed) << report;
    EXPECT_EQ(result.processed, 1) << report;
    EXPECT_EQ(Occurrences(report, "[Error] The source " + source.string() + " is gone"), 1u) << report;
    EXPECT_NE(report.find("folder \\Inbox and the folders after it are not exported."), std::string::npos) << report;
    EXPECT_EQ(Occurrences(report, "[Error]"), 1u) << report;
    EXPECT_EQ(report.find("Error occurred while converting this item"), std::string::npos) << report;
}
