// The PDF store: file names per folder that never overwrite an earlier export's files, folder
// names from backed-up stores kept inside the output folder, refused items, and real PDF files
// (written by a test converter through QPdfWriter) read back by pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <atomic>
#include <regex>
#include <cstdio>

#include "core/files/PDFFormatConversionCenter.h"
#include "platform/HostPath.h"
#include "tasks/export/OutputGeneralFormatCompositeStoreProvider.h"
#include "tasks/export/PDFAssetStore.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

// Writes a one-page PDF holding the mail's subject; answers false while `failing` is set.
class QtPdfConverter : public IPDFFormatConverter {
public:
    // The folder, cancel and logger arguments are ignored. The cast yields null for an item that
    // does not implement the mail interface, so such an item is refused before any file is
    // created.
    bool ConvertAssetToPDF(std::shared_ptr<IAsset> asset, std::string outputPath, std::shared_ptr<IAssetFolder>,
                           std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>) override
    {
        auto mail = std::dynamic_pointer_cast<IEmailAsset>(asset);
        if (failing || !mail)
            return false;
        const QString file =
            QString::fromStdString(DVPlatform::ToHostPath(DraveneStringUtilities::UTF8ToWide(outputPath)));
        {
            // The inner scope matters: the painter is destroyed before the writer, and both are
            // gone before the existence check, so the PDF is finished by then.
            QPdfWriter writer(file);
            QPainter painter(&writer);
            QFont font = painter.font();
            font.setPointSize(14);
            painter.setFont(font);
            painter.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignLeft,
                             QString::fromStdU16String(mail->GetSubject()));
        }
        return QFile::exists(file);
    }
    // The converter outlives the single test, so a value set here stays until the fixture resets
    // it. Being atomic, it may be read by a conversion on another thread.
    std::atomic<bool> failing {false};
};

// The static initialiser runs once per process, so the Qt application is created and the converter
// registered a single time, however often this is called. Drawing text needs that application, and
// the offscreen platform must be set before it is constructed so that no display is required.
std::shared_ptr<QtPdfConverter> Converter()
{
    static std::shared_ptr<QtPdfConverter> converter = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt keeps referring to argc and argv for the life of the application, so they have to be
        // static as well.
        static int argc = 1;
        static char name[] = "test_tasks_export";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
        auto made = std::make_shared<QtPdfConverter>();
        PDFFormatConversionCenter::Instance()->RegisterConverter("test.qpdfwriter", made);
        return made;
    }();
    return converter;
}

// Looks at the folder itself, not below it, and matches the extension in lower case only. Sorting
// is needed because directory order is unspecified. A missing folder throws instead of giving an
// empty list.
std::vector<std::string> PdfFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".pdf")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every test gets a fresh temporary folder and source store, but the registered converter is
// shared by all of them, hence the reset in SetUp.
struct PdfExport : ::testing::Test {
    VelmoorTest::TempDir dir;
    std::shared_ptr<SourceStore> source = SourceStore::Make(u"\\backups\\Home", u"Home");
    void SetUp() override { Converter()->failing = false; }

    // Each call builds a new store over the same output folder and database file, so calling it
    // twice in a test acts as a second export on top of the first.
    ExportRunOutcome Export(const std::vector<std::shared_ptr<IAssetFolder>>& folders)
    {
        auto store = std::make_shared<PDFAssetStore>(SystemPath(dir.Path()), u"Output PDF Store",
                                                     SystemPath(dir / "pdfstore.db"));
        return RunIntoReport(dir.Path(), std::make_shared<OutputGeneralFormatCompositeStoreProvider>(store), folders);
    }
};

TEST_F(PdfExport, SameSubjectsAreNumberedAndASecondExportKeepsTheFirstFiles)
{
    Converter();
    auto inbox = source->Folder(u"Inbox");
    // The mails share one subject, so only the number added to the file name can keep them apart.
    for (int i = 0; i < 3; ++i)
        inbox->Add(Mail("Quarterly numbers", "q" + std::to_string(i) + "@example.org"));
    ASSERT_EQ(Export({inbox}).result.processed, 3);
    const auto first = PdfFiles(dir / "Inbox");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NE(first[0].find("_1.pdf"), std::string::npos);
    EXPECT_NE(first[2].find("_3.pdf"), std::string::npos);
    // The six characters cut off are the ending such as "_1.pdf"; what remains must be the same
    // for all numbers. This holds for single digits only.
    EXPECT_EQ(first[0].substr(0, first[0].size() - 6), first[2].substr(0, first[2].size() - 6));

    const auto firstTime = fs::last_write_time(dir / "Inbox" / first[0]);
    ASSERT_EQ(Export({inbox}).result.processed, 3);
    const auto both = PdfFiles(dir / "Inbox");
    EXPECT_EQ(both.size(), 6u) << "the second export adds _4 to _6";
    // An unchanged write time shows that the first file was not written again, which the count of
    // six alone would not prove.
    EXPECT_EQ(fs::last_write_time(dir / "Inbox" / first[0]), firstTime);

    const fs::path file = dir / "Inbox" / first[1];
    const std::string info = CommandOutput("pdfinfo '" + file.string() + "' 2>&1");
    // The newline after the 1 is part of the pattern, so a count such as 10 does not match.
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\n"))) << info;
    EXPECT_NE(CommandOutput("pdftotext '" + file.string() + "' -").find("Quarterly numbers"), std::string::npos);
}

TEST_F(PdfExport, RefusedAndUnwrittenItems)
{
    Converter();
    auto inbox = source->Folder(u"Inbox");
    inbox->Add(std::make_shared<TestContact>("Ann"));
    inbox->Add(std::make_shared<BareItem>(AssetTypeEmail, u"Mail without content"));
    const auto outcome = Export({inbox});
    // The two items take different ways out: the contact is turned away by its type and counted as
    // skipped, while the bare item has the mail type but cannot be converted, and so counts as
    // failed.
    EXPECT_EQ(outcome.result.skipped, 1);
    EXPECT_EQ(outcome.result.failed, 1) << "a mail item without mail content is not written";
    EXPECT_NE(outcome.report.find("[Error] Can not copy following item as it is not an email:\r\nContact: Ann"),
              std::string::npos);
    // This also relies on the export having created the Inbox folder although nothing was written
    // into it, because listing a missing folder throws.
    EXPECT_TRUE(PdfFiles(dir / "Inbox").empty());

    Converter()->failing = true;
    auto other = source->Folder(u"Other");
    other->Add(Mail("Fails", "f@example.org"));
    EXPECT_EQ(Export({other}).result.failed, 1);
}

// Folder names come from backed-up stores: whatever they hold, the directories stay under the
// output folder.
TEST_F(PdfExport, FolderNamesStayInsideTheOutputFolder)
{
    // The database sits beside the output folder, not in it, so the listing at the end can expect
    // exactly these two names. The empty store name makes the store fall back to its default.
    auto store = std::make_shared<PDFAssetStore>(SystemPath(dir / "out"), u"", SystemPath(dir / "pdfstore.db"));
    EXPECT_EQ(store->GetStoreName(), u"PDF Store");
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 0);
    std::shared_ptr<IAssetFolderMutable> root;
    ASSERT_EQ(store->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, root), 0);
    std::shared_ptr<IAssetFolderMutable> none;
    // Only the mail type is asked for successfully here; for calendar events the store answers 2
    // and leaves the folder pointer null.
    EXPECT_EQ(store->GetDefaultFolderMutable(AssetTypeCalendarEvent, true, nullptr, nullptr, none), 2);
    EXPECT_FALSE(none);

    struct Case {
        std::u16string name;
        std::string directory;
    };
    // Separators and characters like ':' and '?' become underscores, so "a/../.." turns into the
    // single name "a_.._..", where the dots are harmless without a slash. Names that are only "."
    // or ".." become "_"; the last case therefore meets a directory that already exists and must
    // still succeed.
    const std::vector<Case> cases {{u"Re: why?", "Re_ why_"}, {u"..", "_"}, {u"a/../..", "a_.._.."}, {u".", "_"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        std::shared_ptr<IAssetFolderMutable> created;
        ASSERT_EQ(root->CreateAssetFolder(c.name, 7, "", nullptr, nullptr, created), 0);
        EXPECT_TRUE(fs::is_directory(dir / "out" / c.directory));
    }
    std::vector<std::string> outside;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        outside.push_back(entry.path().filename().string());
    std::sort(outside.begin(), outside.end());
    EXPECT_EQ(outside, (std::vector<std::string> {"out", "pdfstore.db"}));
    store->CloseStore(nullptr, nullptr);
}

TEST(PDFAssetFolder, HandlesPdfFilesOnly)
{
    // The path need not exist, since the decision rests on the name alone: the last extension
    // counts, in any letter case, and "pdf" without a dot is no extension.
    PDFAssetFolder folder(u"\\nowhere", {}, {}, false);
    const std::vector<std::pair<std::u16string, bool>> cases {
        {u"REPORT.PDF", true}, {u"report.pdf", true}, {u"report.pdf.txt", false}, {u"pdf", false}, {u"a.Pdf", true}};
    for (const auto& [name, handled] : cases)
        EXPECT_EQ(folder.ShouldHandleThisFile(name), handled) << DraveneStringUtilities::WideToUTF8(name);
}

}  // namespace
