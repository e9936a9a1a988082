// The PDF export of a real backup made through the engine, from the card's command to the log, with
// the web engine printing as the program starts it (offscreen, in a program of its own). Every
// message becomes one PDF that poppler's own tools accept and whose text holds its subject.
#include "ui/workflows/RetrieveWorkflow.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/files/PDFFormatConversionCenter.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "profiles/engine/IVMRProfile.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/finder/print/PrintTestSupport.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/finder/QWebEnginePDFFormatConverter.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ExportNotifications.h"

namespace {

namespace fs = std::filesystem;
using namespace VMRAppCommon;

// The command's exit status and standard output.
std::pair<int, std::string> RunShell(const std::string& command)
{
    // A pipe that can't be opened gives status -1, so the caller's check for 0 fails instead of
    // passing on empty output.
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, output};
    char buffer[4096];
    size_t got = 0;
    // fread may return less than a full buffer, so only the bytes it got are appended; 0 means end
    // of output or an error.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    // pclose waits for the command and returns its wait status, which is 0 only for a normal exit
    // with code 0.
    return {::pclose(pipe), output};
}

// Makes a path one shell word, whatever spaces or quotes it holds. Inside single quotes only the
// quote itself is special, so it is written as close, escaped quote, reopen: a'b becomes 'a'\''b'.
// The export folder's name holds a space, so the commands below depend on this.
std::string Quoted(const fs::path& path)
{
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Builds a fresh backup of two small mailboxes for each test and collects the results of exports
// that end meanwhile. The Qt application, the shell and the PDF converter are set up once for the
// suite.
class PdfExport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The application comes first, since the converter registered below prints through the web
        // engine.
        VelmoorPrintTest::WebEngineApplication();
        shell_ = std::make_shared<VelmoorPrintTest::PrintShell>();
        SetActivityShell(shell_);
        // As the program registers it.
        DraveneMIMEEngineCommon::PDFFormatConversionCenter::Instance()->RegisterConverter(
            "com.orvane.QWebEnginePDFFormatConverter", std::make_shared<QWebEnginePDFFormatConverter>());
    }
    static void TearDownTestSuite() { SetActivityShell({}); }

    void SetUp() override
    {
        // The cache is moved into the temporary folder, so the test neither reads nor leaves
        // anything in the user's own; TearDown puts the old value back.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        savedCache_ = cache ? cache : "";
        setenv("XDG_CACHE_HOME", (temp_ / "cache").c_str(), 1);
        // An ofstream creates no folders, so the mail folder must exist before the mailboxes are
        // opened.
        fs::create_directories(mail_);
        // Plain and HTML bodies, in two folders.
        auto write = [](std::ofstream& out, const std::string& subject, const std::string& type,
                        const std::string& body) {
            // The leading "From " line separates messages in an mbox file, and the empty line
            // after Content-Type ends the headers. The subject also forms the Message-ID, so
            // distinct subjects give distinct ids.
            out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nTo: bob@example.org\n"
                << "Subject: " << subject << "\nMessage-ID: <" << subject << "@example.org>\n"
                << "Date: Mon, 5 Jan 2026 09:00:00 +0000\nMIME-Version: 1.0\nContent-Type: " << type
                << "; charset=utf-8\n\n"
                << body << "\n\n";
        };
        {
            // The inner block closes the file, and so flushes it, before the engine reads it.
            std::ofstream out(mail_ / "Inbox.mbox", std::ios::binary);
            for (const auto* subject : {"Harbour", "Lantern", "Meadow", "Quarry"})
                write(out, subject, "text/plain", std::string("Plain words about the ") + subject + ".");
            // The word Orchard is only in this message's headers, not in its body, so finding it
            // in a PDF shows that the subject was printed too. The same holds for Bridge below.
            write(out, "Orchard", "text/html", "<html><body><p>An <b>HTML</b> note.</p></body></html>");
        }
        {
            std::ofstream out(mail_ / "Work.mbox", std::ios::binary);
            write(out, "Bridge", "text/plain", "The plan.");
        }
        // A failed ASSERT here leaves SetUp and the test body is not run, but TearDown still is.
        ASSERT_EQ(engine_.Start(), 0);
        auto setup = VelmoorTest::MBOXProfileSetup(mail_, temp_ / "stores");
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile_), 0);
        // The sync fills the backup from the mailboxes; the export reads what it stored.
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
        // The notification may arrive on another thread than the test's, so the results are kept
        // under the lock.
        ended_ = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
            [this](std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification) {
                if (auto end = std::dynamic_pointer_cast<ExportEndedNotification>(notification)) {
                    std::lock_guard<std::mutex> hold(lock_);
                    endings_.push_back(end->GetResult());
                }
            });
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler({ExportEndedNotification::TypeId()},
                                                                               ended_);
        fs::create_directories(target_);
    }
    void TearDown() override
    {
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(ended_);
        // The test's hold on the profile is dropped and queued deletions are run before the engine
        // stops, so nothing here still refers to it by then.
        profile_.reset();
        Drain();
        engine_.Stop();
        // Put back rather than remove: adding the name again later would move the environment
        // under threads reading it.
        setenv("XDG_CACHE_HOME", savedCache_.c_str(), 1);
    }

    static void Drain()
    {
        // Handling an event or deleting an object can post more of them, hence several rounds.
        // Deferred deletions are asked for by type, because outside an event loop the plain call
        // may leave them queued.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Bounded by minutes: the pages are printed one by one under the sanitizers.
    static bool Await(const std::function<bool()>& condition)
    {
        // Each round handles GUI events until the condition holds or the helper gives up; the
        // first success ends the wait, and 15 failed rounds return false.
        for (int round = 0; round < 15; ++round) {
            if (VelmoorTest::QtThreads::ProcessGuiEventsUntil(condition))
                return true;
        }
        return false;
    }
    static std::string TopView(const std::shared_ptr<DVWorkflowViewModel>& workflow)
    {
        // An empty stack gives empty text, which matches no view name, so a wait on it simply goes
        // on.
        auto stack = workflow->GetStack();
        return stack.empty() ? std::string() : stack.back().view;
    }
    std::vector<int> Endings()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return endings_;
    }

    static std::shared_ptr<VelmoorPrintTest::PrintShell> shell_;
    VelmoorTest::QtThreads threads_;
    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    std::string savedCache_;
    // These paths and the engine are initialised from temp_, so temp_ must stay declared above
    // them; it is then also destroyed after them.
    fs::path mail_ = temp_ / "mail";
    fs::path target_ = temp_ / "target";
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
    std::shared_ptr<DraveneMIMEEngineCommon::DVNotificationHandler> ended_;
    std::mutex lock_;
    std::vector<int> endings_;
};

std::shared_ptr<VelmoorPrintTest::PrintShell> PdfExport::shell_;

TEST_F(PdfExport, EveryMessageBecomesOnePdfThatPopplerReads)
{
    auto workflow = RetrieveWorkflow::Create(false);
    workflow->profiles = {profile_};
    auto view = workflow->GetWorkflowViewModel();
    // The choices are made in the order of the cards: mode, target, then the messages and the
    // folder. Each goes through the handler that the page calls.
    workflow->GetModeList()->handleItemSelection("export.");
    workflow->GetTargetList()->handleItemSelection("export.generic.pdf.file");
    ASSERT_TRUE(Await([&] { return TopView(view) == "qrc:/StoreContentView.qml"; }));
    workflow->GetFolderChoice()->handleActionClicked();
    // No dialog is answered by hand; the chosen folder is passed straight to the accept handler.
    workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(target_.string())));
    ASSERT_TRUE(Await([&] { return TopView(view) == "qrc:/LogView.qml"; })) << "the export did not end";
    // The log view and the notification come separately, so the ending is awaited on its own.
    ASSERT_TRUE(Await([&] { return Endings().size() == 1; }));
    EXPECT_EQ(Endings()[0], 0);

    const fs::path out = target_ / "Velmoor Export";
    ASSERT_TRUE(fs::is_directory(out));
    const std::vector<std::string> subjects {"Harbour", "Lantern", "Meadow", "Quarry", "Orchard", "Bridge"};
    std::map<std::string, int> found;
    size_t pdfs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".pdf")
            continue;
        ++pdfs;
        // Error output is merged in, so a failing check shows what the tool complained about.
        const auto info = RunShell("pdfinfo " + Quoted(entry.path()) + " 2>&1");
        EXPECT_EQ(info.first, 0) << entry.path() << ": " << info.second;
        EXPECT_NE(info.second.find("Pages:"), std::string::npos) << info.second;
        // The "-" sends the extracted text to standard output instead of a file.
        const auto text = RunShell("pdftotext " + Quoted(entry.path()) + " - 2>&1");
        EXPECT_EQ(text.first, 0) << entry.path() << ": " << text.second;
        int inThisFile = 0;
        for (const auto& subject : subjects) {
            if (text.second.find(subject) != std::string::npos) {
                ++found[subject];
                ++inThisFile;
            }
        }
        EXPECT_EQ(inThisFile, 1) << entry.path() << " holds " << inThisFile << " subjects:\n" << text.second;
        // The HTML body is printed as a page, not as its markup.
        EXPECT_EQ(text.second.find("<b>"), std::string::npos) << text.second;
    }
    // The three counts together prove one PDF per message. If Harbour were exported twice and
    // Lantern not at all, there would still be 6 files with one subject each, but found would hold
    // 2 and 0.
    EXPECT_EQ(pdfs, subjects.size());
    for (const auto& subject : subjects)
        EXPECT_EQ(found[subject], 1) << subject;

    // "Done" ends the workflow; the run has let go of it.
    std::weak_ptr<RetrieveWorkflow> weak = workflow;
    auto logView = std::dynamic_pointer_cast<LogViewModel>(view->GetActiveView());
    ASSERT_TRUE(logView);
    // Called by name through Qt's meta-object, as QML does.
    QMetaObject::invokeMethod(logView.get(), "handleActionClicked");
    logView.reset();
    // With the test's own pointers gone, the workflow can expire only if nothing else owns it,
    // including the view still held here.
    workflow.reset();
    EXPECT_TRUE(Await([&] { return weak.expired(); }));
    Drain();
}

}  // namespace
