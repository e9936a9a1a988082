// One export of one selection: walks the selected backup folders, asks the output provider where
// each item goes, copies it there and writes the export log report ("Export Log Report.txt",
// CR LF lines through the logger) as it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text/Retry.h"
#include "tasks/export/IOutputStoreProvider.h"

namespace DraveneMIMEEngineCommon {

struct ExportOptions {
    // The number of folders selected in the whole export, shown in the progress text.
    int64_t totalFolderCount = 0;
    // An item for which it answers false is passed over; empty passes every item.
    std::function<bool(std::shared_ptr<IAsset>)> itemFilter;
    // Ends the 10-second waits between retries of a passing fault; the owner of the cancel token
    // notifies it when the user cancels. Empty: the run uses a wake-up of its own.
    std::shared_ptr<DraveneCommon::RetryWakeUp> retryWakeUp;
    // A private folder (system path form) of this run for providers that need scratch files;
    // the caller makes it and removes it after the run. Empty: none.
    std::u16string temporaryFolder;
    // Whether a cancel came from the program's quit rather than from the user; empty: never.
    std::function<bool()> stoppedByQuit;
};

enum ExportStatus : int32_t {
    ExportCompleted = 0,
    ExportCancelled = 1,
    ExportFailed = 2,
    ExportPartial = 3,
};

struct ExportResult {
    int32_t status = ExportCompleted;
    // Copies with status 0 (and 5: copied, the target file is now full).
    int64_t processed = 0;
    // Items whose reading, mapping or conversion failed.
    int64_t failed = 0;
    // Copies that answered "already present".
    int64_t duplicates = 0;
    // Copies that answered "skipped", and items no output store takes.
    int64_t skipped = 0;
    int32_t reserved = 0;
};

// The items a folder adds to the total of a run: its item count, or 0 for a folder that has none
// before it is read (an MBOX file counts its bytes only).
int64_t FolderItemsOfRun(IAssetIterator& iterator);

// The caller shares `folderCounter` across several runs of one export (each folder begun adds
// one) and closes the provider's stores afterwards. The progress shows the whole export: the
// caller sets its total, the sum of FolderItemsOfRun of every folder, and each folder moves it by
// its own items, whatever units it counts in.
void RunExport(const ExportOptions& options, ExportResult& result,
               std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
               const std::vector<std::shared_ptr<IAssetFolder>>& sourceFolders, LoggerPtr logger, CancelPtr cancel,
               std::shared_ptr<IOutputStoreProvider> provider, int32_t iterationMode, bool keepFolderStructure,
               int64_t& folderCounter);

}  // namespace DraveneMIMEEngineCommon
