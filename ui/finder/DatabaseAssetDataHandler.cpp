#include "ui/finder/DatabaseAssetDataHandler.h"

#include "core/log/GlobalLog.h"

namespace {

bool SameOwner(const FinderStoreWeakPtr& a, const FinderStoreWeakPtr& b)
{
    std::owner_less<FinderStoreWeakPtr> less;
    return !less(a, b) && !less(b, a);
}

}  // namespace

void DatabaseAssetDataHandler::EndRun()
{
    // A query or store that added no row leaves the count where it was, and the first entry for a
    // count stays.
    if (!rows_->empty())
        runEnds_->emplace(rows_->size(), FinderStoreRun {store_, kind_});
}

void DatabaseAssetDataHandler::MarkRun(FinderStoreWeakPtr store, int32_t kind)
{
    if (SameOwner(store, store_) && kind == kind_)
        return;
    EndRun();
    store_ = std::move(store);
    kind_ = kind;
}

void DatabaseAssetDataHandler::AddRowId(int64_t rowId, int64_t folderRowId, FinderStoreWeakPtr store)
{
    // Compared as live objects: a store that has gone counts as none.
    if (store.lock() != store_.lock())
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: DatabaseAssetDataHandler::DatabaseAssetDataHandler - Update being sent to the wrong store\n");
    rows_->push_back({static_cast<uint64_t>(rowId), static_cast<uint64_t>(folderRowId), nullptr});
}

void DatabaseAssetDataHandler::EndQuery()
{
    EndRun();
}
