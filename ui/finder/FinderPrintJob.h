// Printing the finder's selected items: each item read from the backup, turned into a PDF by the
// web engine, and its pages drawn onto the printer the user chose, all in one print job, behind a
// progress pop-up that can be cancelled.
#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "ui/finder/FinderSelection.h"

class DVPopupWrapperModel;
class ProgressViewModel;
class QPainter;
class QPrinter;

namespace DraveneCommon {
class ICancelable;
}  // namespace DraveneCommon
namespace DraveneMIMEEngineCommon {
class IAsset;
}  // namespace DraveneMIMEEngineCommon

// Turns one item into a PDF in memory. onPdf gets the bytes, empty when the conversion failed or
// was refused, on any thread, at most once; it may never be called.
using FinderPdfConversion = std::function<void(std::shared_ptr<DraveneMIMEEngineCommon::IAsset>,
                                               std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>,
                                               std::shared_ptr<DraveneCommon::ICancelable>,
                                               std::function<void(QByteArray)> onPdf)>;

struct FinderPrintOutcome {
    int printed = 0;
    // Items that could not be read or converted.
    int skipped = 0;
    int pages = 0;
    bool cancelled = false;
};

struct FinderPrintJob {
    FinderFolderGroups groups;
    // The profiles the items belong to: their backup stores are open while the job reads.
    std::vector<std::shared_ptr<VMRAppCommon::IVMRProfile>> profiles;
    std::shared_ptr<QPrinter> printer;
    std::shared_ptr<ProgressViewModel> progress;
    std::weak_ptr<DVPopupWrapperModel> popup;
    // Empty: the program's web-engine converter.
    FinderPdfConversion convert;
    // How long one conversion may take before its item is skipped.
    std::chrono::milliseconds conversionTimeout {std::chrono::seconds(120)};
    std::function<void(const FinderPrintOutcome&)> finished;
};

// Worker threads only: the conversions need the GUI thread free.
FinderPrintOutcome RunFinderPrintJob(FinderPrintJob job);

// The pages of one print job: each PDF's pages follow the ones before, every page but the very
// first on a new sheet. One thread at a time.
class FinderPrintPages {
public:
    explicit FinderPrintPages(QPrinter& printer);
    ~FinderPrintPages();
    FinderPrintPages(const FinderPrintPages&) = delete;
    FinderPrintPages& operator=(const FinderPrintPages&) = delete;

    // False when the printer could not be started.
    bool Begin();
    // Draws the document's pages, stopping after the page during which cancel became true; false
    // when the bytes are not a readable PDF.
    bool Draw(const QByteArray& pdf, const std::function<bool()>& cancel);
    // Completes the job.
    void End();
    int GetPageCount() const { return pages_; }

private:
    QPrinter& printer_;
    std::unique_ptr<QPainter> painter_;
    bool pageDrawn_ = false;
    int pages_ = 0;
};

// Pages are rendered at the printer's resolution up to this many dots per inch, then scaled onto
// the page: a page at a PDF printer's 1200 dpi would take over 500 MB.
constexpr int kFinderPrintMaxDpi = 300;

// The system's print dialog for the printer; true when the user chose to print. Test builds may
// answer it without a user.
using FinderPrintDialog = std::function<bool(QPrinter&)>;
void SetFinderPrintDialogHook(FinderPrintDialog hook);
bool RunFinderPrintDialog(QPrinter& printer);
