// The row collector of a finder search run: appends the row ids each query returns to the run's
// rows and notes, in the run-end map, where the rows of one store and item kind end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "search/FinderRows.h"
#include "ui/finder/FinderResults.h"

class DatabaseAssetDataHandler : public DraveneMIMEEngineCommon::IDataHandler {
public:
    // Both belong to the run, which outlives the collector.
    DatabaseAssetDataHandler(std::vector<DatabaseFinderRow>* rows, FinderRunEnds* runEnds)
        : rows_(rows), runEnds_(runEnds)
    {
    }

    void SetStore(FinderStoreWeakPtr store) override { MarkRun(std::move(store), kind_); }
    // Only row ids are asked for.
    void AddRow(DraveneMIMEEngineCommon::DataFinderAssetInfoPtr) override {}
    void AddRowId(int64_t rowId, int64_t folderRowId, FinderStoreWeakPtr store) override;
    void HandleRowId(int64_t, int64_t, FinderStoreWeakPtr) override {}
    void BeginQuery() override {}
    void EndQuery() override;
    void FlushRows() override {}
    void SetKind(int32_t kind) { MarkRun(store_, kind); }

private:
    void MarkRun(FinderStoreWeakPtr store, int32_t kind);
    void EndRun();

    std::vector<DatabaseFinderRow>* rows_;
    FinderRunEnds* runEnds_;
    FinderStoreWeakPtr store_;
    int32_t kind_ = 0;
};
