// Google Drive sign-in: the per-file Drive scope, PKCE, and the account from the Drive "about"
// resource.
#pragma once

#include "cloud/OAuthHandlerBase.h"

namespace DraveneMIMEEngineCommon {

class GoogleDriveOAuthHandler final : public OAuthHandlerBase {
public:
    GoogleDriveOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                            std::string clientSecret, std::string redirectURI);
    ~GoogleDriveOAuthHandler() override;

    // The account is "user.emailAddress" of an answer with status 200; an empty one fails.
    bool GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                        std::string& error) override;
};

}  // namespace DraveneMIMEEngineCommon
