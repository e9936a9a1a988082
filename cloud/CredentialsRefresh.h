// Renewal of a signed-in account's token pair by its owner (a drive or a server store).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "assets/OAuthTokenRefresher.h"
#include "streams/fs/CloudDrive.h"

namespace DraveneCommon {
class ILogger;
}

namespace DraveneMIMEEngineCommon {

// Stores the new pair (one keychain write of both tokens); called under the credentials' lock.
using StoreTokenPair = std::function<void(const std::string& refreshToken, const std::string& accessToken)>;

// Renews the access token that the caller saw rejected (`rejectedAccessToken`). Under the
// credentials' lock: when another thread has replaced that token meanwhile, its new one is used
// and no request is sent; otherwise the refresher runs once and, on success, both tokens are
// replaced together and stored with one `store` call. Returns the refresher's result (0 also for
// a token renewed by another thread); the credentials are left as they were on failure.
int RefreshCredentials(CloudDriveCredentials& credentials, IOAuthTokenRefresher& refresher,
                       const std::string& rejectedAccessToken, std::shared_ptr<DraveneCommon::ILogger> logger,
                       const StoreTokenPair& store);

}  // namespace DraveneMIMEEngineCommon
