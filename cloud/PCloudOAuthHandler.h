// pCloud sign-in: the redirect names the user's data location ("locationid"), whose API host
// runs the exchange and the account lookup. pCloud takes `state` but no PKCE.
#pragma once

#include <cstdint>

#include "cloud/OAuthHandlerBase.h"

namespace DraveneMIMEEngineCommon {

class PCloudOAuthHandler final : public OAuthHandlerBase {
public:
    PCloudOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                       std::string clientSecret, std::string redirectURI);
    ~PCloudOAuthHandler() override;

    bool RequestToken(const std::string& url) override;
    // "email" of the location's "/userinfo".
    bool GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                        std::string& error) override;

    // "us." (location 1) or "eu." before pCloud's token: the drive reads its region from it.
    std::string KeptAccessToken(const std::string& accessToken) override;

    int32_t GetLocationId();

    // The API base of a location: 1 the United States, 2 Europe, empty for any other.
    static std::string APIHostOf(int32_t locationId);

private:
    int32_t locationId_ = 1;
};

}  // namespace DraveneMIMEEngineCommon
