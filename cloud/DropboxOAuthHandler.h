// Dropbox sign-in: offline access, PKCE, and the account id of the token response.
#pragma once

#include "cloud/OAuthHandlerBase.h"

namespace DraveneMIMEEngineCommon {

class DropboxOAuthHandler final : public OAuthHandlerBase {
public:
    DropboxOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                        std::string clientSecret, std::string redirectURI);
    ~DropboxOAuthHandler() override;

    // The response's "account_id"; true when it is not empty.
    bool GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                        std::string& error) override;
};

}  // namespace DraveneMIMEEngineCommon
