#include "cloud/PCloudOAuthHandler.h"

#include <charconv>

#include "cloud/AccountLookup.h"
#include "cloud/OAuthProviderHosts.h"

namespace DraveneMIMEEngineCommon {

PCloudOAuthHandler::PCloudOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                                       std::string clientSecret, std::string redirectURI)
    : OAuthHandlerBase(std::move(feedback), std::move(clientId), std::move(clientSecret),
                       GetOAuthProviderHosts().pcloudWeb + "/oauth2/authorize?response_type=code",
                       std::move(redirectURI), APIHostOf(1) + "/oauth2_token", Proof::State)
{
    StartListening();
}

PCloudOAuthHandler::~PCloudOAuthHandler()
{
    StopListening();
}

std::string PCloudOAuthHandler::APIHostOf(int32_t locationId)
{
    const OAuthProviderHosts hosts = GetOAuthProviderHosts();
    return locationId == 2 ? hosts.pcloudEuropeAPI : hosts.pcloudAPI;
}

int32_t PCloudOAuthHandler::GetLocationId()
{
    std::lock_guard<std::recursive_mutex> hold(GetGate()->lock);
    return locationId_;
}

bool PCloudOAuthHandler::RequestToken(const std::string& url)
{
    std::shared_ptr<Gate> gate = GetGate();
    std::lock_guard<std::recursive_mutex> hold(gate->lock);
    if (gate->closing)
        return false;
    RedirectParameters parameters;
    if (!AcceptRedirect(url, parameters))
        return false;
    // The location decides the host before the code is exchanged there; an unknown or malformed
    // number keeps the default.
    if (const std::string* location = FindRedirectParameter(parameters, "locationid")) {
        int32_t value = 0;
        const auto [end, status] = std::from_chars(location->data(), location->data() + location->size(), value);
        if (status == std::errc() && end == location->data() + location->size() && (value == 1 || value == 2)) {
            locationId_ = value;
            tokenURL_ = APIHostOf(value) + "/oauth2_token";
        }
    }
    return HandleParameters(parameters, url, gate);
}

bool PCloudOAuthHandler::GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                                        std::string& error)
{
    return LookUpAccountWithBearer(APIHostOf(locationId_) + "/userinfo", response, "email", AbortFlag(), account,
                                   error);
}

}  // namespace DraveneMIMEEngineCommon
