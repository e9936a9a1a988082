// The walk over a Thunderbird folder's message rows. Kind 1 (incremental) brings the rows up to
// date with the summary, yields the pending changes and writes each row's new state as it moves
// past it; kind 0 yields every current message as new and writes nothing.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "assets/FailedItemIterator.h"
#include "sources/thunderbird/folder/MorkAssetRecord.h"

namespace DraveneMIMEEngineCommon {

class TBMorkFolder;

class TBMorkFolderIterator : public IAssetIterator, public IFailedItemIterator {
public:
    TBMorkFolderIterator(ProgressPtr context, CancelPtr cancel, LoggerPtr logger,
                         std::shared_ptr<TBMorkFolder> folder, int kind);
    ~TBMorkFolderIterator() override;

    int Initialize() override;
    bool IsEqual(const IAssetIterator&) const override { return false; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    // Kind 1: records the state of the record it leaves, when that record was dereferenced (or
    // given a state with SetItemStatus); a record passed unread stays pending. The states are
    // written in groups by the folder; the walk's end, a cancel and the iterator's end write the
    // open group.
    void Increment() override;
    // Moves on and writes nothing for the current record: its copy failed, so it stays pending
    // and the next walk yields it again.
    void IncrementAfterFailure() override;
    bool HasCurrent() override { return hasCurrent_; }
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

    // The state the next move writes back for the current record.
    void SetItemStatus(int status) { itemStatus_ = status; }

private:
    ProgressPtr context_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<TBMorkFolder> folder_;
    int position_ = -1;
    std::vector<MorkAssetRecord> records_;
    bool hasCurrent_ = false;
    std::optional<int> itemStatus_;
    int kind_;
    bool initialised_ = false;
};

}  // namespace DraveneMIMEEngineCommon
