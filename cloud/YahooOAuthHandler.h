// Yahoo sign-in for IMAP accounts. It has no listener and no code exchange: it takes the access
// token out of the URL that ends the sign-in, which its caller hands it. With the response type
// "code" and the redirect "oob" no such URL reaches it, so a Yahoo sign-in cannot complete (see
// the README).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "cloud/IOAuthHandler.h"
#include "cloud/IOAuthResponseFeedbackHandler.h"

namespace DraveneCommon {
class ILogger;
}

namespace DraveneMIMEEngineCommon {

class YahooOAuthHandler final : public IOAuthHandler {
public:
    YahooOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                      std::string clientSecret, std::string redirectURI);

    std::string GetAuthorizationURL() override;
    std::string GetRedirectURI() override;
    bool IsRedirectURI(const std::string& url) override;
    // The first "access_token" parameter: OnTokenReceived with no account and no refresh token.
    bool RequestToken(const std::string& url) override;
    // Yahoo tokens are not refreshed: always 2.
    int Refresh(const std::string& refreshToken, std::string& accessToken,
                std::shared_ptr<DraveneCommon::ILogger> logger);

private:
    std::string clientId_;
    std::string clientSecret_;
    std::string redirectURI_;
    std::recursive_mutex lock_;
    std::shared_ptr<IOAuthResponseFeedbackHandler> feedback_;
};

}  // namespace DraveneMIMEEngineCommon
