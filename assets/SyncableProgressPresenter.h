// The progress presenter of a sync run: formats the count lines, keeps the latest record on the
// syncing object and announces every report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/Syncable.h"
#include "core/threads/IProgressPresenter.h"

namespace DraveneMIMEEngineCommon {

class ISyncableProgressPresenter : public DraveneCommon::IProgressPresenter {
public:
    // countByAmount: the lines show amounts "done / count" rather than a count of steps.
    ISyncableProgressPresenter(std::shared_ptr<ISyncable> syncable, bool countByAmount);

    void BeginProgress() override;
    void EndProgress() override;
    void SetItemCount(int64_t count) override;
    void SetTotal(int64_t total) override;
    void AddProgress(int64_t amount) override;
    void SetProgressText(std::u16string text) override { progressText_ = std::move(text); }
    void SetSecondaryText(std::u16string text) override { secondaryText_ = std::move(text); }
    void SetDetailText(std::u16string text) override { detailText_ = std::move(text); }
    void SetStatusText(std::u16string text) override { statusText_ = std::move(text); }
    // Counts and lines start again from 0, with 100 as count and total.
    virtual void Reset();

private:
    void ReportPhase(int phase);
    void Publish(std::shared_ptr<SyncProgressData> record);

    uint64_t itemCount_ = 100;
    uint64_t total_ = 100;
    uint64_t itemAmountDone_ = 0;
    uint64_t totalAmountDone_ = 0;
    uint64_t totalCountShown_ = 0;
    uint64_t itemCountShown_ = 0;
    bool countByAmount_;
    std::u16string progressText_;
    std::u16string secondaryText_;
    std::u16string detailText_;
    std::u16string statusText_;
    std::shared_ptr<ISyncable> syncable_;
};

}  // namespace DraveneMIMEEngineCommon
