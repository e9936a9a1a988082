#include "cloud/YahooOAuthHandler.h"

#include "cloud/OAuthProviderHosts.h"
#include "cloud/OAuthRedirectQuery.h"
#include "core/text/HexAndUrl.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UrlEncode;

YahooOAuthHandler::YahooOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                                     std::string clientSecret, std::string redirectURI)
    : clientId_(std::move(clientId)), clientSecret_(std::move(clientSecret)), redirectURI_(std::move(redirectURI)),
      feedback_(std::move(feedback))
{
}

std::string YahooOAuthHandler::GetAuthorizationURL()
{
    return GetOAuthProviderHosts().yahooLogin + "/oauth2/request_auth?response_type=code&client_id=" +
           UrlEncode(clientId_) + "&redirect_uri=" + UrlEncode(redirectURI_);
}

std::string YahooOAuthHandler::GetRedirectURI()
{
    return redirectURI_;
}

bool YahooOAuthHandler::IsRedirectURI(const std::string& url)
{
    return IsRedirectTarget(url, redirectURI_);
}

bool YahooOAuthHandler::RequestToken(const std::string& url)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    RedirectParameters parameters;
    if (!SplitRedirectParameters(url, redirectURI_, parameters))
        return false;
    const std::string* token = FindRedirectParameter(parameters, "access_token");
    if (token == nullptr)
        return false;
    if (auto feedback = feedback_)
        feedback->OnTokenReceived(std::string(), *token, std::string());
    return true;
}

int YahooOAuthHandler::Refresh(const std::string&, std::string&, std::shared_ptr<DraveneCommon::ILogger>)
{
    return 2;
}

}  // namespace DraveneMIMEEngineCommon
