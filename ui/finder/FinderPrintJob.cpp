#include "ui/finder/FinderPrintJob.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "assets/Asset.h"
#include "assets/AssetFolder.h"
#include "core/files/PDFFormatConversionCenter.h"
#include "core/log/GlobalLog.h"
#include "core/threads/ThreadHelpers.h"
#include "search/FinderRowFetch.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "ui/finder/QWebEnginePDFFormatConverter.h"
#include "ui/finder/StoresOpenedForRead.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/ProgressViewModel.h"

namespace {

std::mutex& DialogHookLock()
{
    static std::mutex lock;
    return lock;
}
FinderPrintDialog& DialogHook()
{
    static FinderPrintDialog hook;
    return hook;
}

FinderPdfConversion WebEngineConversion()
{
    std::shared_ptr<VMRAppCommon::QWebEnginePDFFormatConverter> converter =
        std::dynamic_pointer_cast<VMRAppCommon::QWebEnginePDFFormatConverter>(
            DraveneMIMEEngineCommon::PDFFormatConversionCenter::Instance()->GetDefaultConverter());
    if (!converter)
        converter = std::make_shared<VMRAppCommon::QWebEnginePDFFormatConverter>();
    return [converter](std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset,
                       std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel, std::function<void(QByteArray)> onPdf) {
        converter->ConvertAssetToPDF(std::move(asset), std::move(onPdf), std::move(folder), std::move(cancel), nullptr);
    };
}

// One conversion's answer; the converter may answer after the worker has stopped waiting.
struct ConversionAnswer {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    QByteArray pdf;
};

// The PDF of the item, empty when the conversion failed, was refused or took too long.
QByteArray ConvertItem(const FinderPdfConversion& convert, std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset,
                       std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel, std::chrono::milliseconds timeout)
{
    auto answer = std::make_shared<ConversionAnswer>();
    convert(std::move(asset), std::move(folder), std::move(cancel), [answer](QByteArray pdf) {
        std::lock_guard<std::mutex> hold(answer->lock);
        if (answer->done)
            return;
        answer->pdf = std::move(pdf);
        answer->done = true;
        answer->answered.notify_all();
    });
    std::unique_lock<std::mutex> hold(answer->lock);
    if (!answer->answered.wait_for(hold, timeout, [&] { return answer->done; })) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Printing - the conversion of an item did not end in time\n");
        // A late answer is dropped.
        answer->done = true;
        return {};
    }
    return answer->pdf;
}

void ClearPopup(const std::weak_ptr<DVPopupWrapperModel>& weak)
{
    DraveneCommon::PostToGuiThread([weak] {
        if (auto popup = weak.lock())
            popup->ShowPopup("", nullptr);
    });
}

// The end of a job with skipped items says so; the user closes the message.
void ReportSkipped(const std::weak_ptr<DVPopupWrapperModel>& weak, const FinderPrintOutcome& outcome)
{
    DraveneCommon::PostToGuiThread([weak, outcome] {
        auto popup = weak.lock();
        if (!popup)
            return;
        const std::string text = std::to_string(outcome.skipped) + (outcome.skipped == 1 ? " item" : " items") +
                                 " could not be printed: " + (outcome.skipped == 1 ? "it" : "they") +
                                 " could not be read from the backup or converted for printing.";
        auto message = MakeViewModel<SingleMessageViewModel>(text, "qrc:/Common/Resources/info_orange_64.png");
        std::weak_ptr<DVPopupWrapperModel> again = popup;
        message->SetAction("OK", [again] {
            if (auto shown = again.lock())
                shown->ShowPopup("", nullptr);
        });
        popup->ShowPopup("qrc:/SingleMessageView.qml", message);
    });
}

}  // namespace

FinderPrintPages::FinderPrintPages(QPrinter& printer) : printer_(printer) {}

FinderPrintPages::~FinderPrintPages()
{
    End();
}

bool FinderPrintPages::Begin()
{
    // Every page is drawn from the sheet's corner: the converter's pages bring their own margins.
    printer_.setFullPage(true);
    painter_ = std::make_unique<QPainter>();
    if (painter_->begin(&printer_))
        return true;
    painter_.reset();
    return false;
}

bool FinderPrintPages::Draw(const QByteArray& pdf, const std::function<bool()>& cancel)
{
    if (!painter_)
        return false;
    QByteArray bytes = pdf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready)
        return false;
    const int printerDpi = std::max(1, printer_.resolution());
    const int renderDpi = std::min(printerDpi, kFinderPrintMaxDpi);
    const QRect full = printer_.pageLayout().fullRectPixels(printerDpi);
    for (int page = 0; page < document.pageCount(); ++page) {
        if (pageDrawn_)
            printer_.newPage();
        // The page keeps its proportions and fills the sheet's width or height.
        const QSizeF points = document.pagePointSize(page);
        QSizeF target = QSizeF(full.size());
        if (points.width() > 0 && points.height() > 0)
            target = points.scaled(QSizeF(full.size()), Qt::KeepAspectRatio);
        const QSize imageSize((target * renderDpi / printerDpi).toSize().expandedTo(QSize(1, 1)));
        // The page comes on white; without its alpha channel the printer is spared a mask of
        // the whole page besides the picture.
        const QImage image = document.render(page, imageSize).convertToFormat(QImage::Format_RGB32);
        painter_->drawImage(QRectF(QPointF(0, 0), target), image);
        pageDrawn_ = true;
        ++pages_;
        if (cancel && cancel())
            break;
    }
    document.close();
    return true;
}

void FinderPrintPages::End()
{
    if (painter_)
        painter_->end();
    painter_.reset();
}

void SetFinderPrintDialogHook(FinderPrintDialog hook)
{
    std::lock_guard<std::mutex> hold(DialogHookLock());
    DialogHook() = std::move(hook);
}

bool RunFinderPrintDialog(QPrinter& printer)
{
    FinderPrintDialog hook;
    {
        std::lock_guard<std::mutex> hold(DialogHookLock());
        hook = DialogHook();
    }
    if (hook)
        return hook(printer);
    QPrintDialog dialog(&printer);
    return dialog.exec() == QDialog::Accepted;
}

FinderPrintOutcome RunFinderPrintJob(FinderPrintJob job)
{
    FinderPrintOutcome outcome;
    FinderPdfConversion convert = job.convert ? job.convert : WebEngineConversion();
    ProgressViewModel& progress = *job.progress;
    FinderPrintPages pages(*job.printer);
    if (!pages.Begin()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Printing - the printer could not be started\n");
        ClearPopup(job.popup);
        if (job.finished)
            job.finished(outcome);
        return outcome;
    }
    const std::function<bool()> cancelled = [&progress] { return progress.IsCancelled(); };
    ProfilesOpenedForRead opened;
    for (const auto& profile : job.profiles)
        opened.Open(profile);
    for (const auto& [key, rowIds] : job.groups) {
        const auto& [store, folderRowId] = key;
        auto folder = store ? store->GetFolderByRowID(static_cast<int64_t>(folderRowId)) : nullptr;
        for (uint64_t rowId : rowIds) {
            if (progress.IsCancelled()) {
                outcome.cancelled = true;
                break;
            }
            bool printed = false;
            auto record = folder ? DraveneMIMEEngineCommon::CreateSingleRowDataHandler(store, folder->GetFolderType(),
                                                                                       static_cast<int64_t>(rowId))
                                 : nullptr;
            std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset;
            if (record && folder->RetrieveAsset(record->backupAssetTrackId, nullptr, job.progress, nullptr, &asset) == 0 &&
                asset) {
                const QByteArray pdf = ConvertItem(convert, asset, folder, job.progress, job.conversionTimeout);
                printed = !pdf.isEmpty() && pages.Draw(pdf, cancelled);
            }
            if (printed)
                ++outcome.printed;
            else if (!progress.IsCancelled())
                ++outcome.skipped;
            progress.AddProgress(1);
        }
        if (progress.IsCancelled())
            outcome.cancelled = true;
    }
    opened.Close();
    if (!outcome.cancelled)
        progress.SetDetailText(u"Waiting for print operation to finish ...");
    pages.End();
    outcome.pages = pages.GetPageCount();
    if (outcome.skipped > 0)
        ReportSkipped(job.popup, outcome);
    else
        ClearPopup(job.popup);
    if (job.finished)
        job.finished(outcome);
    return outcome;
}
