#include "cloud/GMailOAuthHandler.h"

#include "cloud/CloudJSON.h"
#include "cloud/OAuthHttp.h"
#include "cloud/OAuthProviderHosts.h"
#include "core/text/HexAndUrl.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr const char* kMailScope = "https://mail.google.com/";
constexpr const char* kUserInfoEmailScope = "https://www.googleapis.com/auth/userinfo.email";

}  // namespace

GMailOAuthHandler::GMailOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                                     std::string clientSecret, std::string redirectURI)
    : OAuthHandlerBase(std::move(feedback), std::move(clientId), std::move(clientSecret),
                       GetOAuthProviderHosts().googleAccounts + "/o/oauth2/v2/auth?scope=" + kMailScope + "%20" +
                           kUserInfoEmailScope + "&response_type=code",
                       std::move(redirectURI), GetOAuthProviderHosts().googleAPI + "/oauth2/v4/token",
                       Proof::StateAndPKCE)
{
    StartListening();
}

GMailOAuthHandler::~GMailOAuthHandler()
{
    StopListening();
}

bool GMailOAuthHandler::GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                                       std::string& error)
{
    error.clear();
    const auto idToken = response.find("id_token");
    if (idToken == response.not_found())
        return false;
    const OAuthHttpResult answer =
        PostOAuthForm(GetOAuthProviderHosts().googleAPI + "/oauth2/v1/tokeninfo",
                      "id_token=" + DraveneStringUtilities::UrlEncode(idToken->second.data()), AbortFlag());
    if (answer.result != CURLE_OK)
        return false;
    boost::property_tree::ptree info;
    if (!TryParseCloudJSON(answer.body, info)) {
        error = "TokenInfo response not understood. Response Code [" + std::to_string(answer.status) + "]";
        return false;
    }
    if (info.find("error") != info.not_found()) {
        error = info.get<std::string>("error", "") + " - " + info.get<std::string>("error_description", "");
        return false;
    }
    const auto email = info.find("email");
    if (email == info.not_found()) {
        error = "Missing email in tokeninfo";
        return false;
    }
    account = email->second.data();
    return true;
}

}  // namespace DraveneMIMEEngineCommon
