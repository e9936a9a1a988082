// Run-time ids of notification classes and sender classes: 1, 2, 3, ... in order of first
// assignment, counted separately for the two kinds. Never stored or sent anywhere.
//
// Each concrete class keeps one slot and assigns it from a start-up initialiser of its source file
// and again, harmlessly, on first use:
//
//   static int32_t TypeId() { static std::atomic<int32_t> slot{0};
//                             return AllocateNotificationTypeId(slot); }
#pragma once

#include <atomic>
#include <cstdint>

namespace DraveneMIMEEngineCommon {

// Assigns the next id to the slot when it is still 0, and returns the slot's id. Two threads that
// race on one slot get the same id.
int32_t AllocateNotificationTypeId(std::atomic<int32_t>& slot);
int32_t AllocateSenderTypeId(std::atomic<int32_t>& slot);

}  // namespace DraveneMIMEEngineCommon
