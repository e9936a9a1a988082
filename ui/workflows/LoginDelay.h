// The wait after wrong application passwords. It is kept in the application's plain preferences:
// protected values cannot be read while the application is locked, which is exactly when the wait
// matters, so kept there every launch would start again at no wait. Its integrity is not needed:
// it slows guessing at this program's window, not at the stored security record.
#pragma once

#include <cstdint>

namespace VMRAppCommon {

struct LoginDelayState {
    int delay = 0;          // seconds of the last wait; grows by 30 up to 900
    int wrongAttempts = 0;  // wrong passwords since the last accepted one
    int64_t waitUntil = 0;  // seconds since 1970 at which the last wait ends
};

inline constexpr int kLoginDelayStep = 30;
inline constexpr int kLoginDelayLimit = 900;
// Wrong passwords allowed before the first wait.
inline constexpr int kLoginFreeAttempts = 3;

// Unreadable or malformed parts count as 0.
LoginDelayState ReadLoginDelayState();
void StoreLoginDelayState(const LoginDelayState& state);
// After one more wrong password at `now`.
LoginDelayState AfterWrongPassword(LoginDelayState state, int64_t now);
// Seconds left of the wait at `now`: 0 once it is over.
int RemainingLoginWait(const LoginDelayState& state, int64_t now);
int64_t LoginClockNow();

}  // namespace VMRAppCommon
