#include "ui/workflows/LoginDelay.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string>

#include "core/sqlite/AppPreferences.h"

namespace VMRAppCommon {

namespace {

constexpr char kDelayKey[] = "sln.ixkqtl.xC2icQ2wWLqraVRhgV09";
const std::string kAttemptsKey = std::string(kDelayKey) + ".attempts";
const std::string kUntilKey = std::string(kDelayKey) + ".until";

// A decimal integer with an optional sign, else 0.
int64_t ReadNumber(DraveneCommon::AppPreferences& preferences, const std::string& key)
{
    std::string text;
    if (preferences.GetString(key, text) != 0)
        return 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last ? value : 0;
}

}  // namespace

LoginDelayState ReadLoginDelayState()
{
    LoginDelayState state;
    auto* preferences = DraveneCommon::GetAppPreferences();
    if (!preferences)
        return state;
    state.delay = static_cast<int>(std::clamp<int64_t>(ReadNumber(*preferences, kDelayKey), 0, kLoginDelayLimit));
    state.wrongAttempts = static_cast<int>(std::clamp<int64_t>(ReadNumber(*preferences, kAttemptsKey), 0, 1 << 20));
    state.waitUntil = std::max<int64_t>(ReadNumber(*preferences, kUntilKey), 0);
    return state;
}

void StoreLoginDelayState(const LoginDelayState& state)
{
    auto* preferences = DraveneCommon::GetAppPreferences();
    if (!preferences)
        return;
    preferences->SetString(kDelayKey, std::to_string(state.delay));
    preferences->SetString(kAttemptsKey, std::to_string(state.wrongAttempts));
    preferences->SetString(kUntilKey, std::to_string(state.waitUntil));
}

LoginDelayState AfterWrongPassword(LoginDelayState state, int64_t now)
{
    ++state.wrongAttempts;
    if (state.wrongAttempts > kLoginFreeAttempts || state.delay > 0) {
        if (state.delay < kLoginDelayLimit)
            state.delay = std::min(state.delay + kLoginDelayStep, kLoginDelayLimit);
        state.waitUntil = now + state.delay;
    }
    return state;
}

int RemainingLoginWait(const LoginDelayState& state, int64_t now)
{
    if (state.waitUntil <= now)
        return 0;
    // A clock set back must not make the wait longer than the wait itself.
    return static_cast<int>(std::min<int64_t>(state.waitUntil - now, state.delay));
}

int64_t LoginClockNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace VMRAppCommon
