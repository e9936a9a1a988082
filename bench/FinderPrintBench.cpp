// Printing the finder's selection against the conversion it rests on, in one run side by side,
// for 50 generated one-page mails:
// - the web-engine converter alone, each mail into memory, one after the other;
// - the same conversions with each PDF loaded and its pages rendered as the job renders them,
//   without a printer (the steps printing cannot leave out);
// - the same conversions with every PDF's pages drawn onto a high-resolution printer writing a
//   PDF file (what the print dialog's test hook sets up), as a print job draws them.
// Goal: printing at most 1.3x the conversions' time. Reading the items from a backup is left out:
// both sides would pay it alike. Offscreen, sandbox off.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>
#include <QPrinter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWebEngineUrlScheme>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "core/threads/ThreadTargets.h"
#include "streams/MimeLibrary.h"
#include "ui/finder/FinderPrintJob.h"
#include "ui/finder/QWebEnginePDFFormatConverter.h"
#include "ui/workflows/ActivityShell.h"

namespace {

namespace fs = std::filesystem;
using DraveneMIMEEngineCommon::EMLEmailAsset;

constexpr int kMails = 50;

class BenchShell : public VMRAppCommon::IActivityShell {
public:
    void ShowDesktopNotification(std::shared_ptr<DVUINotificationItem>, bool) override {}
    void RemoveDashNotification(std::shared_ptr<DVUINotificationItem>) override {}
    void SetDashboardOpener(std::function<void()>) override {}
    void ActivateMainWindow() override {}
    bool IsMainWindowVisible() override { return false; }
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() override { return {}; }
    bool LoadQml(const std::string&, const std::string&, QObject* viewModel) override
    {
        QMetaObject::invokeMethod(DraveneCommon::GetMainThreadObject(), [viewModel] {
            static QQmlEngine* engine = new QQmlEngine();
            QQmlComponent component(engine, QUrl::fromLocalFile(QStringLiteral(VELMOOR_SOURCE_DIR "/qml/PrintView.qml")));
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}});
        }, Qt::QueuedConnection);
        return true;
    }
    void OnAppTerminating(std::function<void()>) override {}
};

const std::vector<std::shared_ptr<EMLEmailAsset>>& Mails()
{
    static const std::vector<std::shared_ptr<EMLEmailAsset>> mails = [] {
        std::vector<std::shared_ptr<EMLEmailAsset>> result;
        for (int index = 0; index < kMails; ++index) {
            std::string text = "From: Ann Lee <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Weekly note " +
                               std::to_string(index) + "\r\nMessage-ID: <" + std::to_string(index) +
                               "@example.org>\r\nDate: 5 Jan 2026 09:00:00 +0000\r\nContent-Type: text/plain\r\n\r\n";
            for (int line = 0; line < 20; ++line)
                text += "Line " + std::to_string(line) + " of the weekly note, short enough for one page.\r\n";
            auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
            result.push_back(std::make_shared<EMLEmailAsset>(bytes, 0));
        }
        return result;
    }();
    return mails;
}

std::shared_ptr<VMRAppCommon::QWebEnginePDFFormatConverter> Converter()
{
    static auto converter = std::make_shared<VMRAppCommon::QWebEnginePDFFormatConverter>();
    return converter;
}

// One mail into memory, waiting for its bytes on the worker.
QByteArray Convert(const std::shared_ptr<EMLEmailAsset>& mail)
{
    struct Answer {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
        QByteArray pdf;
    };
    auto answer = std::make_shared<Answer>();
    Converter()->ConvertAssetToPDF(mail, [answer](QByteArray pdf) {
        std::lock_guard<std::mutex> hold(answer->lock);
        answer->pdf = std::move(pdf);
        answer->answered = true;
        answer->done.notify_all();
    }, nullptr, nullptr, nullptr);
    std::unique_lock<std::mutex> hold(answer->lock);
    answer->done.wait(hold, [&] { return answer->answered; });
    return answer->pdf;
}

// Runs the work on a worker while this (GUI) thread serves the web engine.
void OnWorker(const std::function<void()>& work)
{
    std::atomic<bool> done {false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
}

void BM_ConvertIntoMemory(benchmark::State& state)
{
    int failed = 0;
    for (auto _ : state) {
        OnWorker([&] {
            for (const auto& mail : Mails())
                failed += Convert(mail).isEmpty() ? 1 : 0;
        });
    }
    state.counters["failed"] = failed;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMails);
}

void BM_PrintToPdfHook(benchmark::State& state)
{
    const fs::path output = fs::temp_directory_path() / "velmoor-bench-finder-print.pdf";
    int pages = 0;
    int failed = 0;
    for (auto _ : state) {
        OnWorker([&] {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(output.string()));
            FinderPrintPages job(printer);
            if (!job.Begin()) {
                failed = kMails;
                return;
            }
            for (const auto& mail : Mails()) {
                const QByteArray pdf = Convert(mail);
                failed += pdf.isEmpty() || !job.Draw(pdf, {}) ? 1 : 0;
            }
            job.End();
            pages = job.GetPageCount();
        });
    }
    state.counters["failed"] = failed;
    state.counters["pages"] = pages;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMails);
}

// The steps printing cannot leave out, without the printer: each mail converted, loaded and its
// pages rendered at the size the print job renders them (the sheet at its capped resolution).
void BM_ConvertAndRenderPages(benchmark::State& state)
{
    int pages = 0;
    int failed = 0;
    for (auto _ : state) {
        OnWorker([&] {
            QPrinter printer(QPrinter::HighResolution);
            const int printerDpi = std::max(1, printer.resolution());
            const int renderDpi = std::min(printerDpi, kFinderPrintMaxDpi);
            const QSizeF full = QSizeF(printer.pageLayout().fullRectPixels(printerDpi).size());
            pages = 0;
            for (const auto& mail : Mails()) {
                QByteArray pdf = Convert(mail);
                QBuffer buffer(&pdf);
                buffer.open(QIODevice::ReadOnly);
                QPdfDocument document;
                document.load(&buffer);
                if (document.status() != QPdfDocument::Status::Ready) {
                    ++failed;
                    continue;
                }
                for (int page = 0; page < document.pageCount(); ++page) {
                    const QSizeF target = document.pagePointSize(page).scaled(full, Qt::KeepAspectRatio);
                    const QImage image = document.render(page, (target * renderDpi / printerDpi).toSize())
                                             .convertToFormat(QImage::Format_RGB32);
                    benchmark::DoNotOptimize(image.constBits());
                    ++pages;
                }
            }
        });
    }
    state.counters["failed"] = failed;
    state.counters["pages"] = pages;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMails);
}

BENCHMARK(BM_ConvertIntoMemory)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ConvertAndRenderPages)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PrintToPdfHook)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
    QWebEngineUrlScheme cid("cid");
    QWebEngineUrlScheme::registerScheme(cid);
    QGuiApplication application(argc, argv);
    DraveneCommon::SetMainThreadObject(new QObject());
    DraveneMIMEEngineCommon::InitMimeLibrary();
    VMRAppCommon::SetActivityShell(std::make_shared<BenchShell>());
    // The first conversion starts the web engine: not part of either measurement.
    OnWorker([] { Convert(Mails().front()); });
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    VelmoorBench::PrintTimeGoal(times, "BM_PrintToPdfHook", "BM_ConvertIntoMemory", 1.3);
    // Rendering every page as a picture, as printing must, is the floor below the goal.
    if (times.Seconds("BM_ConvertAndRenderPages") > 0 && times.Seconds("BM_ConvertIntoMemory") > 0)
        std::printf("(floor: BM_ConvertAndRenderPages %.2f x BM_ConvertIntoMemory's time)\n",
                    times.Seconds("BM_ConvertAndRenderPages") / times.Seconds("BM_ConvertIntoMemory"));
    VMRAppCommon::SetActivityShell({});
    return 0;
}
