#include "cloud/PCloudOAuthHandler.h"

#include <charconv>

#include "cloud/AccountLookup.h"
#include "cloud/OAuthProviderHosts.h"
#include "cloud/pcloud/PCloudDrive.h"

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
    return PCloudDrive::PCloudAPIHost(locationId);
}

std::string PCloudOAuthHandler::KeptAccessToken(const std::string& accessToken)
{
    std::lock_guard<std::recursive_mutex> hold(GetGate()->lock);
    return (locationId_ == 1 ? "us." : "eu.") + accessToken;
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
    // The location decides the host before the code is exchanged there. A location without an
    // API host leaves the exchange no address, and it fails as unreachable.
    if (const std::string* location = FindRedirectParameter(parameters, "locationid")) {
        int32_t value = 0;
        const char* begin = location->data();
        const char* end = begin + location->size();
        if (begin != end && *begin == '+')
            ++begin;
        const auto [stop, status] = std::from_chars(begin, end, value);
        if (begin == end || status != std::errc() || stop != end) {
            if (auto feedback = GetFeedback())
                feedback->OnAuthError(u"Token parse error : Location id not understood.");
            return false;
        }
        locationId_ = value;
        tokenURL_ = APIHostOf(value) + "/oauth2_token";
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
