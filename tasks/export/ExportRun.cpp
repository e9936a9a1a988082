#include "tasks/export/ExportRun.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/ItemReport.h"
#include "core/appinfo/IAppInfo.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/threads/SubProgressPresenter.h"
#include "core/threads/TestFaults.h"
#include "core/time/MailDates.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::OperationResultCode;

namespace {

const std::u16string kEqualsRuler(70, u'=');
const std::u16string kDashRuler(70, u'-');
constexpr int32_t kRetryDelaySeconds = 10;

// Where a folder's items went, as the user finds it: an output store that is a folder on the disk
// (EML, vCard, PDF files) holds its folders as folders of the disk; one that is a file (a PST)
// holds them inside, and their path keeps the store's own form after the file's name.
std::u16string SavedAsPath(const std::u16string& storePath, const std::u16string& folderPath)
{
    std::error_code error;
    if (std::filesystem::is_directory(DVPlatform::ToHostPath(storePath), error))
        return DVPlatform::ToUserPath(storePath + folderPath);
    return DVPlatform::ToUserPath(storePath) + folderPath;
}

// What a user calls an item of a kind no output store takes.
std::u16string KindName(int assetType)
{
    switch (assetType) {
    case AssetTypeEmail: return u"an e-mail";
    case AssetTypeContact: return u"a contact";
    case AssetTypeCalendarEvent: return u"a calendar event";
    case AssetTypeTask: return u"a task";
    case AssetTypeNote: return u"a note";
    case AssetTypeJournal: return u"a journal entry";
    default: return u"an item of this kind";
    }
}

// The first line of an item's display text: its name on one line of the report.
std::u16string FirstLine(const std::u16string& text)
{
    return text.substr(0, text.find_first_of(u"\r\n"));
}

std::u16string Number(int64_t value)
{
    return DraveneStringUtilities::UTF8ToWide(std::to_string(value));
}

std::u16string Now()
{
    return DraveneStringUtilities::UTF8ToWide(Utilities::FormatRFC2822Date(static_cast<int64_t>(std::time(nullptr)), nullptr));
}

// The report and the run's counters of one call.
class ExportReport {
public:
    ExportReport(ExportResult& result, LoggerPtr logger) : result(result), logger_(std::move(logger)) {}

    void Line(const std::u16string& text)
    {
        if (logger_)
            logger_->Log(text, true, true);
    }
    // The status only moves away from 0 and never back; a stop (1) or failure (2) outranks a
    // partial completion (3).
    void Raise(int32_t status)
    {
        if (result.status == ExportCompleted || (result.status == ExportPartial && status != ExportPartial))
            result.status = status;
    }
    bool Stopped() const { return result.status == ExportCancelled || result.status == ExportFailed; }
    // An item that could not be exported: it is counted and makes the run end failed, but costs
    // that item only, so the run goes on with the next one.
    void FailItem()
    {
        ++result.failed;
        itemFailed = true;
    }
    // The store's path as it was when the run came to it: a source removed after that fails
    // every item it has left, and is reported once.
    void WatchSource(const std::shared_ptr<IAssetStore>& store)
    {
        if (store && sources_.count(store.get()) == 0)
            sources_.emplace(store.get(), SourcePresence(store->GetStorePath()));
    }
    const SourcePresence* GoneSource(const std::shared_ptr<IAssetStore>& store) const
    {
        const auto found = store ? sources_.find(store.get()) : sources_.end();
        return found != sources_.end() && found->second.Gone() ? &found->second : nullptr;
    }

    ExportResult& result;
    bool itemFailed = false;
    // Set once the source of the folder in hand is found gone: the run ends after it.
    bool sourceGone = false;

private:
    LoggerPtr logger_;
    std::map<const IAssetStore*, SourcePresence> sources_;
};

struct FolderCounts {
    int64_t processed = 0;
    int64_t skipped = 0;
    int64_t duplicates = 0;
    int64_t failedReads = 0;
};

// One folder of the run; the caller catches what it throws.
class FolderExport {
public:
    FolderExport(const ExportOptions& options, ExportReport& report, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                 std::shared_ptr<IAssetFolder> folder, LoggerPtr logger, CancelPtr cancel,
                 std::shared_ptr<IOutputStoreProvider> provider, DraveneCommon::RetryWakeUp& wakeUp,
                 bool keepFolderStructure)
        : options_(options),
          report_(report),
          progress_(std::move(progress)),
          folder_(std::move(folder)),
          logger_(std::move(logger)),
          cancel_(std::move(cancel)),
          provider_(std::move(provider)),
          wakeUp_(wakeUp),
          keepFolderStructure_(keepFolderStructure)
    {
    }

    // False when the whole run ends after this folder.
    bool Run(int32_t iterationMode)
    {
        auto iterator = folder_->GetAssetIterator(iterationMode, progress_, cancel_, logger_);
        if (!iterator) {
            if (report_.Stopped())
                return false;
            // A row that only holds other folders (a store's root, an account, a directory of
            // mailboxes) has no items of its own: its ticked children are exported by themselves.
            if (folder_->GetSubFolderCount() > 0) {
                WriteSummary();
                return true;
            }
            // The folder's items were never looked at: say so in its summary and in the status.
            report_.Line(u"[Error] Failed to retrieve items of this folder.");
            WriteSummary();
            deferredStatus = ExportFailed;
            return true;
        }
        const OperationResultCode initialized = Retry([&] { return iterator->Initialize(); });
        if (initialized != DraveneCommon::OperationSuccess) {
            // A folder that its store found unreadable (a damaged folder of a file) costs that
            // folder only: it is named, and the export goes on with the others.
            if (initialized == DraveneCommon::OperationFailed && !report_.Stopped() &&
                (folder_->GetAttributes() & FolderAttributeError) != 0) {
                report_.Line(u"[Error] The items of this folder could not be read and are left out: " +
                             folder_->GetFullName());
                WriteSummary();
                deferredStatus = ExportFailed;
                return true;
            }
            report_.result.status = initialized;
            return false;
        }
        if (progress_) {
            // Each item adds its units (bytes for a file read whole, as an MBOX is), so the folder's
            // total is the walk's units too: an MBOX folder has no item count before it is read,
            // and asking for one left every such folder unexported. The run's presenter counts
            // items of the whole export: the folder's units move it by the folder's items, never
            // setting a total of the folder's own on it.
            uint64_t count = 0;
            if (iterator->GetUnitCount(&count) != 0) {
                report_.Line(u"[Error] Failed to retrieve Unit count for this folder.");
                WriteSummary();
                deferredStatus = ExportPartial;
                return true;
            }
            if (const int64_t items = FolderItemsOfRun(*iterator); items > 0 && count > 0) {
                folderProgress_ = std::make_shared<DraveneCommon::SubProgressPresenter>(progress_, items);
                folderProgress_->SetTotal(static_cast<int64_t>(count));
            }
            progress_->SetSecondaryText(u"Folder: " + folder_->GetName());
        }
        const bool goOn = ExportItems(*iterator);
        // A folder gone through counts all of its items, those passed over too.
        if (folderProgress_ && goOn && !report_.Stopped())
            folderProgress_->EndProgress();
        if (target_) {
            target_->NotifyContentUpdated(nullptr, progress_, cancel_, logger_);
            WriteSavedAs();
        } else if (keepFolderStructure_ && !report_.Stopped() &&
                   provider_->MapEmptyFolder(folder_, cancel_, logger_) != DraveneCommon::OperationSuccess) {
            // A folder without items is kept too; one that cannot be made is reported.
            report_.Line(u"[Error] Failed to map this folder: " + folder_->GetFullName());
            deferredStatus = ExportPartial;
        }
        WriteSummary();
        return goOn && !report_.Stopped();
    }

    // A status that does not stop the run, raised once the run ends.
    int32_t deferredStatus = ExportCompleted;

private:
    OperationResultCode Retry(const std::function<int()>& step)
    {
        return DraveneCommon::RetryOperation([&] { return static_cast<OperationResultCode>(step()); }, wakeUp_,
                                             kRetryDelaySeconds, -1);
    }
    bool Cancelled() const { return cancel_ && cancel_->IsCancelled(); }

    bool ExportItems(IAssetIterator& iterator)
    {
        while (iterator.IsValid()) {
            std::shared_ptr<IAssetQueryResult> query;
            // A reason noted for an earlier item is not this one's.
            TakeItemReadFailure();
            Retry([&] {
                query = iterator.Dereference();
                if (Cancelled())
                    return 1;
                return query ? query->GetStatusCode() : 2;
            });
            std::shared_ptr<IAsset> asset = query ? query->GetAsset() : nullptr;
            if (Cancelled()) {
                report_.Raise(ExportCancelled);
                return false;
            }
            if (query && query->GetStatusCode() == 4) {
                ++report_.result.failed;
                ++counts_.failedReads;
                report_.Raise(ExportPartial);
                report_.Line(u"[Error] Failed to retrieve item from data source. Please check if backup location is "
                             u"accessible or network issue in case backup is stored at cloud.");
                iterator.Increment();
                if (query->GetStatusCode() == 4)
                    return false;
                continue;
            }
            const int kind = query ? query->GetResultKind() : AssetQueryResultNew;
            if (kind == AssetQueryResultSkipped) {
                // The source passed the item over (and said why): it is skipped for this target as
                // for every other, never left out of the counts.
                ++report_.result.skipped;
                ++counts_.skipped;
                report_.Raise(ExportPartial);
                iterator.Increment();
                continue;
            }
            if (kind == AssetQueryResultDeleted || (asset && options_.itemFilter && !options_.itemFilter(asset))) {
                iterator.Increment();
                continue;
            }
            ExportItem(query, asset);
            if (report_.sourceGone)
                return false;
            // The real program's tests hold a run here, an item written, to meet it still going.
            DraveneCommon::HoldIfTestFaultArmed("export hold", [this] { return Cancelled(); });
            if (folderProgress_ && query)
                folderProgress_->AddProgress(static_cast<int64_t>(query->GetProgressUnits()));
            iterator.Increment();
        }
        return true;
    }

    void ExportItem(const std::shared_ptr<IAssetQueryResult>& query, const std::shared_ptr<IAsset>& asset)
    {
        if (!asset) {
            const std::string why = TakeItemReadFailure();
            CountFailedCopy(query ? query->GetAssetId() : std::string(), nullptr,
                            u"it could not be read" +
                                (why.empty() ? std::u16string() : u" (" + DraveneStringUtilities::UTF8ToWide(why) + u")"));
            return;
        }
        if (progress_)
            progress_->SetDetailText(asset->GetDisplayName());
        report_.Line(asset->GetDisplayName());
        report_.Line(u"");

        std::shared_ptr<IAssetFolderMutable> output;
        const OperationResultCode mapped = Retry([&] {
            return provider_->MapOutputFolder(folder_, asset, !keepFolderStructure_, cancel_, logger_, output);
        });
        if (mapped != DraveneCommon::OperationSuccess) {
            // The item is not exported: it counts as failed, so the report cannot end as a success.
            report_.Line(u"[Error] Failed to map this folder: " + folder_->GetFullName());
            report_.FailItem();
            return;
        }
        if (!output) {
            // No output store takes this kind of item.
            report_.Line(u"[Skipped] " + FirstLine(asset->GetDisplayName()) + u": " + KindName(asset->GetAssetType()) +
                         u" is not converted into this format.");
            ++report_.result.skipped;
            ++counts_.skipped;
            report_.Raise(ExportPartial);
            return;
        }
        if (output != target_) {
            if (target_) {
                target_->NotifyContentUpdated(asset, progress_, cancel_, logger_);
                WriteSavedAs();
            }
            output->AddAsset(asset, progress_, cancel_, logger_);
            target_ = output;
        }

        AssetCopyResult copy(3, {});
        const std::string sourceId = query ? query->GetAssetId() : std::string();
        // A reason noted for an earlier item that did not fail is no reason of this one.
        TakeItemReadFailure();
        Retry([&] {
            copy = target_->UpdateAsset(asset, progress_, cancel_, logger_, sourceId);
            switch (copy.status) {
            case 6: return 4;
            case 1: return 3;
            case 0:
            case 2:
            case 5: return 0;
            case 7: return 1;
            default: return 2;
            }
        });
        switch (copy.status) {
        // 5: copied, and the target file is now full; the next mapping starts a new file.
        case 0:
        case 5:
            ++report_.result.processed;
            ++counts_.processed;
            break;
        case 1:
            ++report_.result.skipped;
            ++counts_.skipped;
            report_.Raise(ExportPartial);
            break;
        case 2:
            ++report_.result.duplicates;
            ++counts_.duplicates;
            break;
        default: {
            const std::string why = copy.detail.empty() ? TakeItemReadFailure() : copy.detail;
            CountFailedCopy(sourceId, asset,
                            u"it could not be converted" +
                                (why.empty() ? std::u16string() : u" (" + DraveneStringUtilities::UTF8ToWide(why) + u")"));
            break;
        }
        }
    }

    // An item that was not exported, named with the reason; or, when its source has gone since
    // the run came to it, one line for the source, and the run ends.
    void CountFailedCopy(const std::string& itemId, const std::shared_ptr<IAsset>& asset, const std::u16string& reason)
    {
        report_.FailItem();
        if (const SourcePresence* gone = report_.GoneSource(folder_->GetStore())) {
            report_.sourceGone = true;
            report_.Raise(ExportFailed);
            report_.Line(u"[Error] The source " + gone->UserPath() +
                         u" is gone (it was removed while the run went on): "
                         u"folder " + folder_->GetFullName() + u" and the folders after it are not exported.");
            return;
        }
        report_.Line(FailedItemText(u"[Error] Not exported: " + reason + u".", folder_->GetFullName(),
                                    SummaryOfItem(folder_, itemId, asset)) +
                     u"\r\n");
    }

    void WriteSavedAs()
    {
        const auto store = target_->GetStore();
        report_.Line(kDashRuler);
        report_.Line(u"Saved As: " + SavedAsPath(provider_->GetFinalStorePath(store), target_->GetFullName()));
        report_.Line(u"");
    }

    void WriteSummary()
    {
        report_.Line(kDashRuler);
        report_.Line(u"End processing Folder: " + folder_->GetName());
        report_.Line(u"Processed Item Count: " + Number(counts_.processed));
        if (counts_.skipped > 0)
            report_.Line(u"Skipped Item Count: " + Number(counts_.skipped));
        if (counts_.failedReads > 0)
            report_.Line(u"Failed Item Count: " + Number(counts_.failedReads));
        report_.Line(u"");
    }

    const ExportOptions& options_;
    ExportReport& report_;
    std::shared_ptr<DraveneCommon::IProgressPresenter> progress_;
    // The folder's share of the run's progress; null without a presenter or items.
    std::shared_ptr<DraveneCommon::IProgressPresenter> folderProgress_;
    std::shared_ptr<IAssetFolder> folder_;
    LoggerPtr logger_;
    CancelPtr cancel_;
    std::shared_ptr<IOutputStoreProvider> provider_;
    DraveneCommon::RetryWakeUp& wakeUp_;
    bool keepFolderStructure_;
    FolderCounts counts_;
    std::shared_ptr<IAssetFolderMutable> target_;
};

void WriteReportEnd(ExportReport& report, bool stoppedByQuit)
{
    const ExportResult& result = report.result;
    report.Line(kDashRuler);
    switch (result.status) {
    case ExportCancelled:
        report.Line(stoppedByQuit ? u"Operation interrupted: the program was closed before the export ended.\n"
                                  : u"Operation canceled by user.\n");
        break;
    case ExportFailed: report.Line(u"Operation failed. Please look for ERROR in export log emitted above.\n"); break;
    case ExportPartial:
        report.Line(u"Operation completed partially. Few items skipped. Please look for \"ERROR\" or \"SKIPPED\" in "
                    u"export log emitted above.\n");
        break;
    default: report.Line(u"Operation completed successfully.\n"); break;
    }
    if (result.processed > 0)
        report.Line(u"Total number of items processed:" + Number(result.processed));
    if (result.failed >= 1 || result.skipped != 0) {
        const auto info = VMRAppCommon::GetAppInfo();
        const std::u16string support = info ? DraveneStringUtilities::UTF8ToWide(info->GetSupportEmail()) : u"";
        // Without a support address the sentence would end on "at )": leave the plea out.
        report.Line(u"Total number of items skipped or failed:" + Number(result.failed + result.skipped) +
                    (support.empty() ? u"" : u" (Please contact our Support Team for assistance at " + support + u")"));
    }
    report.Line(u"Export process ended at: " + Now());
}

// "a, b and 3 more": the names a store gave of what it left out.
std::u16string NamesOf(const IAssetStore::LeftOutNames& names)
{
    std::u16string text;
    for (size_t i = 0; i < names.first.size(); ++i)
        text += (i == 0 ? u"" : u", ") + names.first[i];
    if (names.count > names.first.size())
        text += u" and " + Number(static_cast<int64_t>(names.count - names.first.size())) + u" more";
    return text;
}

// What the sources left out of their trees when they were read, which no folder of the run
// meets: entries that could not be listed make the run not whole; files of other kinds, when the
// run found nothing at all, mean it read nothing of what it was asked to convert. Each gives a
// line; the status the run must end with, or ExportCompleted.
int32_t ReportWhatTheSourcesLeftOut(ExportReport& report, const std::vector<std::shared_ptr<IAssetFolder>>& folders)
{
    std::vector<std::shared_ptr<IAssetStore>> stores;
    for (const auto& folder : folders) {
        auto store = folder ? folder->GetStore() : nullptr;
        if (store && std::find(stores.begin(), stores.end(), store) == stores.end())
            stores.push_back(std::move(store));
    }
    const ExportResult& result = report.result;
    const bool foundNothing =
        result.processed == 0 && result.failed == 0 && result.skipped == 0 && result.duplicates == 0;
    int32_t status = ExportCompleted;
    for (const auto& store : stores) {
        const std::u16string source = DraveneStringUtilities::UTF8ToWide(DVPlatform::ToHostPath(store->GetStorePath()));
        const auto entries = store->GetEntriesLeftOut();
        if (entries.count > 0) {
            report.Line(u"[Error] " + Number(static_cast<int64_t>(entries.count)) +
                        (entries.count == 1 ? u" entry" : u" entries") + u" of " + source +
                        u" could not be read and " + (entries.count == 1 ? u"is" : u"are") +
                        u" left out: " + NamesOf(entries) + u".");
            status = ExportFailed;
        }
        if (entries.cutShort) {
            report.Line(u"[Error] " + source + u" could not be read to its end: every entry after the damage is left "
                                                u"out (details above).");
            status = ExportFailed;
        }
        const auto files = store->GetFilesPassedOver();
        if (foundNothing && files.count > 0) {
            report.Line(u"[Error] Nothing was converted: " + source +
                        u" holds no item of the type chosen for it, and its " +
                        Number(static_cast<int64_t>(files.count)) + (files.count == 1 ? u" file is" : u" files are") +
                        u" left out: " + NamesOf(files) + u".");
            status = ExportFailed;
        }
    }
    return status;
}

}  // namespace

int64_t FolderItemsOfRun(IAssetIterator& iterator)
{
    uint64_t count = 0;
    return iterator.GetTotalCount(&count) == 0 ? static_cast<int64_t>(count) : 0;
}

void RunExport(const ExportOptions& options, ExportResult& result,
               std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
               const std::vector<std::shared_ptr<IAssetFolder>>& sourceFolders, LoggerPtr logger, CancelPtr cancel,
               std::shared_ptr<IOutputStoreProvider> provider, int32_t iterationMode, bool keepFolderStructure,
               int64_t& folderCounter)
{
    result = ExportResult();
    ExportReport report(result, logger);
    auto wakeUp = options.retryWakeUp ? options.retryWakeUp : std::make_shared<DraveneCommon::RetryWakeUp>();
    int32_t deferredStatus = ExportCompleted;

    report.Line(u"Export process began at: " + Now());
    std::shared_ptr<IAssetStore> previousStore;
    std::vector<std::shared_ptr<IAssetStore>> sources;
    for (const auto& folder : sourceFolders) {
        if (!folder)
            continue;
        const auto store = folder->GetStore();
        if (store && std::find(sources.begin(), sources.end(), store) == sources.end())
            sources.push_back(store);
        if (folder == sourceFolders.front() || store != previousStore) {
            const std::u16string storePath = store ? DVPlatform::ToUserPath(store->GetStorePath()) : std::u16string();
            report.Line(u"Processing Content From: " + storePath);
            if (progress)
                progress->SetStatusText(storePath);
        }
        previousStore = store;
        report.WatchSource(store);
        report.Line(kEqualsRuler);
        report.Line(u"Begin processing Folder: " + folder->GetFullName());
        report.Line(kEqualsRuler);
        ++folderCounter;
        if (progress)
            progress->SetProgressText(u"Overall: Folders [ " + Number(folderCounter) + u" / " +
                                      Number(options.totalFolderCount) + u" ]");

        bool goOn = false;
        FolderExport run(options, report, progress, folder, logger, cancel, provider, *wakeUp, keepFolderStructure);
        try {
            goOn = run.Run(iterationMode);
        } catch (const std::exception& error) {
            report.result.status = ExportFailed;
            report.Line(u"Exception occurred during conversion - " + DraveneStringUtilities::UTF8ToWide(error.what()));
        } catch (...) {
            report.result.status = ExportFailed;
            report.Line(u"Unknown error occurred during conversion.");
        }
        if (run.deferredStatus != ExportCompleted &&
            (deferredStatus == ExportCompleted || run.deferredStatus == ExportFailed))
            deferredStatus = run.deferredStatus;
        if (!goOn || report.sourceGone)
            break;
    }
    // Folders a source could not even list are in no selection; they were named when its tree
    // was read, and the run is not whole without them, for every target alike.
    size_t leftOut = 0;
    for (const auto& store : sources)
        leftOut += store->CountFoldersLeftOut();
    if (leftOut > 0 && result.status != ExportCancelled) {
        report.Line(FoldersLeftOutLine(leftOut));
        deferredStatus = ExportFailed;
    }
    if (!report.Stopped() && ReportWhatTheSourcesLeftOut(report, sourceFolders) == ExportFailed)
        deferredStatus = ExportFailed;
    if (report.itemFailed)
        deferredStatus = ExportFailed;
    if (deferredStatus != ExportCompleted)
        report.Raise(deferredStatus);
    WriteReportEnd(report, result.status == ExportCancelled && options.stoppedByQuit && options.stoppedByQuit());
}

}  // namespace DraveneMIMEEngineCommon
