#include "assets/SyncableProgressPresenter.h"

#include <atomic>

#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::atomic<int32_t> syncProgressUpdateSlot {0};
[[maybe_unused]] const int32_t syncProgressUpdateAssigned = AllocateNotificationTypeId(syncProgressUpdateSlot);

std::u16string Decimal(uint64_t value)
{
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

int32_t SyncProgressUpdateNotification::TypeId()
{
    return AllocateNotificationTypeId(syncProgressUpdateSlot);
}

ISyncableProgressPresenter::ISyncableProgressPresenter(std::shared_ptr<ISyncable> syncable, bool countByAmount)
    : countByAmount_(countByAmount), syncable_(std::move(syncable))
{
    ISyncableProgressPresenter::SetItemCount(100);
    ISyncableProgressPresenter::SetTotal(100);
}

void ISyncableProgressPresenter::BeginProgress()
{
    ReportPhase(SyncProgressBegin);
}

void ISyncableProgressPresenter::EndProgress()
{
    ReportPhase(SyncProgressEnd);
}

void ISyncableProgressPresenter::SetItemCount(int64_t count)
{
    itemCount_ = static_cast<uint64_t>(count);
    itemAmountDone_ = 0;
    itemCountShown_ = 0;
}

void ISyncableProgressPresenter::SetTotal(int64_t total)
{
    total_ = static_cast<uint64_t>(total);
    totalAmountDone_ = 0;
    totalCountShown_ = 0;
}

void ISyncableProgressPresenter::Reset()
{
    SetItemCount(100);
    SetTotal(100);
}

void ISyncableProgressPresenter::AddProgress(int64_t amount)
{
    const auto n = static_cast<uint64_t>(amount);
    itemAmountDone_ += n;
    itemCountShown_ = countByAmount_ ? itemAmountDone_ : itemCountShown_ + 1;
    totalAmountDone_ += n;
    totalCountShown_ = countByAmount_ ? totalAmountDone_ : totalCountShown_ + 1;

    auto record = std::make_shared<SyncProgressData>();
    record->phase = SyncProgressUpdate;
    record->statusText = statusText_;
    record->detailText = detailText_;
    record->secondaryText = secondaryText_;
    record->itemLine = progressText_ + u" [ " + Decimal(itemCountShown_);
    record->overallLine = u"Overall: Items [ " + Decimal(totalCountShown_);
    if (countByAmount_) {
        record->itemLine += u" / " + Decimal(itemCount_);
        record->overallLine += u" / " + Decimal(total_);
    }
    record->itemLine += u" ]";
    record->overallLine += u" ]";
    // A count of 0 gives infinity or not-a-number; the displays show what they make of it.
    record->itemPercent = static_cast<double>(itemAmountDone_) * 100.0 / static_cast<double>(itemCount_);
    record->overallPercent = static_cast<double>(totalAmountDone_) * 100.0 / static_cast<double>(total_);
    record->countByAmount = countByAmount_;
    Publish(std::move(record));
}

void ISyncableProgressPresenter::ReportPhase(int phase)
{
    auto record = std::make_shared<SyncProgressData>();
    record->phase = phase;
    record->detailText = detailText_;
    record->countByAmount = countByAmount_;
    Publish(std::move(record));
}

void ISyncableProgressPresenter::Publish(std::shared_ptr<SyncProgressData> record)
{
    if (!syncable_)
        return;
    syncable_->SetSyncProgress(std::move(record));
    DVNotificationCenter::Instance()->PostNotification(std::make_shared<SyncProgressUpdateNotification>(syncable_));
}

}  // namespace DraveneMIMEEngineCommon
