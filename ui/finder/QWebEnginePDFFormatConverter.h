// The PDF conversion service of the program: an item's page (PrintPageBuilder) printed by an
// off-screen web view on the GUI thread while the calling worker waits. One conversion per
// converter is pending at a time.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/files/IPDFFormatConverter.h"

namespace VMRAppCommon {

class PrintViewModel;
struct PrintPage;

class QWebEnginePDFFormatConverter : public DraveneMIMEEngineCommon::IPDFFormatConverter {
public:
    // A page that has not finished loading after loadTimeout is stopped and its conversion fails.
    explicit QWebEnginePDFFormatConverter(std::chrono::milliseconds loadTimeout = std::chrono::seconds(60));
    ~QWebEnginePDFFormatConverter() override;

    // Writes the item's PDF to outputPath (UTF-8, in the system's path form or the host's; the file
    // is replaced) and its attachments into
    // "<outputPath>.attachments" beside it; returns once the file is written, false when the page
    // could not be built, printed nothing or the file could not be written. Worker threads only:
    // on the GUI thread it fails at once, as the GUI thread must do the printing.
    bool ConvertAssetToPDF(std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset, std::string outputPath,
                           std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder,
                           std::shared_ptr<DraveneCommon::ICancelable> cancelable,
                           std::shared_ptr<DraveneCommon::ILogger> logger) override;
    // Into memory: onPdf receives the PDF (empty on failure) on the GUI thread, with the
    // converter's lock held, so it must not call this converter. Returns without waiting.
    void ConvertAssetToPDF(std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset,
                           std::function<void(QByteArray)> onPdf,
                           std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder,
                           std::shared_ptr<DraveneCommon::ICancelable> cancelable,
                           std::shared_ptr<DraveneCommon::ILogger> logger);
    // Returns once no conversion is pending.
    void WaitForCompletion();

private:
    // Makes the print model on the GUI thread and loads its view, once.
    bool EnsurePrintView();
    struct State;
    // Waits for the converter to be idle, takes it for target and hands the page to the view;
    // delivered runs on the GUI thread with the lock held. The ticket names this conversion.
    uint64_t Submit(const std::wstring& target, PrintPage page, std::function<void(QByteArray)> delivered);
    // Gives the converter back when the ticket still holds it, and wakes every waiter.
    void Release(uint64_t ticket);

    std::chrono::milliseconds loadTimeout_;
    std::shared_ptr<PrintViewModel> printView_;
    std::mutex viewLock_;
    // Shared with the steps queued to the GUI thread, which may run after a waiter gave up.
    std::shared_ptr<State> state_;
};

}  // namespace VMRAppCommon
