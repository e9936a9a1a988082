#include "cloud/GoogleDriveOAuthHandler.h"

#include "cloud/AccountLookup.h"
#include "cloud/OAuthProviderHosts.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Scope names are Google's identifiers, whatever host the endpoints are configured on.
constexpr const char* kDriveFileScope = "https://www.googleapis.com/auth/drive.file";

}  // namespace

GoogleDriveOAuthHandler::GoogleDriveOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback,
                                                 std::string clientId, std::string clientSecret,
                                                 std::string redirectURI)
    : OAuthHandlerBase(std::move(feedback), std::move(clientId), std::move(clientSecret),
                       GetOAuthProviderHosts().googleAccounts +
                           "/o/oauth2/auth?access_type=offline&approval_prompt=force&response_type=code&scope=" +
                           kDriveFileScope,
                       std::move(redirectURI), GetOAuthProviderHosts().googleAPI + "/oauth2/v4/token",
                       Proof::StateAndPKCE)
{
    StartListening();
}

GoogleDriveOAuthHandler::~GoogleDriveOAuthHandler()
{
    StopListening();
}

bool GoogleDriveOAuthHandler::GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                                             std::string& error)
{
    return LookUpAccountWithBearer(GetOAuthProviderHosts().googleAPI + "/drive/v3/about?fields=user", response,
                                   "user.emailAddress", AbortFlag(), account, error);
}

}  // namespace DraveneMIMEEngineCommon
