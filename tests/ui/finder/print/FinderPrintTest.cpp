// Printing the finder's selection through the print dialog's test hook into a PDF file, over a
// real backup: the pages of each item in selection order with no blank first page, a cancel
// after the first page, items whose conversion fails or never answers skipped and counted, an
// empty selection, a refused dialog, and a page's memory bounded at a PDF printer's 1200 dpi.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assets/Asset.h"
#include "assets/AssetStoreBase.h"
#include "profiles/engine/IVMRProfile.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/finder/print/PrintTestSupport.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/FinderPrintJob.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/ProgressViewModel.h"

namespace {

namespace fs = std::filesystem;
using VelmoorPrintTest::PdfPages;

// Returns what the command wrote to standard output; a pipe that cannot be opened gives an empty
// string. The exit status is dropped, so callers judge success by the output or the file produced.
std::string Run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, read);
        pclose(pipe);
    }
    return output;
}

// The page (from 1) as poppler draws it, small.
QImage PageImage(const fs::path& pdf, int page)
{
    // With -singlefile pdftoppm adds just ".png" to the prefix, with no page number of its own, so
    // the number in the prefix keeps the pictures of different pages apart. If the tool writes no
    // file, the returned image is null.
    const fs::path prefix = pdf.parent_path() / ("page-" + std::to_string(page));
    Run("pdftoppm -r 20 -png -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
        pdf.string() + "' '" + prefix.string() + "' 2>/dev/null");
    return QImage(QString::fromStdString(prefix.string() + ".png"));
}

// The share of the page's pixels near that colour; pages are printed as pictures, so their colour
// tells them apart where their text cannot be read back.
double ShareOf(const QImage& image, QColor colour)
{
    // A null image counts as 0, which fails the checks that ask for more than 0.9 of a colour.
    if (image.isNull())
        return 0;
    int64_t near = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The three channel differences are added and must stay under 60, which leaves room
            // for rendering and compression. The test colours are much further apart: long-mail
            // (200, 30, 30) and short-mail (30, 30, 200) differ by 170 + 0 + 170 = 340, and either
            // differs from the green by 300.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) < 60)
                ++near;
        }
    }
    return static_cast<double>(near) / (static_cast<double>(image.width()) * image.height());
}

const QColor kLongColour(200, 30, 30);
const QColor kShortColour(30, 30, 200);

// Subjects other than these two, the empty one included, share the green.
QColor ColourOf(const std::string& subject)
{
    return subject == "long-mail" ? kLongColour : subject == "short-mail" ? kShortColour : QColor(30, 160, 30);
}

// A PDF of that many A4 pages, each filled with the subject's colour.
QByteArray MakePdf(const std::string& text, int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before the bytes are returned; the
        // PDF is complete only once painting has ended.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(150);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(24);
        painter.setFont(font);
        for (int page = 1; page <= pages; ++page) {
            // The writer starts with a page open, so three pages take two calls.
            if (page > 1)
                writer.newPage();
            // fullRectPixels takes the dpi as an argument and must get the same 150 as
            // setResolution, or the fill would not match the page's size. Filling by the full
            // rectangle, margins included, is what lets a test expect over 0.9 of one colour.
            painter.fillRect(QRect(QPoint(0, 0), writer.pageLayout().fullRectPixels(150).size()), ColourOf(text));
            painter.drawText(QPointF(100, 200), QString::fromStdString(text + " page " + std::to_string(page)));
        }
    }
    return bytes;
}

// The highest resident size of the process so far, which Linux reports in kilobytes. It never
// falls, so the difference of two readings tells how far the peak rose, not what is still held.
long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each test gets its own backup of three mails, with a finder that already lists them. A test may
// set a conversion with ConvertWith, picks mails with Select and calls Print, which returns the
// outcome after the finished hook has run. Without ConvertWith the finder's own conversion is
// used.
class FinderPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        VelmoorPrintTest::WebEngineApplication();
        shell_ = std::make_shared<VelmoorPrintTest::PrintShell>();
        // The shell is shared by the suite's tests and unset after the last one.
        VMRAppCommon::SetActivityShell(shell_);
    }
    static void TearDownTestSuite() { VMRAppCommon::SetActivityShell({}); }

    void SetUp() override
    {
        const fs::path mail = temp_ / "mail";
        fs::create_directories(mail);
        std::ofstream out(mail / "Inbox.mbox", std::ios::binary);
        // "long-mail" fills a few pages, "short-mail" one.
        const std::vector<std::pair<std::string, int>> mails {{"long-mail", 180}, {"short-mail", 3}, {"third-mail", 3}};
        int day = 1;
        for (const auto& [subject, lines] : mails) {
            out << "From x@example.org Mon Jan  5 09:00:00 2026\nFrom: ann <ann@example.org>\nTo: bob@example.org\n"
                << "Subject: " << subject << "\nMessage-ID: <" << subject << "@example.org>\nDate: " << day++
                << " Jan 2026 09:00:00 +0000\n\n";
            for (int line = 0; line < lines; ++line)
                out << "Line " << line << " of " << subject << ".\n";
            out << "\n";
        }
        // Closing writes out what the stream still buffers; the engine reads this file during the
        // sync below.
        out.close();
        ASSERT_EQ(engine_.Start(), 0);
        auto setup = VelmoorTest::MBOXProfileSetup(mail, temp_ / "stores");
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile_), 0);
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
        ASSERT_EQ(profile_->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenViewCache, false), 0);
        finder_ = MakeViewModel<DatabaseFinderViewModel>(false);
        std::atomic<bool> done {false};
        // The rows are added from a worker while this thread keeps handling events in Until.
        // Joining straight away would block the thread that the worker needs for inserting its
        // rows.
        std::thread worker([&] {
            finder_->AddProfileStores(profile_, false);
            done = true;
        });
        ASSERT_TRUE(Until([&] { return done.load(); }));
        worker.join();
        // The asset list is filled from the selected folders, so they are chosen before the
        // refresh. Select looks rows up in that list, hence the wait for the search to end.
        finder_->IterateFoldersRecursive([](StoreFolderInfo* entry) { entry->SetSelected(true); });
        finder_->refreshAssetList();
        ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
        // The outcome and the flag change under one lock, so Print cannot see the end of a job
        // together with an older outcome.
        finder_->SetPrintFinishedHook([this](const FinderPrintOutcome& outcome) {
            std::lock_guard<std::mutex> hold(lock_);
            outcome_ = outcome;
            ended_ = true;
        });
        output_ = temp_ / "printed.pdf";
        // Takes the place of the print dialog: it sets the printer up and its return value is the
        // user's answer. accept_ is read when the hook runs, so a test can still change it after
        // SetUp.
        SetFinderPrintDialogHook([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(output_.string()));
            return accept_;
        });
    }
    void TearDown() override
    {
        // The hook holds this fixture and is global, so it goes first. The finder is released and
        // its deferred deletions run before the stores close, and the engine stops last, after the
        // profile is gone.
        SetFinderPrintDialogHook({});
        finder_.reset();
        Drain();
        if (profile_)
            profile_->CloseStores();
        profile_.reset();
        Drain();
        engine_.Stop();
    }

    // A plain sendPostedEvents can leave deferred deletions waiting, so they are sent by name as
    // well. Several rounds are made because a handled event or a destructor may post new ones.
    static void Drain()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Keeps this thread's events running while it waits, which a plain sleep would not do. The
    // condition is tried before the clock, so one that already holds succeeds at once; false means
    // the limit passed.
    static bool Until(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Collects row numbers in the order of the subjects, not of the list, so the caller decides
    // the printing order. The size check fails when a subject is missing or, with no other one
    // missing, occurs twice.
    void Select(const std::vector<std::string>& subjects)
    {
        auto* list = finder_->GetAssetList();
        QList<int> selection;
        for (const auto& subject : subjects) {
            for (qint64 i = 0; i < list->GetCount(); ++i) {
                auto* row = qobject_cast<PreviewAsset*>(list->getObjectAtIndex(i));
                if (row && Utf8Text(row->GetDesc()) == subject)
                    selection.push_back(static_cast<int>(i));
            }
        }
        ASSERT_EQ(selection.size(), static_cast<qsizetype>(subjects.size()));
        selected_ = subjects;
        finder_->setSavedSelection(selection);
    }
    // Prints and waits for the job's end; the outcome.
    FinderPrintOutcome Print()
    {
        {
            // The flag is cleared before the job starts, and the lock is released again because
            // the finished hook takes the same mutex, which is not recursive.
            std::lock_guard<std::mutex> hold(lock_);
            ended_ = false;
        }
        finder_->handlePrintSelection();
        // EXPECT is used since ASSERT cannot leave a function that returns a value. After a
        // timeout the outcome returned is the one held before.
        EXPECT_TRUE(Until([&] {
            std::lock_guard<std::mutex> hold(lock_);
            return ended_;
        }, std::chrono::seconds(120)));
        // Lets work posted at the job's end run, so that tests see the pop-up model in its final
        // state.
        Drain();
        std::lock_guard<std::mutex> hold(lock_);
        return outcome_;
    }
    // A conversion that answers the items in the order they come, which is the selection's, by
    // the subjects given to Select; "never" leaves an item without an answer.
    void ConvertWith(std::function<QByteArray(const std::string&)> answer, std::chrono::milliseconds timeout)
    {
        finder_->SetPrintConversion(
            [this, answer](std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset,
                           std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>,
                           std::shared_ptr<DraveneCommon::ICancelable>, std::function<void(QByteArray)> onPdf) {
                // The call's number stands for the item: call 0 gets the first selected subject,
                // call 1 the second. This holds as long as items are converted one after another
                // in selection order. The counter is not reset between prints.
                const int index = conversions_++;
                const std::string subject =
                    asset && index < static_cast<int>(selected_.size()) ? selected_[static_cast<size_t>(index)] : "";
                QByteArray pdf = answer(subject);
                // Returning without calling onPdf leaves the item to the timeout.
                if (pdf == "never")
                    return;
                // The answer comes from another thread, possibly after this call has returned, so
                // the callback and the bytes are captured by value.
                std::thread([onPdf, pdf] { onPdf(pdf); }).detach();
            },
            timeout);
    }

    static std::shared_ptr<VelmoorPrintTest::PrintShell> shell_;
    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    // Initialised from temp_, so it has to stay declared after it; destruction then runs the other
    // way, the engine before its directory.
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
    std::shared_ptr<DatabaseFinderViewModel> finder_;
    fs::path output_;
    bool accept_ = true;
    // Guards ended_ and outcome_, which the finished hook writes and Print reads.
    std::mutex lock_;
    bool ended_ = false;
    FinderPrintOutcome outcome_;
    std::atomic<int> conversions_ {0};
    std::vector<std::string> selected_;
};

std::shared_ptr<VelmoorPrintTest::PrintShell> FinderPrint::shell_;

}  // namespace

TEST_F(FinderPrint, TheItemsPagesInSelectionOrderThroughTheWebEngine)
{
    Select({"long-mail", "short-mail"});
    const FinderPrintOutcome outcome = Print();
    EXPECT_EQ(outcome.printed, 2);
    EXPECT_EQ(outcome.skipped, 0);
    EXPECT_FALSE(outcome.cancelled);
    ASSERT_TRUE(fs::exists(output_));
    // The 180 lines of long-mail need at least two pages and short-mail starts on a page of its
    // own, which makes three or more.
    EXPECT_GE(outcome.pages, 3);
    EXPECT_EQ(PdfPages(output_), outcome.pages);
    // No blank page: every page carries the mail's text.
    for (int page = 1; page <= outcome.pages; ++page)
        EXPECT_LT(ShareOf(PageImage(output_, page), Qt::white), 0.999) << "page " << page;
    // The pop-up is gone.
    EXPECT_EQ(finder_->GetPopupModel()->GetPopupViewModel(), nullptr);
}

// The finder opens the view cache alone, and the backup run has closed the stores that hold the
// items once it wrote them out to the backup location: the print reads them all the same.
TEST_F(FinderPrint, ItemsPrintRightAfterTheBackupWithItsStoresClosed)
{
    ConvertWith([](const std::string& subject) { return MakePdf(subject, 1); }, std::chrono::seconds(10));
    const auto backupStores = profile_->GetStores(1);
    ASSERT_FALSE(backupStores.empty());
    for (const auto& store : backupStores)
        ASSERT_FALSE(store->GetOpenState());
    Select({"long-mail", "short-mail", "third-mail"});
    const FinderPrintOutcome outcome = Print();
    EXPECT_EQ(outcome.printed, 3);
    EXPECT_EQ(outcome.skipped, 0);
    EXPECT_EQ(PdfPages(output_), 3);
    // And again: the first print's reads leave the profile as they found it.
    const FinderPrintOutcome again = Print();
    // The call counter goes on from 3 here, past the three selected subjects, so these items get
    // an empty subject and green pages. The test therefore compares counts and not colours.
    EXPECT_EQ(again.printed, 3);
    EXPECT_EQ(again.skipped, 0);
}

TEST_F(FinderPrint, PagesOfTwoItemsFollowEachOtherEachItemOnNewPages)
{
    // Three pages and then two: sheets 1 to 3 must be red and 4 to 5 blue, so a swapped order or a
    // page shared by both items would show.
    ConvertWith([](const std::string& subject) { return MakePdf(subject, subject == "long-mail" ? 3 : 2); },
                std::chrono::seconds(10));
    Select({"long-mail", "short-mail"});
    const FinderPrintOutcome outcome = Print();
    EXPECT_EQ(outcome.printed, 2);
    EXPECT_EQ(outcome.pages, 5);
    EXPECT_EQ(PdfPages(output_), 5);
    // In selection order, each page filled (the sheet's corner is the page's).
    for (int page = 1; page <= 5; ++page)
        EXPECT_GT(ShareOf(PageImage(output_, page), page <= 3 ? kLongColour : kShortColour), 0.9) << "page " << page;
}

TEST_F(FinderPrint, FailedRefusedAndSilentConversionsAreSkippedAndCounted)
{
    // "long-mail" fails, "third-mail" never answers; the job goes on and says so.
    ConvertWith(
        [](const std::string& subject) -> QByteArray {
            // An empty PDF stands for a failed conversion.
            if (subject == "long-mail")
                return {};
            if (subject == "third-mail")
                return "never";
            return MakePdf(subject, 1);
        },
        std::chrono::milliseconds(500));
    // Both bad items come before the good one, so a printed short-mail proves that the job went
    // on. The short timeout above matters because third-mail uses all of it.
    Select({"long-mail", "third-mail", "short-mail"});
    const FinderPrintOutcome outcome = Print();
    EXPECT_EQ(outcome.printed, 1);
    EXPECT_EQ(outcome.skipped, 2);
    // Skipped items leave no blank sheet behind.
    EXPECT_EQ(PdfPages(output_), 1);
    EXPECT_GT(ShareOf(PageImage(output_, 1), kShortColour), 0.9);
    // The end says how many were skipped.
    auto* message = finder_->GetPopupModel()->GetPopupViewModel();
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->property("desc").toString().toStdString().find("2 items could not be printed"),
              std::string::npos);
}

TEST_F(FinderPrint, ACancelAfterTheFirstPageKeepsItAndReadsNoFurtherItem)
{
    ConvertWith(
        [this](const std::string& subject) {
            // The user cancels while the first item is drawn.
            if (auto* progress = qobject_cast<ProgressViewModel*>(finder_->GetPopupModel()->GetPopupViewModel()))
                progress->setCancel(true);
            return MakePdf(subject, 3);
        },
        std::chrono::seconds(10));
    Select({"long-mail", "short-mail", "third-mail"});
    const FinderPrintOutcome outcome = Print();
    EXPECT_TRUE(outcome.cancelled);
    // One conversion means that the second and third items were not asked for.
    EXPECT_EQ(conversions_.load(), 1);
    EXPECT_EQ(outcome.pages, 1);
    EXPECT_EQ(PdfPages(output_), 1);
    EXPECT_GT(ShareOf(PageImage(output_, 1), kLongColour), 0.9);
}

TEST_F(FinderPrint, AnEmptySelectionGivesAValidEmptyJobAndARefusedDialogPrintsNothing)
{
    finder_->setSavedSelection({});
    const FinderPrintOutcome empty = Print();
    EXPECT_EQ(empty.printed + empty.skipped + empty.pages, 0);
    EXPECT_GE(PdfPages(output_), 0);

    // The empty job may have left a file; with it removed, a file found at the end could only come
    // from the refused print.
    fs::remove(output_);
    accept_ = false;
    Select({"short-mail"});
    // Called directly because Print would wait up to 120 seconds for the finished hook.
    finder_->handlePrintSelection();
    Drain();
    EXPECT_EQ(finder_->GetPopupModel()->GetPopupViewModel(), nullptr);
    EXPECT_FALSE(fs::exists(output_));
}

// One A4 page in memory at 1200 dpi is 557 MB; at 300 dpi 35 MB.
TEST_F(FinderPrint, TenPagesAtTwelveHundredDpiStayWellUnderAGigabyte)
{
    ConvertWith([](const std::string& subject) { return MakePdf(subject, 10); }, std::chrono::seconds(30));
    // Replaces the hook from SetUp to add the resolution; TearDown clears this one just the same.
    SetFinderPrintDialogHook([this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(output_.string()));
        printer.setResolution(1200);
        return true;
    });
    // Read after SetUp, so the memory for the engine, the backup and the finder is already part of
    // the starting peak.
    const long before = PeakKilobytes();
    Select({"short-mail"});
    const FinderPrintOutcome outcome = Print();
    EXPECT_EQ(outcome.printed, 1) << outcome.skipped << " skipped";
    EXPECT_EQ(outcome.pages, 10);
    EXPECT_EQ(PdfPages(output_), 10);
    const long grown = PeakKilobytes() - before;
    std::printf("the peak grew by %ld kB\n", grown);
    // The limit of 400 MB lies below what a single page takes at 1200 dpi, so the printer's
    // resolution must not decide the size of the picture in memory.
    EXPECT_LT(grown, 400L * 1024L);
}
