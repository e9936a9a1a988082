// One progress report of a syncing object, and the notification that announces it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/notify/IDVNotification.h"

namespace DraveneMIMEEngineCommon {

enum SyncProgressPhase : int {
    SyncProgressBegin = 0,
    SyncProgressUpdate = 1,
    SyncProgressEnd = 2,
};

struct SyncProgressData {
    int phase = SyncProgressBegin;
    std::u16string statusText;
    std::u16string detailText;
    double itemPercent = 0;
    std::u16string itemLine;
    std::u16string secondaryText;
    double overallPercent = 0;
    std::u16string overallLine;
    bool countByAmount = false;
};

// Its sender is the syncing object; receivers fetch the record from it (ISyncable::GetSyncProgress).
class SyncProgressUpdateNotification : public IDVNotification {
public:
    using IDVNotification::IDVNotification;
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }
};

}  // namespace DraveneMIMEEngineCommon
