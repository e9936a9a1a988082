// The items of one view-cache folder that a query selects, given as the finder's search terms
// ("label", "value"): what the restore and delete tasks walk for a folder of a task that carries
// terms, so that a task takes exactly the items the finder's query shows. The query runs once, on
// Initialize, and collects row ids only; each item's record is loaded when it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "search/FinderRowQuery.h"
#include "search/ViewCacheRowIDDataHandler.h"

namespace DraveneMIMEEngineCommon {

class DVViewCacheAssetFolder;
class DVViewCacheAssetStore;

class PreviewStoreFilterIterator : public IAssetIterator {
public:
    using Terms = std::vector<std::pair<std::string, std::string>>;

    // folder: a view-cache folder (any other kind of folder yields nothing); snapshotTime and the
    // row-id bounds as the finder's row query takes them; progress, cancel and logger go unchanged
    // to the folder's RetrieveAsset.
    PreviewStoreFilterIterator(std::shared_ptr<IAssetFolder> folder, const Terms& terms, FinderSortKeys sortKeys,
                               int64_t snapshotTime, RowIdRange rowIdRange, ProgressPtr progress, CancelPtr cancel,
                               LoggerPtr logger);
    ~PreviewStoreFilterIterator() override;
    PreviewStoreFilterIterator(const PreviewStoreFilterIterator&) = delete;
    PreviewStoreFilterIterator& operator=(const PreviewStoreFilterIterator&) = delete;

    int Initialize() override;
    // Two walks over query results are never the same position.
    bool IsEqual(const IAssetIterator&) const override { return false; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override { ++position_; }
    bool HasCurrent() override { return position_ < entries_.size(); }
    // 2 before Initialize, with the count untouched.
    int GetTotalCount(uint64_t* count) override;
    // itemId the backup id, secondaryId the source id, index the row's flags.
    AssetMetaInfo GetMetaInfo() override;
    bool IsValid() override { return HasCurrent(); }
    // 0 past the end.
    int64_t GetCurrentRowId() const;

    bool HasQuery() const { return static_cast<bool>(expression_); }

private:
    DataFinderAssetInfoPtr CurrentRecord();

    ProgressPtr progress_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<DVViewCacheAssetFolder> folder_;
    int folderType_ = 0;
    QueryExpressionPtr expression_;
    std::shared_ptr<ViewCacheRowIDDataHandler> collector_;
    FinderSortKeys sortKeys_;
    bool initialised_ = false;
    ViewCacheRowEntries entries_;
    size_t position_ = 0;
    RowIdRange rowIdRange_;
    // The iterator's own: stopping it never touches a finder's query.
    SearchStopToken stop_;
    int64_t snapshotTime_;
};

// The asset kind an item of a folder of that type is reported with.
int AssetKindOfFolderType(int folderType);

}  // namespace DraveneMIMEEngineCommon
