#include "sources/thunderbird/folder/TBMorkFolderIterator.h"

#include <sqlite3.h>

#include "assets/AssetQueryResults.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/threads/ICancelable.h"
#include "sources/thunderbird/folder/TBMorkFolder.h"
#include "sources/thunderbird/store/TBPathText.h"
#include "sources/thunderbird/store/TBStoreTables.h"

namespace DraveneMIMEEngineCommon {

using namespace TBStoreTables;

TBMorkFolderIterator::TBMorkFolderIterator(ProgressPtr context, CancelPtr cancel, LoggerPtr logger,
                                           std::shared_ptr<TBMorkFolder> folder, int kind)
    : context_(std::move(context)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder)), kind_(kind)
{
}

TBMorkFolderIterator::~TBMorkFolderIterator()
{
    if (folder_) {
        folder_->FlushStatusWrites();
        folder_->ResetMessageFile();
    }
}

int TBMorkFolderIterator::Initialize()
{
    if (initialised_)
        return 0;
    if (folder_->SyncWithSummary(cancel_) == 0) {
        // In the order the rows were written, which is the summary's and mostly the mbox file's:
        // the identity index would otherwise hand them out in checksum order, all over the file.
        records_ = folder_->LoadRecords(kind_ == 1 ? " AND `QUERYSTATUS` <> 1 AND `QUERYSTATUS` <> 4 ORDER BY `ROWID`;"
                                                   : " AND `QUERYSTATUS` <> 3 AND `QUERYSTATUS` <> 4 ORDER BY `ROWID`;");
    }
    initialised_ = true;
    Increment();
    return 0;
}

std::shared_ptr<IAssetQueryResult> TBMorkFolderIterator::Dereference()
{
    if (!initialised_ || !hasCurrent_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    const MorkAssetRecord& record = records_[static_cast<size_t>(position_)];
    const std::string assetId = record.AssetId();
    itemStatus_ = StatusDelivered;
    if (record.queryStatus == StatusDeleted) {
        itemStatus_ = StatusDeleted;
        return std::make_shared<DeletedAssetQueryResult>(1, assetId, 0);
    }
    auto asset = folder_->MakeMessageAsset(record);
    const bool missing = asset && (asset->GetFlags() & 4) != 0;
    if (missing)
        itemStatus_ = StatusNoLocalContent;
    if (kind_ != 1 && logger_ && missing) {
        auto store = folder_->GetStore();
        logger_->Log(u"\n\n---------------------------------------- WARNING ----------------------------------------",
                     false, true);
        logger_->Log(store && store->GetStoreType() == 4
                         ? u"Postbox has not downloaded following email from the server:"
                         : u"Thunderbird has not downloaded following email from the server:",
                     false, true);
        logger_->Log(TBPathText::Wide(record.displayDetail + "\n"), false, true);
    }
    if (kind_ != 0 && record.queryStatus != StatusNew)
        return std::make_shared<ModifiedAssetQueryResult>(asset, 1, assetId, 0);
    return std::make_shared<NewAssetQueryResult>(asset, 1, assetId, 0);
}

void TBMorkFolderIterator::Increment()
{
    if (!initialised_)
        return;
    hasCurrent_ = false;
    if (kind_ == 1 && position_ >= 0 && static_cast<size_t>(position_) < records_.size() && itemStatus_)
        folder_->RecordStatus(records_[static_cast<size_t>(position_)].assetUid, *itemStatus_,
                              records_[static_cast<size_t>(position_)].rowId);
    itemStatus_.reset();
    ++position_;
    hasCurrent_ = position_ >= 0 && static_cast<size_t>(position_) < records_.size();
    // The walk's end, and a cancel that stops it, leave no states unwritten behind them.
    if (kind_ == 1 && (!hasCurrent_ || (cancel_ && cancel_->IsCancelled())))
        folder_->FlushStatusWrites();
}

void TBMorkFolderIterator::IncrementAfterFailure()
{
    // As for a record passed unread.
    itemStatus_.reset();
    Increment();
}

int TBMorkFolderIterator::GetTotalCount(uint64_t* count)
{
    if (!count)
        return 0;
    if (kind_ == 1) {
        folder_->FlushStatusWrites();
        int64_t value = 0;
        DraveneCommon::SQLiteStepInt64(
            DraveneCommon::SQLitePrepare(folder_->GetDatabase(),
                                         ("SELECT COUNT(*) FROM `TBStore.MorkAssetsV1` WHERE `FOLDERID` = " +
                                          std::to_string(folder_->GetFolderRowId()) +
                                          " AND `QUERYSTATUS` <> 1 AND `QUERYSTATUS` <> 4;")
                                             .c_str(),
                                         -1),
            value);
        *count = static_cast<uint64_t>(value);
    } else {
        *count = folder_->GetAssetCount();
    }
    return 0;
}

IAssetIterator::AssetMetaInfo TBMorkFolderIterator::GetMetaInfo()
{
    if (!hasCurrent_)
        return {};
    AssetMetaInfo info;
    info.itemId = records_[static_cast<size_t>(position_)].AssetId();
    info.folderId = folder_->GetFolderId();
    info.assetType = 2;
    info.index = -1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
