// The sign-in presenters the start-up registers, one per secure-storage service. Until the
// settings views bring their sign-in windows, each answers every prompt as cancelled and says so
// in the log, so a task that needs credentials ends instead of waiting for a window that never
// comes.
#pragma once

namespace VMRAppCommon {

// Registers the six presenters, in their fixed order.
void RegisterSignInPresenters();
// Tells them the application quits; a prompt still open returns cancelled.
void ShutdownSignInPresenters();

}  // namespace VMRAppCommon
