/*
 * Runs real mail-to-PDF conversions on worker threads while the test's own thread, the GUI thread,
 * processes events, then checks return values and the files on disk. One shell serves the whole
 * suite: it builds the print view when a converter asks for it and keeps raw pointers to the model
 * and view made last. Tests that reach into those pointers, to swap the "cid" handler or to watch
 * "printing", must run a warm-up conversion first. Results that workers write are read only after
 * the run is known to have ended.
 */
#include "ui/finder/QWebEnginePDFFormatConverter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMetaMethod>
#include <QQuickWebEngineProfile>
#include <QWebEngineUrlRequestJob>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/files/PDFFormatConversionCenter.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "tasks/export/PDFAssetStore.h"
#include "tests/support/TempDir.h"
#include "tests/ui/finder/MailFixtures.h"
#include "tests/ui/finder/print/PrintTestSupport.h"
#include "ui/finder/CidUrlSchemeHandler.h"

namespace {

using VelmoorFinderTest::MailOf;
using VelmoorFinderTest::SinglePart;
using VelmoorPrintTest::PdfPages;
using VelmoorPrintTest::RunOnWorkers;

// The shell is static, so its model and view pointers carry over from one test to the next. A test
// that uses them has to call WarmUp with its own converter before it does so.
class PdfConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Has to come first: it registers the "cid" scheme and creates the application object.
        // Later calls return the same object, so other suites in the process may call it too.
        VelmoorPrintTest::WebEngineApplication();
        shell_ = std::make_shared<VelmoorPrintTest::PrintShell>();
        VMRAppCommon::SetActivityShell(shell_);
    }
    static void TearDownTestSuite() { VMRAppCommon::SetActivityShell({}); }

    static std::string PathOf(const VelmoorTest::TempDir& dir, const char* name) { return (dir / name).string(); }
    // A file that cannot be opened reads as empty bytes, which IsPdf rejects, so a missing output
    // shows up as a failed expectation.
    static QByteArray Read(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Looks at both ends, so a PDF cut off in the middle does not pass. The trim allows for a line
    // end after the closing marker.
    static bool IsPdf(const QByteArray& bytes) { return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF"); }
    // A first conversion, which makes the print view.
    static bool WarmUp(const std::shared_ptr<VMRAppCommon::QWebEnginePDFFormatConverter>& converter,
                       const VelmoorTest::TempDir& dir,
                       std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder = nullptr)
    {
        // On the heap and captured by value: a step that outlasts the watchdog is left detached
        // and may still write here after this function has returned.
        auto warm = std::make_shared<bool>(false);
        const std::string warmPath = PathOf(dir, "warm.pdf");
        // The order of the operands matters: the flag is read only once the worker is known to
        // have ended. After a watchdog time-out it is not touched.
        return RunOnWorkers(
                   {[=] { *warm = converter->ConvertAssetToPDF(MailOf(SinglePart("text/plain", "warm")), warmPath, folder, nullptr, nullptr); }},
                   std::chrono::seconds(60)) &&
               *warm;
    }

    static std::shared_ptr<VelmoorPrintTest::PrintShell> shell_;
};

std::shared_ptr<VelmoorPrintTest::PrintShell> PdfConversion::shell_;

TEST_F(PdfConversion, ConversionsInARowAndARacingWaitNeverHang)
{
    VelmoorTest::TempDir dir;
    // Even if all three items used up 20 seconds each, they would need 60, half of the watchdog's
    // 120.
    auto converter = std::make_shared<VMRAppCommon::QWebEnginePDFFormatConverter>(std::chrono::seconds(20));
    const std::string first = PathOf(dir, "first.pdf");
    const std::string second = PathOf(dir, "second.pdf");
    // The first file exists and is longer than any PDF of this mail.
    {
        // The inner scope closes the file, so the bytes are on disk before a worker starts. Were
        // the old content not cut off, its tail of x would remain and both the end marker and the
        // size check below would fail.
        QFile file(QString::fromStdString(first));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2'000'000, 'x'));
    }
    // -1 means the step never stored a result; the conversion's bool becomes 0 or 1.
    auto results = std::make_shared<std::vector<int>>(3, -1);
    auto memory = std::make_shared<QByteArray>();
    // Captures the converter by value, so a detached step keeps it alive after the test has
    // returned.
    auto toFile = [converter](const std::string& body, const std::string& type, const std::string& path) {
        return converter->ConvertAssetToPDF(MailOf(SinglePart(type, body)), path, nullptr, nullptr, nullptr);
    };
    const bool ended = RunOnWorkers(
        {[=] { (*results)[0] = toFile("first mail", "text/plain", first); },
         [=] { (*results)[1] = toFile("<p>second mail</p>", "text/html", second); },
         [=] {
             // This form hands the PDF to a callback instead of a path. The wait after it must
             // cover that callback, since the bytes are checked as soon as the steps have ended.
             converter->ConvertAssetToPDF(MailOf(SinglePart("text/plain", "into memory")),
                                          [memory](QByteArray pdf) { *memory = pdf; }, nullptr, nullptr, nullptr);
             converter->WaitForCompletion();
             (*results)[2] = 1;
         }},
        std::chrono::seconds(120));
    // Stops the test here, because a worker still running could be writing the results read below.
    ASSERT_TRUE(ended) << "a conversion or the wait did not end";
    EXPECT_EQ(*results, std::vector<int>({1, 1, 1}));
    const QByteArray firstPdf = Read(first);
    EXPECT_TRUE(IsPdf(firstPdf));
    EXPECT_LT(firstPdf.size(), 2'000'000);
    EXPECT_TRUE(IsPdf(Read(second)));
    EXPECT_TRUE(IsPdf(*memory));
    // Nothing pending: the wait returns at once.
    EXPECT_TRUE(RunOnWorkers({[=] { converter->WaitForCompletion(); }}, std::chrono::seconds(5)));
}

// Answers every request as the print handler does, but keeps "cid:stall" waiting for ever.
class StallingHandler : public QWebEngineUrlSchemeHandler {
public:
    StallingHandler(QObject* parent, VMRAppCommon::CidUrlSchemeHandler* real) : QWebEngineUrlSchemeHandler(parent), real_(real) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // Returning without a reply or a failure leaves the job open, so the page's load cannot
        // finish.
        if (job->requestUrl().toString() == QStringLiteral("cid:stall"))
            return;
        real_->requestStarted(job);
    }

private:
    // Not owned: the model's handler has to outlive this one.
    VMRAppCommon::CidUrlSchemeHandler* real_;
};

TEST_F(PdfConversion, APageThatNeverLoadsFailsItsItemAndTheNextConverts)
{
    VelmoorTest::TempDir dir;
    auto converter = std::make_shared<VMRAppCommon::QWebEnginePDFFormatConverter>(std::chrono::seconds(2));
    // The export's folder, with the converter registered as the program registers it (under a name
    // that sorts first, so it is the default).
    DraveneMIMEEngineCommon::PDFFormatConversionCenter::Instance()->RegisterConverter("a test converter", converter);
    auto folder = std::make_shared<DraveneMIMEEngineCommon::PDFAssetFolder>(
        dir.Path().u16string(), std::weak_ptr<DraveneMIMEEngineCommon::IAssetStore>(),
        std::weak_ptr<DraveneMIMEEngineCommon::AssetFolderBase>(), false);
    // A first conversion makes the print view; then its "cid" handler is replaced by one that
    // never answers for one picture.
    ASSERT_TRUE(WarmUp(converter, dir, folder));
    ASSERT_TRUE(shell_->model);
    // The calls that swap handlers belong to the Quick profile class, hence the cast from what the
    // model returns.
    auto* profile = qobject_cast<QQuickWebEngineProfile*>(shell_->model->GetWebEngineProfile());
    ASSERT_TRUE(profile);
    // A profile accepts one handler per scheme, so the old one must be removed before the new one
    // is installed. No conversion is running at this point, so no page is loading through either.
    profile->removeUrlSchemeHandler(shell_->model->GetCidHandler());
    profile->installUrlSchemeHandler("cid", new StallingHandler(shell_->model, shell_->model->GetCidHandler()));

    auto stalled = std::make_shared<int>(-1);
    auto next = std::make_shared<int>(-1);
    auto nextFile = std::make_shared<std::string>();
    const auto started = std::chrono::steady_clock::now();
    // Both exports run one after the other in a single step, so the second starts only when the
    // stalled one has been given up, and it uses the same converter.
    ASSERT_TRUE(RunOnWorkers(
        {[=] {
             auto exportMail = [folder](const std::string& html) {
                 return folder->UpdateAsset(MailOf(SinglePart("text/html", html)), nullptr, nullptr, nullptr, "");
             };
             *stalled = exportMail("<img src=\"cid:stall\">").status;
             const auto result = exportMail("<p>next</p>");
             *next = result.status;
             *nextFile = result.newAssetId;
         }},
        std::chrono::seconds(60)));
    EXPECT_EQ(*stalled, 3) << "the stalled page must count as not written";
    EXPECT_EQ(*next, 0);
    // The export names its file in the system's path form; the PDF lies at the host path.
    EXPECT_TRUE(IsPdf(Read(DVPlatform::ToHostPath(DraveneStringUtilities::UTF8ToWide(*nextFile))))) << *nextFile;
    // Far above the two-second time-out but below the 60-second watchdog, so a stall ended by some
    // much longer wait is noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
}

// Runs a step, on the GUI thread, each time the print view's "printing" changes, as it changes.
class PrintingWatch : public QObject {
    Q_OBJECT
public:
    // The view is known here only as a QObject, so the change signal of "printing" is looked up by
    // name at run time. The expectation fails if that signal cannot be connected.
    PrintingWatch(QObject* view, std::function<void()> step) : step_(std::move(step))
    {
        const QMetaObject* type = view->metaObject();
        const QMetaMethod changed = type->property(type->indexOfProperty("printing")).notifySignal();
        EXPECT_TRUE(connect(view, changed, this, metaObject()->method(metaObject()->indexOfSlot("Changed()"))));
    }
    // These flags are written and read on the GUI thread only, so they need no lock.
    bool held = false;
    bool givenUp = false;
    bool answeredAfterGivingUp = false;

public Q_SLOTS:
    // A real slot, because a connection made from a QMetaMethod needs a method on the receiving
    // side too and cannot take a lambda.
    void Changed() { step_(); }

private:
    std::function<void()> step_;
};

TEST_F(PdfConversion, APrintStillRunningWhenItsItemIsGivenUpIsAnsweredIntoNoFileAndTheNextConverts)
{
    VelmoorTest::TempDir dir;
    // Shared by the converter and the sleep below, so the two stay in step: 4 + 1 = 5 seconds of
    // holding.
    const auto timeout = std::chrono::seconds(4);
    auto converter = std::make_shared<VMRAppCommon::QWebEnginePDFFormatConverter>(timeout);
    // A first conversion makes the print view, so the pages below load well within the time-out.
    ASSERT_TRUE(WarmUp(converter, dir));
    QObject* view = shell_->view;
    ASSERT_TRUE(view);

    std::string pages;
    // Twelve forced page breaks keep the print busy and give it a page count that cannot be
    // mistaken for the one-page mail that follows.
    for (int page = 0; page < 12; ++page)
        pages += "<p style=\"page-break-after: always\">page " + std::to_string(page) + "</p>";
    const std::string given = PathOf(dir, "given-up.pdf");
    const std::string next = PathOf(dir, "next.pdf");
    auto results = std::make_shared<std::vector<int>>(2, -1);
    // As the long page starts printing, the GUI thread is held past the time-out: the time-out is
    // the first thing it then sees, and the print can only answer after it.
    PrintingWatch watch(view, [&] {
        // Only the first start of printing sleeps. When the next item starts printing, "held" is
        // already set and neither branch is taken.
        if (!watch.held && view->property("printing").toBool()) {
            watch.held = true;
            std::this_thread::sleep_for(timeout + std::chrono::seconds(1));
        } else if (watch.held && watch.givenUp && !view->property("printing").toBool()) {
            watch.answeredAfterGivingUp = true;
        }
    });
    // With the watch as context object, the connection ends when the watch leaves scope, while the
    // model may live on.
    QObject::connect(shell_->model, &VMRAppCommon::PrintViewModel::stopRequest, &watch, [&] { watch.givenUp = true; });
    const bool ended = RunOnWorkers(
        {[=] {
             (*results)[0] = converter->ConvertAssetToPDF(MailOf(SinglePart("text/html", pages)), given, nullptr, nullptr, nullptr);
             (*results)[1] = converter->ConvertAssetToPDF(MailOf(SinglePart("text/plain", "next")), next, nullptr, nullptr, nullptr);
         }},
        std::chrono::seconds(60));
    ASSERT_TRUE(ended);
    ASSERT_TRUE(watch.held) << "the long page never printed";
    EXPECT_TRUE(watch.answeredAfterGivingUp) << "the given-up print never answered";
    EXPECT_EQ(*results, std::vector<int>({0, 1}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(given)));
    const QByteArray nextPdf = Read(next);
    EXPECT_TRUE(IsPdf(nextPdf));
    // One page means the file holds the short mail; the long one would count at least twelve, and
    // an unreadable file gives -1.
    EXPECT_EQ(PdfPages(next), 1) << "the next item's file holds the given-up page";
}

TEST_F(PdfConversion, AnItemWhosePageCannotBeBuiltFailsAloneAndTheGuiThreadIsRefused)
{
    VelmoorTest::TempDir dir;
    auto converter = std::make_shared<VMRAppCommon::QWebEnginePDFFormatConverter>(std::chrono::seconds(20));
    // A file where the attachments folder must go: the folder cannot be made.
    const std::string blocked = PathOf(dir, "blocked.pdf");
    {
        // The attachments folder takes the PDF's path plus ".attachments". Opening for writing is
        // enough to create an empty file of that name.
        QFile file(QString::fromStdString(blocked + ".attachments"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The mail needs an attachment, or no folder would be made. Both conversions use this same
    // mail, so the path alone decides which one fails.
    auto mail = MailOf(VelmoorFinderTest::WithParts(
        "<p>x</p>", {"Content-Type: text/plain\nContent-Disposition: attachment; filename=a.txt\n\none\n"}));
    auto results = std::make_shared<std::vector<int>>(2, -1);
    const std::string next = PathOf(dir, "next.pdf");
    ASSERT_TRUE(RunOnWorkers({[=] {
                                  (*results)[0] = converter->ConvertAssetToPDF(mail, blocked, nullptr, nullptr, nullptr);
                                  (*results)[1] = converter->ConvertAssetToPDF(mail, next, nullptr, nullptr, nullptr);
                              }},
                             std::chrono::seconds(60)));
    EXPECT_EQ(*results, std::vector<int>({0, 1}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(blocked)));
    EXPECT_TRUE(IsPdf(Read(next)));
    // On the GUI thread a conversion would wait for itself: it fails at once instead.
    EXPECT_FALSE(converter->ConvertAssetToPDF(mail, PathOf(dir, "gui.pdf"), nullptr, nullptr, nullptr));
}

}  // namespace

#include "PDFConversionTest.moc"
