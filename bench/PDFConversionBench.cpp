// PDFs per second for 100 generated mails (bench/corpus/make_corpus.py), in one run side by side:
// - the program's converter: each mail's page built on a worker, loaded and printed to PDF by the
//   off-screen print view on the GUI thread, the file written, one mail after the other, as the
//   PDF export calls it;
// - a bare QWebEnginePage on the same profile settings loading the same, already built pages by
//   URL and calling printToPdf, the floor of what the web engine itself costs.
// Goal: the converter at least 0.8x the bare page's rate. Offscreen, sandbox off.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "core/threads/ThreadTargets.h"
#include "streams/MimeLibrary.h"
#include "ui/finder/CidUrlSchemeHandler.h"
#include "ui/finder/PrintPageBuilder.h"
#include "ui/finder/PrintViewModel.h"
#include "ui/finder/QWebEnginePDFFormatConverter.h"
#include "ui/workflows/ActivityShell.h"

namespace {

namespace fs = std::filesystem;
using DraveneMIMEEngineCommon::EMLEmailAsset;

// Handed to the generator as its message count. The corpus is kept in the temporary folder between
// runs, so a new value takes effect once that folder is removed.
constexpr int kMails = 100;

// LoadQml makes the print view from the source tree's qml/ folder, as the program does from its
// resources.
class BenchShell : public VMRAppCommon::IActivityShell {
public:
    void ShowDesktopNotification(std::shared_ptr<DVUINotificationItem>, bool) override {}
    void RemoveDashNotification(std::shared_ptr<DVUINotificationItem>) override {}
    void SetDashboardOpener(std::function<void()>) override {}
    void ActivateMainWindow() override {}
    bool IsMainWindowVisible() override { return false; }
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() override { return {}; }
    // Both strings are ignored: PrintView.qml is loaded whatever is asked for. True is returned
    // before the view exists, as the creation is only queued.
    bool LoadQml(const std::string&, const std::string&, QObject* viewModel) override
    {
        // QML objects must be made on the GUI thread, so the work is posted to the main thread
        // object and runs when ProcessUntil next handles events. Only the raw pointer is captured;
        // viewModel has to live until then.
        QMetaObject::invokeMethod(DraveneCommon::GetMainThreadObject(), [viewModel] {
            static QQmlEngine* engine = new QQmlEngine();
            QQmlComponent component(engine, QUrl::fromLocalFile(QStringLiteral(VELMOOR_SOURCE_DIR "/qml/PrintView.qml")));
            // Initial properties are set before the component's bindings are first evaluated, so
            // the view never sees a missing viewModel.
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}});
        }, Qt::QueuedConnection);
        return true;
    }
    void OnAppTerminating(std::function<void()>) override {}
};

// Loaded once and shared by both benchmarks. An empty list means the generator failed, and each
// caller turns that into a skipped run.
const std::vector<std::shared_ptr<EMLEmailAsset>>& Mails()
{
    static const std::vector<std::shared_ptr<EMLEmailAsset>> mails = [] {
        std::vector<std::shared_ptr<EMLEmailAsset>> result;
        const fs::path root = fs::temp_directory_path() / "velmoor-bench-pdf-corpus";
        // The marker is written last, after the generator has succeeded. A folder without it is a
        // broken-off attempt and is made anew.
        if (!fs::exists(root / "made")) {
            fs::remove_all(root);
            const std::string command = std::string("/usr/bin/python3 '") + VELMOOR_SOURCE_DIR +
                                        "/bench/corpus/make_corpus.py' --out '" + root.string() + "' --messages " +
                                        std::to_string(kMails) + " --min-kb 2 --max-kb 40 --forms files > /dev/null";
            if (std::system(command.c_str()) != 0)
                return result;
            std::ofstream(root / "made") << "1\n";
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / "files"))
            if (entry.is_regular_file() && entry.path().extension() == ".eml")
                files.push_back(entry.path());
        // Directory iteration has no fixed order; sorting gives each mail the same index, and so
        // the same mail-N.pdf, in every run.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            // The whole mail is held in memory, so neither benchmark's time includes reading the
            // corpus from disk.
            auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                std::istreambuf_iterator<char>());
            result.push_back(std::make_shared<EMLEmailAsset>(bytes, 0));
        }
        return result;
    }();
    return mails;
}

fs::path OutputFolder()
{
    const fs::path folder = fs::temp_directory_path() / "velmoor-bench-pdf-out";
    fs::create_directories(folder);
    return folder;
}

// Runs the GUI thread's events in passes of at most 5 ms until another thread or a callback sets
// the flag. There is no time limit, so every path of the work waited for must set it.
void ProcessUntil(const std::atomic<bool>& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_ConverterPdfs(benchmark::State& state)
{
    const auto& mails = Mails();
    if (mails.empty()) {
        state.SkipWithError("make_corpus.py failed");
        return;
    }
    static auto converter = std::make_shared<VMRAppCommon::QWebEnginePDFFormatConverter>();
    const fs::path out = OutputFolder();
    int failed = 0;
    for (auto _ : state) {
        std::atomic<bool> done {false};
        // The conversion needs the GUI thread for loading and printing, so it is called from a
        // second thread while this one handles events. The plain int failed is enough because it
        // is read only after the join.
        std::thread worker([&] {
            for (size_t index = 0; index < mails.size(); ++index) {
                const std::string file = (out / ("mail-" + std::to_string(index) + ".pdf")).string();
                if (!converter->ConvertAssetToPDF(mails[index], file, nullptr, nullptr, nullptr))
                    ++failed;
            }
            // Set after the last mail, failed ones included, or ProcessUntil would not return.
            done = true;
        });
        ProcessUntil(done);
        worker.join();
    }
    state.counters["failed"] = failed;
    // Failed mails count as processed too, so the rate is to be read together with the failed
    // counter. Two iterations of 100 mails give 200 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(mails.size()));
}

void BM_BareWebEnginePage(benchmark::State& state)
{
    const auto& mails = Mails();
    if (mails.empty()) {
        state.SkipWithError("make_corpus.py failed");
        return;
    }
    std::vector<VMRAppCommon::PrintPage> pages;
    // Building the pages happens before the loop, so the floor holds loading and printing alone.
    for (const auto& mail : mails)
        pages.push_back(VMRAppCommon::BuildPrintPage(mail, {}, nullptr, nullptr, nullptr));
    // Profile and handler are static because a benchmark function can be called more than once;
    // the profile must also outlive the page made on it, and the handler is installed on it just
    // once.
    static auto* profile = new QWebEngineProfile();
    static auto* handler = new VMRAppCommon::CidUrlSchemeHandler(profile);
    static bool installed = false;
    if (!installed) {
        profile->installUrlSchemeHandler("cid", handler);
        installed = true;
    }
    QWebEnginePage page(profile);
    page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    int pdfBytes = 0;
    int number = 0;
    for (auto _ : state) {
        for (const auto& built : pages) {
            std::atomic<bool> printed {false};
            // The handler holds one message at a time and answers the page's cid requests from it.
            // Both parts are therefore set before load, and the next mail waits until this one is
            // printed.
            handler->SetMessage(built.parts);
            handler->SetContainerPage(built.html.toUtf8());
            // The lambda refers to this pass's printed flag, hence the disconnect before the flag
            // goes out of scope. The load's success flag is ignored, so a failed load is still
            // printed and the wait still ends.
            auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&](bool) {
                page.printToPdf([&](const QByteArray& pdf) {
                    // Counts the PDFs that are not empty, not their bytes.
                    pdfBytes += pdf.size() > 0 ? 1 : 0;
                    printed = true;
                }, a4);
            });
            // The number keeps rising over all iterations, so no two loads in a run share a URL.
            page.load(QUrl(QStringLiteral("cid:htmlcontainer?page=%1").arg(++number)));
            ProcessUntil(printed);
            QObject::disconnect(connection);
        }
    }
    state.counters["printed"] = pdfBytes;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pages.size()));
}

// Most of the work is done outside the benchmark's own thread, in the worker and the web engine's
// processes, so rates are taken from wall-clock time and not from this thread's CPU time.
BENCHMARK(BM_ConverterPdfs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BareWebEnginePage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The environment is read when Qt and the web engine start, so these come before everything
    // else in main.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
    // Custom schemes have to be registered before the application object is created; after that
    // the web engine would not know cid.
    QWebEngineUrlScheme cid("cid");
    QWebEngineUrlScheme::registerScheme(cid);
    QGuiApplication application(argc, argv);
    // Created on the main thread, which makes it the target for the calls LoadQml queues.
    DraveneCommon::SetMainThreadObject(new QObject());
    DraveneMIMEEngineCommon::InitMimeLibrary();
    VMRAppCommon::SetActivityShell(std::make_shared<BenchShell>());
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    // The converter's rate over the bare page's: at 10 bare PDFs per second the converter needs at
    // least 8.
    VelmoorBench::PrintRateGoal(times, "BM_ConverterPdfs", "BM_BareWebEnginePage", 0.8);
    VMRAppCommon::SetActivityShell({});
    return 0;
}
