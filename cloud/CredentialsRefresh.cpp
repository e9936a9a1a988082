#include "cloud/CredentialsRefresh.h"

namespace DraveneMIMEEngineCommon {

int RefreshCredentials(CloudDriveCredentials& credentials, IOAuthTokenRefresher& refresher,
                       const std::string& rejectedAccessToken, std::shared_ptr<DraveneCommon::ILogger> logger,
                       const StoreTokenPair& store)
{
    std::lock_guard<std::recursive_mutex> hold(credentials.lock);
    const std::string currentAccess = credentials.GetAccessToken();
    const std::string currentRefresh = credentials.GetRefreshToken();
    if (!currentAccess.empty() && currentAccess != rejectedAccessToken)
        return 0;
    std::string refreshToken = currentRefresh;
    std::string accessToken = currentAccess;
    const int result = refresher.RefreshToken(refreshToken, accessToken, std::move(logger));
    if (result != 0)
        return result;
    const bool changed = refreshToken != currentRefresh || accessToken != currentAccess;
    credentials.SetTokens(accessToken, refreshToken);
    if (changed && store)
        store(refreshToken, accessToken);
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
