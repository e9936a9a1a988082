// From a finder row's selection to its mail body's loadFinished, for 200 generated mails
// (bench/corpus/make_corpus.py), in one run side by side:
// - the program's preview: the mail's data object built on a worker as the preview builds it,
//   delivered to the GUI thread, activated (the "cid" handler gets its parts) and shown by
//   "MailAssetView.qml", which loads the body through the handler, until the web view reports
//   the load finished;
// - a bare QWebEnginePage loading the same pages through the same kind of "cid" handler, the
//   floor of what the web engine itself costs.
// Goal: the preview at most 1.5x the bare page's time. Offscreen, sandbox off.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/VMRApp.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/MessageParts.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "streams/MimeLibrary.h"
#include "ui/finder/CidUrlSchemeHandler.h"
#include "ui/finder/MailPreviewAsset.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/PreviewHelper.h"

namespace {

// Each side's whole time, for the goal printed at the end.
std::map<std::string, double>& Seconds()
{
    // Filled by the two benchmarks and read by main after they have run. A benchmark that was
    // skipped or filtered out leaves no entry.
    static std::map<std::string, double> seconds;
    return seconds;
}

namespace fs = std::filesystem;
using DraveneMIMEEngineCommon::EMLEmailAsset;

constexpr int kMails = 200;

// Loads the mails once for both benchmarks, so they show the same messages in the same order. The
// list is empty when the generator failed; both callers test for that and skip.
const std::vector<std::shared_ptr<EMLEmailAsset>>& Mails()
{
    static const std::vector<std::shared_ptr<EMLEmailAsset>> mails = [] {
        std::vector<std::shared_ptr<EMLEmailAsset>> result;
        const fs::path root = fs::temp_directory_path() / "velmoor-bench-preview-corpus";
        // The marker is written only after the generator has succeeded, so a directory without it
        // is a partial one and is made anew. With the marker the corpus is reused by later runs,
        // and a change to the arguments below takes effect only once the directory has been
        // removed.
        if (!fs::exists(root / "made")) {
            fs::remove_all(root);
            const std::string command = std::string("/usr/bin/python3 '") + VELMOOR_SOURCE_DIR +
                                        "/bench/corpus/make_corpus.py' --out '" + root.string() + "' --messages " +
                                        std::to_string(kMails) + " --min-kb 2 --max-kb 60 --forms files > /dev/null";
            if (std::system(command.c_str()) != 0)
                return result;
            std::ofstream(root / "made") << "1\n";
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / "files"))
            if (entry.is_regular_file() && entry.path().extension() == ".eml")
                files.push_back(entry.path());
        // Directory iteration has no defined order; sorting gives every run the same sequence of
        // pages.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                std::istreambuf_iterator<char>());
            result.push_back(std::make_shared<EMLEmailAsset>(bytes, 0));
        }
        return result;
    }();
    return mails;
}

// Counts the body's finished loads (the web view's loadingChanged with an end status).
class LoadWatcher : public QObject {
    Q_OBJECT
public:
    // Every load that ended, whether it succeeded, failed or was stopped. The benchmark waits on
    // this one, so a failed load also ends the wait; succeeded is the part of it that went well.
    int finished = 0;
    int succeeded = 0;
public Q_SLOTS:
    void changed(const QWebEngineLoadingInfo& info)
    {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return;
        ++finished;
        succeeded += info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ? 1 : 0;
    }
};

// Runs the calling thread's event loop in slices of up to 5 ms until the condition holds. The
// waits depend on it: the web engine's signals reach this thread only while its events are
// processed, so a plain blocking wait would never see them.
template <class Condition>
void ProcessUntil(const Condition& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_PreviewSelectionToBody(benchmark::State& state)
{
    const auto& mails = Mails();
    if (mails.empty()) {
        state.SkipWithError("make_corpus.py failed");
        return;
    }
    QObject owner;
    auto helper = VMRAppCommon::MakePreviewHelper(&owner);
    QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(), QUrl(QStringLiteral("qrc:/MailAssetView.qml")));
    std::unique_ptr<QObject> view(component.create());
    // A component that failed to load creates nothing, and the cast turns that into the same null
    // as a root object that is not an item.
    auto* item = qobject_cast<QQuickItem*>(view.get());
    if (!item) {
        state.SkipWithError("MailAssetView.qml did not load");
        return;
    }
    QQuickWindow window;
    window.resize(800, 600);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(800, 600));
    window.show();
    QObject* body = item->findChild<QObject*>(QStringLiteral("mailBody"));
    LoadWatcher watcher;
    // The body is known only as a QObject, so the connection goes by signature text and is checked
    // at run time. A changed signal or object name shows up here as an error instead of a wait for
    // a load that is never reported.
    if (!body || !QObject::connect(body, SIGNAL(loadingChanged(QWebEngineLoadingInfo)), &watcher,
                                   SLOT(changed(QWebEngineLoadingInfo)))) {
        state.SkipWithError("the body's load cannot be followed");
        return;
    }
    const fs::path cache = fs::temp_directory_path() / "velmoor-bench-preview-cache";
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& mail : mails) {
            auto row = std::make_shared<DraveneMIMEEngineCommon::EmailInfo>();
            auto* preview = new PreviewAsset(&owner, helper, row);
            // The data object is built on a worker and handed to the GUI thread, as a load does.
            std::atomic<QObject*> built {nullptr};
            // The object is made without a parent because Qt cannot move a child to another
            // thread, and the move must come from the thread that currently owns it. The pointer
            // is published only after the move, so the GUI thread never sees an object that still
            // belongs to the worker.
            std::thread worker([&] {
                auto* data = new MailPreviewAsset(nullptr, mail->GetMessage(), cache);
                data->moveToThread(owner.thread());
                built = data;
            });
            ProcessUntil([&] { return built.load() != nullptr; });
            worker.join();
            // Parent and child must live in the same thread, so this waits until the worker has
            // finished. From here on, deleting the preview deletes its data too.
            built.load()->setParent(preview);
            preview->setAssetData(built.load());
            // Activation comes before the view gets the preview, since the body's load asks the
            // "cid" handler for parts that must already be in place.
            preview->activate();
            // Taken before the property is set, so a load that finishes while the property is
            // being set is still noticed.
            const int before = watcher.finished;
            item->setProperty("viewModel", QVariant::fromValue(static_cast<QObject*>(preview)));
            ProcessUntil([&] { return watcher.finished > before; });
            // The view lets go of the preview before it is deleted, so that no QML binding is left
            // with a destroyed object.
            item->setProperty("viewModel", QVariant());
            delete preview;
        }
    }
    // The total of all iterations, not an average. It compares directly with the bare page's total
    // only because both benchmarks run the same number of iterations over the same mails.
    Seconds()["preview"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The item belongs to the view pointer and not to the window, so it is taken out of the scene
    // before the window is destroyed.
    item->setParentItem(nullptr);
    state.counters["loaded"] = watcher.succeeded;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(mails.size()));
}

void BM_BareWebEnginePage(benchmark::State& state)
{
    const auto& mails = Mails();
    if (mails.empty()) {
        state.SkipWithError("make_corpus.py failed");
        return;
    }
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet>> parts;
    // The parts are collected before the clock starts, so the bare figure holds only the web
    // engine and the handler, whereas the preview's time includes building its data object.
    for (const auto& mail : mails)
        parts.push_back(std::make_shared<DraveneMIMEEngineCommon::MessagePartSet>(
            DraveneMIMEEngineCommon::CollectMessageParts(mail->GetMessage().get())));
    // The profile must outlive the page that uses it. It is kept for the whole process, together
    // with its handler, which is therefore installed only once.
    static auto* profile = new QWebEngineProfile();
    static auto* handler = new VMRAppCommon::CidUrlSchemeHandler(profile);
    static bool installed = false;
    if (!installed) {
        profile->installUrlSchemeHandler("cid", handler);
        installed = true;
    }
    QWebEnginePage page(profile);
    page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    int number = 0;
    int loaded = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& message : parts) {
            bool finished = false;
            // The handler answers from the message it was last given, so this has to happen before
            // the load is started.
            handler->SetMessage(message);
            auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&](bool ok) {
                finished = true;
                loaded += ok ? 1 : 0;
            });
            // The growing number gives each load an address of its own, from page=1 to page=400
            // over two iterations, so no load repeats the address before it.
            page.load(QUrl(QStringLiteral("cid:htmlsource?page=%1").arg(++number)));
            ProcessUntil([&] { return finished; });
            // The lambda refers to a flag that lives for one turn of the loop, so it is
            // disconnected before that flag goes out of scope.
            QObject::disconnect(connection);
        }
    }
    Seconds()["bare"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["loaded"] = loaded;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(parts.size()));
}

// Much of the work happens in the web engine's other threads and processes, which this thread's
// CPU time would miss, so wall-clock time is used.
BENCHMARK(BM_PreviewSelectionToBody)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BareWebEnginePage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Qt and its web engine read these variables as they start, so they are set before the
    // application is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    const fs::path home = fs::temp_directory_path() / ("velmoor-bench-preview-" + std::to_string(getpid()));
    fs::create_directories(home);
    // Points the data and configuration directories into a folder of this process, so the run
    // neither reads nor changes the user's own settings.
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    auto application = VMRAppCommon::CreateApplication(argc, argv, "Velmoor - Solo");
    if (!application)
        return 1;
    DraveneMIMEEngineCommon::InitMimeLibrary();
    DraveneCommon::GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((home / "prefs.db").string()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both times are needed for a ratio, and a filtered run may have only one. 30 s against 24 s
    // prints 1.25 and the goal as met.
    if (Seconds().count("preview") && Seconds().count("bare") && Seconds()["bare"] > 0) {
        const double ratio = Seconds()["preview"] / Seconds()["bare"];
        std::printf("preview %.2f x the bare page's time (goal 1.5 or less: %s)\n", ratio, ratio <= 1.5 ? "met" : "missed");
    }
    DraveneCommon::GetAppPreferences()->Close();
    // The program object, through which the QML engine is reached, goes before the application
    // object, because the engine's objects need a living application while they are destroyed.
    delete VMRAppCommon::VMRApp::Instance();
    application.reset();
    std::error_code ec;
    // With an error code the removal does not throw, so a file left in use cannot turn a finished
    // run into a failed one.
    fs::remove_all(home, ec);
    return 0;
}

#include "MailPreviewBench.moc"
