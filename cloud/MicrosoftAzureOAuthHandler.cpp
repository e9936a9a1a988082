#include "cloud/MicrosoftAzureOAuthHandler.h"

#include "cloud/AccountLookup.h"
#include "cloud/CloudJSON.h"
#include "cloud/OAuthProviderHosts.h"
#include "cloud/OAuthSecrets.h"
#include "core/text/HexAndUrl.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UrlEncode;

MicrosoftAzureOAuthHandler::MicrosoftAzureOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback,
                                                       std::string clientId, std::string clientSecret,
                                                       std::string redirectURI, const std::string& scope)
    : OAuthHandlerBase(std::move(feedback), std::move(clientId), std::move(clientSecret),
                       GetOAuthProviderHosts().microsoftLogin +
                           "/common/oauth2/v2.0/authorize?response_type=code&scope=" + scope,
                       std::move(redirectURI), GetOAuthProviderHosts().microsoftLogin + "/common/oauth2/v2.0/token",
                       Proof::StateAndPKCE)
{
}

std::string MicrosoftAzureOAuthHandler::GetTokenRequestBody(const std::string& code)
{
    // The base body without its secret: the identity platform's public clients have none.
    std::string body = OAuthHandlerBase::GetTokenRequestBody(code);
    const std::string secretPair = "&client_secret=" + UrlEncode(clientSecret_);
    const size_t at = body.find(secretPair);
    if (at != std::string::npos)
        body.erase(at, secretPair.size());
    return body;
}

OneDriveOAuthHandler::OneDriveOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback,
                                           std::string clientId, std::string clientSecret, std::string redirectURI)
    : MicrosoftAzureOAuthHandler(std::move(feedback), std::move(clientId), std::move(clientSecret),
                                 std::move(redirectURI), kOneDriveScope)
{
    StartListening();
}

OneDriveOAuthHandler::~OneDriveOAuthHandler()
{
    StopListening();
}

bool OneDriveOAuthHandler::GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                                          std::string& error)
{
    return LookUpAccountWithBearer(MicrosoftGraphBaseURL() + "/me/drive", response, "id", AbortFlag(), account,
                                   error);
}

Office365OAuthHandler::Office365OAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback,
                                             std::string clientId, std::string clientSecret,
                                             std::string redirectURI, std::string scope)
    : MicrosoftAzureOAuthHandler(std::move(feedback), std::move(clientId), std::move(clientSecret),
                                 std::move(redirectURI), scope),
      scope_(std::move(scope))
{
    StartListening();
}

Office365OAuthHandler::~Office365OAuthHandler()
{
    StopListening();
}

std::string Office365OAuthHandler::GetTokenRequestBody(const std::string& code)
{
    return MicrosoftAzureOAuthHandler::GetTokenRequestBody(code) + "&scope=" + scope_;
}

bool Office365OAuthHandler::GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                                           std::string& error)
{
    return ReadIdTokenAccount(response.get<std::string>("id_token", ""), account, error);
}

bool ReadIdTokenAccount(const std::string& idToken, std::string& account, std::string& error)
{
    const size_t firstDot = idToken.find('.');
    if (firstDot == std::string::npos)
        return false;
    size_t payloadEnd = idToken.find('.', firstDot + 1);
    if (payloadEnd == std::string::npos)
        payloadEnd = idToken.size();
    const std::string payload = Base64URLDecode(idToken.substr(firstDot + 1, payloadEnd - firstDot - 1));
    if (payload.empty())
        return false;
    boost::property_tree::ptree claims;
    if (!TryParseCloudJSON(payload, claims)) {
        error = "Token parse error : Unable to get email from the token response";
        return false;
    }
    for (const char* claim : {"preferred_username", "email"}) {
        const auto found = claims.find(claim);
        if (found != claims.not_found() && !found->second.data().empty()) {
            account = found->second.data();
            return true;
        }
    }
    return false;
}

}  // namespace DraveneMIMEEngineCommon
