#include "search/PreviewStoreFilterIterator.h"

#include "assets/AssetQueryResults.h"
#include "core/text/StringConversions.h"
#include "search/FinderRowFetch.h"
#include "search/query/QueryExpressionBuilder.h"
#include "search/query/QuerySuggestionBuilder.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

namespace {

// The vocabulary a finder search of that folder type uses; none for the types it does not search.
std::shared_ptr<QuerySuggestionBuilder> VocabularyOf(int folderType)
{
    switch (folderType) {
    case 1:
        return std::make_shared<QuerySuggestionBuilderCalendar>();
    case 2:
        return std::make_shared<QuerySuggestionBuilderContact>();
    case 4:
        return std::make_shared<QuerySuggestionBuilderEmail>();
    default:
        return nullptr;
    }
}

std::shared_ptr<DVViewCacheAssetStore> StoreOf(const std::shared_ptr<DVViewCacheAssetFolder>& folder)
{
    return folder ? std::dynamic_pointer_cast<DVViewCacheAssetStore>(folder->GetStore()) : nullptr;
}

}  // namespace

int AssetKindOfFolderType(int folderType)
{
    switch (folderType) {
    case 1:
        return 4;
    case 2:
        return 3;
    case 3:
        return 7;
    case 4:
        return 2;
    case 5:
        return 6;
    case 6:
        return 5;
    default:
        return 1;
    }
}

PreviewStoreFilterIterator::PreviewStoreFilterIterator(std::shared_ptr<IAssetFolder> folder, const Terms& terms,
                                                       FinderSortKeys sortKeys, int64_t snapshotTime,
                                                       RowIdRange rowIdRange, ProgressPtr progress, CancelPtr cancel,
                                                       LoggerPtr logger)
    : progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::dynamic_pointer_cast<DVViewCacheAssetFolder>(folder)), sortKeys_(std::move(sortKeys)),
      rowIdRange_(rowIdRange), snapshotTime_(snapshotTime)
{
    collector_ = std::make_shared<ViewCacheRowIDDataHandler>(&entries_);
    if (!folder_)
        return;
    folderType_ = folder_->GetFolderType();
    collector_->SetStore(StoreOf(folder_));
    auto vocabulary = terms.empty() ? nullptr : VocabularyOf(folderType_);
    if (!vocabulary)
        return;
    QueryItemList items;
    for (const auto& [label, value] : terms)
        items.push_back(vocabulary->ParseToken(DraveneStringUtilities::UTF8ToWide(label + ":" + value)));
    expression_ = BuildQueryExpression(std::move(items), vocabulary, true);
}

PreviewStoreFilterIterator::~PreviewStoreFilterIterator()
{
    // A query still running on another thread ends before the entries it fills go away.
    stop_.Stop();
}

int PreviewStoreFilterIterator::Initialize()
{
    if (initialised_)
        return 0;
    auto store = StoreOf(folder_);
    if (expression_ && store) {
        // No mode for the store: the items not marked deleted.
        QueryViewCacheRows(stop_, {{store, {static_cast<uint64_t>(folder_->GetRowId())}}}, {}, expression_,
                           collector_, folderType_, true, sortKeys_, snapshotTime_, rowIdRange_);
        position_ = 0;
    }
    initialised_ = true;
    return 0;
}

int PreviewStoreFilterIterator::GetTotalCount(uint64_t* count)
{
    if (!initialised_)
        return 2;
    if (count)
        *count = entries_.size();
    return 0;
}

int64_t PreviewStoreFilterIterator::GetCurrentRowId() const
{
    return position_ < entries_.size() ? entries_[position_].rowId : 0;
}

DataFinderAssetInfoPtr PreviewStoreFilterIterator::CurrentRecord()
{
    if (!HasCurrent())
        return nullptr;
    return CreateSingleRowDataHandler(StoreOf(folder_), folderType_, entries_[position_].rowId);
}

std::shared_ptr<IAssetQueryResult> PreviewStoreFilterIterator::Dereference()
{
    auto record = CurrentRecord();
    if (!record)
        return nullptr;
    std::shared_ptr<IAsset> item;
    const int status = folder_->RetrieveAsset(record->backupAssetTrackId, progress_, cancel_, logger_, &item);
    return std::make_shared<NewAssetQueryResult>(status == 0 ? item : nullptr, 1, record->backupAssetTrackId, status);
}

IAssetIterator::AssetMetaInfo PreviewStoreFilterIterator::GetMetaInfo()
{
    AssetMetaInfo info;
    auto record = CurrentRecord();
    if (!record)
        return info;
    info.itemId = record->backupAssetTrackId;
    info.secondaryId = record->sourceAssetTrackId;
    info.folderId = folder_->GetFolderId();
    info.assetType = AssetKindOfFolderType(folderType_);
    info.index = static_cast<int>(record->flags);
    return info;
}

}  // namespace DraveneMIMEEngineCommon
