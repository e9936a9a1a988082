// An object whose sync progress the program shows (the backup profiles). Its latest progress
// record is exchanged atomically, so a reader on another thread sees a whole record.
#pragma once

#include <atomic>
#include <memory>

#include "assets/SyncProgressData.h"
#include "core/notify/IDVNotification.h"

namespace DraveneMIMEEngineCommon {

class ISyncable : public IDVNotificationSender {
public:
    virtual void SetSyncProgress(std::shared_ptr<SyncProgressData> progress)
    {
        latest_.exchange(std::move(progress));
    }
    // Empty before the first report.
    virtual std::shared_ptr<SyncProgressData> GetSyncProgress() { return latest_.load(); }

private:
    std::atomic<std::shared_ptr<SyncProgressData>> latest_;
};

}  // namespace DraveneMIMEEngineCommon
