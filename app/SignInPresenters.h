// The sign-in presenters the start-up registers, one per secure-storage service: the password
// windows and the OAuth windows of the settings views.
#pragma once

namespace VMRAppCommon {

// Registers the six presenters, in their fixed order.
void RegisterSignInPresenters();
// Tells them the application quits: an open prompt closes and returns cancelled.
void ShutdownSignInPresenters();

}  // namespace VMRAppCommon
