// Gmail sign-in for IMAP accounts: full mail access and the e-mail scope, PKCE, and the account
// from Google's token-information endpoint.
#pragma once

#include "cloud/OAuthHandlerBase.h"

namespace DraveneMIMEEngineCommon {

class GMailOAuthHandler final : public OAuthHandlerBase {
public:
    GMailOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                      std::string clientSecret, std::string redirectURI);
    ~GMailOAuthHandler() override;

    // Sends the "id_token" (encoded) to the token-information endpoint and takes its "email".
    bool GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                        std::string& error) override;
};

}  // namespace DraveneMIMEEngineCommon
