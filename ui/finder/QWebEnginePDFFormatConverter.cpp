/*
 * Turns an item into PDF by building its page on the calling worker and having the print model
 * print it on the GUI thread. Both conversions refuse to run on the GUI thread, make the view on
 * first use, build the page and call Submit, which waits until the converter is idle and queues
 * the print. The finished print checks its ticket under the lock before handing over the bytes.
 * The file conversion then writes them and calls Release, while the memory conversion frees the
 * converter within its delivery.
 */
#include "ui/finder/QWebEnginePDFFormatConverter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadTargets.h"
#include "platform/HostPath.h"
#include "ui/finder/PrintPageBuilder.h"
#include "ui/finder/PrintViewModel.h"
#include "ui/workflows/ActivityShell.h"

namespace VMRAppCommon {

struct QWebEnginePDFFormatConverter::State {
    std::mutex lock;
    // Every waiter re-checks its own condition: waiting conversions, finished conversions and
    // WaitForCompletion share it.
    std::condition_variable done;
    // Empty while idle; the output file, or "/memory", while a conversion is pending.
    std::wstring currentTarget;
    // Zero while idle. Submit increments lastTicket before using it, so the first conversion gets
    // 1 and a late delivery cannot match an idle converter.
    uint64_t currentTicket = 0;
    uint64_t lastTicket = 0;
};

namespace {

// The GUI thread prints; a wait longer than the load time-out and this margin means the GUI
// thread no longer runs queued work (the program is ending).
constexpr std::chrono::seconds kDeliveryMargin(120);

bool OnApplicationGuiThread()
{
    // Without an anchor object the answer is false; EnsurePrintView then tests the anchor itself
    // and fails.
    QObject* anchor = DraveneCommon::GetMainThreadObject();
    return anchor && anchor->thread() == QThread::currentThread();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed or
    // short write leaves an earlier PDF as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

QWebEnginePDFFormatConverter::QWebEnginePDFFormatConverter(std::chrono::milliseconds loadTimeout)
    : loadTimeout_(loadTimeout), state_(std::make_shared<State>())
{
}

QWebEnginePDFFormatConverter::~QWebEnginePDFFormatConverter() = default;

bool QWebEnginePDFFormatConverter::EnsurePrintView()
{
    // Held across the blocking call to the GUI thread, so that thread must not wait for this lock.
    // Both conversions test for the GUI thread before they come here.
    std::lock_guard<std::mutex> hold(viewLock_);
    if (printView_)
        return true;
    QObject* anchor = DraveneCommon::GetMainThreadObject();
    auto shell = GetActivityShell();
    if (!anchor || !shell)
        return false;
    std::shared_ptr<PrintViewModel> model;
    // The profile is made where the view lives, before the view asks for it.
    QMetaObject::invokeMethod(anchor, [&model] { model = MakeViewModel<PrintViewModel>(); },
                              OnApplicationGuiThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    if (!model || !shell->LoadQml("qrc:/PrintView.qml", "viewModel", model.get()))
        return false;
    // Stored only after the view has loaded, so a failed attempt is repeated by the next
    // conversion. Once set it is not replaced, which lets Submit read it without viewLock_.
    printView_ = model;
    return true;
}

uint64_t QWebEnginePDFFormatConverter::Submit(const std::wstring& target, PrintPage page,
                                              std::function<void(QByteArray)> delivered)
{
    std::shared_ptr<State> state = state_;
    std::unique_lock<std::mutex> hold(state->lock);
    // An empty target is the only sign of an idle converter, so target must not be empty or a
    // second conversion could enter.
    state->done.wait(hold, [&state] { return state->currentTarget.empty(); });
    state->currentTarget = target;
    const uint64_t ticket = ++state->lastTicket;
    state->currentTicket = ticket;
    std::shared_ptr<PrintViewModel> model = printView_;
    const auto timeout = loadTimeout_;
    // Only queues the work, so holding the lock here does not block against the completion, which
    // takes the same lock on the GUI thread.
    QMetaObject::invokeMethod(model.get(), [model, state, ticket, timeout, page = std::move(page),
                                            delivered = std::move(delivered)] {
        // The completion keeps page.message alive until printing ends, because the parts being
        // served belong to it.
        model->PrintPage(page.html.toUtf8(), page.parts, [state, ticket, delivered, message = page.message](QByteArray pdf) {
            std::lock_guard<std::mutex> hold(state->lock);
            // When the waiter of ticket 1 has given up, currentTicket is 0, or 2 once another
            // conversion has started. The late result for 1 is then dropped and cannot free or
            // fill the newer conversion.
            if (state->currentTicket == ticket)
                delivered(std::move(pdf));
        }, timeout);
    }, Qt::QueuedConnection);
    return ticket;
}

void QWebEnginePDFFormatConverter::Release(uint64_t ticket)
{
    std::shared_ptr<State> state = state_;
    std::lock_guard<std::mutex> hold(state->lock);
    // A ticket that no longer holds the converter changes nothing.
    if (state->currentTicket != ticket)
        return;
    state->currentTarget.clear();
    state->currentTicket = 0;
    // Wakes all, since the waiters have different conditions: waking just one might pick a thread
    // that goes back to sleep while a waiting Submit stays blocked.
    state->done.notify_all();
}

bool QWebEnginePDFFormatConverter::ConvertAssetToPDF(std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset,
                                                     std::string outputPath,
                                                     std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder,
                                                     std::shared_ptr<DraveneCommon::ICancelable> cancelable,
                                                     std::shared_ptr<DraveneCommon::ILogger> logger)
{
    // Callers name the file in the system's own path form, as the PDF export does.
    const QString output =
        QString::fromStdString(DVPlatform::ToHostPath(DraveneStringUtilities::UTF8ToWide(outputPath)));
    if (OnApplicationGuiThread() || output.isEmpty() || !asset) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: QWebEnginePDFFormatConverter::ConvertAssetToPDF - Not converting '%s'\n",
               outputPath.c_str());
        return false;
    }
    if (!EnsurePrintView())
        return false;
    const QFileInfo file(output);
    // For "/out/mail.pdf" the folder is "/out/mail.pdf.attachments"; keeping the full file name
    // separates the folders of files that differ only in extension.
    const QString attachments = QDir(file.absolutePath()).filePath(file.fileName() + QStringLiteral(".attachments"));
    PrintPage page;
    // A page that cannot be built fails this item only; the run goes on with the next.
    try {
        // Built before Submit, so a slow or failing page does not occupy the converter.
        page = BuildPrintPage(asset, attachments.toStdU16String(), folder, cancelable, logger);
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: QWebEnginePDFFormatConverter::ConvertAssetToPDF - %s\n", error.what());
        return false;
    }

    struct Result {
        bool delivered = false;
        QByteArray pdf;
    };
    // Shared with the delivery, which may still be queued when the wait below runs out.
    auto result = std::make_shared<Result>();
    std::shared_ptr<State> state = state_;
    const uint64_t ticket = Submit(output.toStdWString(), std::move(page), [result, state](QByteArray pdf) {
        // Runs with the state lock held, as the wait below needs. It leaves the target set, so the
        // converter stays busy until Release.
        result->pdf = std::move(pdf);
        result->delivered = true;
        state->done.notify_all();
    });
    {
        std::unique_lock<std::mutex> hold(state->lock);
        // With the default load time-out this waits at most 60 + 120 = 180 seconds. The model's
        // own time-out normally delivers empty bytes well before that.
        state->done.wait_for(hold, loadTimeout_ + kDeliveryMargin, [&result] { return result->delivered; });
    }
    // The file is written before the converter is free, so that WaitForCompletion covers it.
    bool written = false;
    // A wait that ran out and a delivery of empty bytes both end here as a failure.
    if (result->pdf.isEmpty()) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: QWebEnginePDFFormatConverter::ConvertAssetToPDF - No PDF for '%s' (the page did not load "
               "or printed nothing)\n",
               outputPath.c_str());
    } else if (!(written = WriteWholeFile(output, result->pdf))) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: QWebEnginePDFFormatConverter::ConvertAssetToPDF - Unable to write '%s'\n",
               outputPath.c_str());
    }
    // Reached after success and failure alike; a return between Submit and this line would leave
    // the converter busy and block the next Submit.
    Release(ticket);
    return written;
}

void QWebEnginePDFFormatConverter::ConvertAssetToPDF(std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset,
                                                     std::function<void(QByteArray)> onPdf,
                                                     std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder,
                                                     std::shared_ptr<DraveneCommon::ICancelable> cancelable,
                                                     std::shared_ptr<DraveneCommon::ILogger> logger)
{
    // In this case, and when the page cannot be built, onPdf runs at once on the calling thread
    // without the state lock. The GUI thread delivers only the outcome of a submitted page.
    if (OnApplicationGuiThread() || !asset || !EnsurePrintView()) {
        if (onPdf)
            onPdf({});
        return;
    }
    PrintPage page;
    try {
        // The empty folder means that no attachments are saved to disk.
        page = BuildPrintPage(asset, {}, folder, cancelable, logger);
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: QWebEnginePDFFormatConverter::ConvertAssetToPDF - %s\n", error.what());
        if (onPdf)
            onPdf({});
        return;
    }
    std::shared_ptr<State> state = state_;
    // Submit may first block until an earlier conversion ends, but this one is not waited for.
    // "/memory" is no path; it only marks the converter as busy.
    Submit(L"/memory", std::move(page), [state, onPdf](QByteArray pdf) {
        if (onPdf)
            onPdf(std::move(pdf));
        // Cleared directly because the lock is already held: Release would lock the same
        // non-recursive mutex again. The ticket was checked just before this delivery.
        state->currentTarget.clear();
        state->currentTicket = 0;
        state->done.notify_all();
    });
}

void QWebEnginePDFFormatConverter::WaitForCompletion()
{
    // Meant for threads other than the GUI thread, which has to stay free to run the delivery that
    // a pending conversion needs.
    std::shared_ptr<State> state = state_;
    std::unique_lock<std::mutex> hold(state->lock);
    state->done.wait(hold, [&state] { return state->currentTarget.empty(); });
}

}  // namespace VMRAppCommon
