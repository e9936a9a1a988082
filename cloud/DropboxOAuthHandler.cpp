#include "cloud/DropboxOAuthHandler.h"

#include "cloud/OAuthProviderHosts.h"

namespace DraveneMIMEEngineCommon {

DropboxOAuthHandler::DropboxOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback,
                                         std::string clientId, std::string clientSecret, std::string redirectURI)
    : OAuthHandlerBase(std::move(feedback), std::move(clientId), std::move(clientSecret),
                       GetOAuthProviderHosts().dropboxWeb +
                           "/oauth2/authorize?token_access_type=offline&response_type=code",
                       std::move(redirectURI), GetOAuthProviderHosts().dropboxAPI + "/oauth2/token",
                       Proof::StateAndPKCE)
{
    StartListening();
}

DropboxOAuthHandler::~DropboxOAuthHandler()
{
    StopListening();
}

bool DropboxOAuthHandler::GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                                         std::string&)
{
    account = response.get<std::string>("account_id", "");
    return !account.empty();
}

}  // namespace DraveneMIMEEngineCommon
