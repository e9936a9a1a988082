#include "cloud/CredentialsRefresh.h"

namespace DraveneMIMEEngineCommon {

int RefreshCredentials(CloudDriveCredentials& credentials, IOAuthTokenRefresher& refresher,
                       const std::string& rejectedAccessToken, std::shared_ptr<DraveneCommon::ILogger> logger,
                       const StoreTokenPair& store)
{
    std::lock_guard<std::recursive_mutex> hold(credentials.lock);
    if (!credentials.accessToken.empty() && credentials.accessToken != rejectedAccessToken)
        return 0;
    std::string refreshToken = credentials.refreshToken;
    std::string accessToken = credentials.accessToken;
    const int result = refresher.RefreshToken(refreshToken, accessToken, std::move(logger));
    if (result != 0)
        return result;
    const bool changed = refreshToken != credentials.refreshToken || accessToken != credentials.accessToken;
    credentials.refreshToken = std::move(refreshToken);
    credentials.accessToken = std::move(accessToken);
    if (changed && store)
        store(credentials.refreshToken, credentials.accessToken);
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
