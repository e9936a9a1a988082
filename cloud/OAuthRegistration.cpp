#include "cloud/OAuthRegistration.h"

#include <memory>

#include "assets/factories/StoreCreatorRegistry.h"
#include "cloud/OAuthTokenRefresherBase.h"

namespace DraveneMIMEEngineCommon {

void RegisterCloudOAuthRefreshers()
{
    RegisterOAuthRefresherCreators(
        [](const std::string& clientId, const std::string& clientSecret) -> std::shared_ptr<IOAuthTokenRefresher> {
            return std::make_shared<GMailOAuthTokenRefresher>(clientId, clientSecret);
        },
        [](const std::string& clientId, const std::string& clientSecret,
           const std::string& scope) -> std::shared_ptr<IOAuthTokenRefresher> {
            return std::make_shared<MicrosoftAzureAuthTokenRefresher>(clientId, clientSecret, scope);
        });
}

}  // namespace DraveneMIMEEngineCommon
