// Sign-in at the Microsoft identity platform (tenant "common"): the scope rides in the
// authorisation URL, PKCE is used, and the client secret is never sent.
#pragma once

#include "cloud/OAuthHandlerBase.h"

namespace DraveneMIMEEngineCommon {

class MicrosoftAzureOAuthHandler : public OAuthHandlerBase {
public:
    // "code=", "&client_id=", "&redirect_uri=", "&grant_type=authorization_code" and the verifier.
    std::string GetTokenRequestBody(const std::string& code) override;

protected:
    // The scope is percent-encoded already and appended as it is.
    MicrosoftAzureOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                               std::string clientSecret, std::string redirectURI, const std::string& scope);
};

// OneDrive: the scope "files.readwrite%20offline_access"; the account is the id of "/me/drive".
class OneDriveOAuthHandler final : public MicrosoftAzureOAuthHandler {
public:
    OneDriveOAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                         std::string clientSecret, std::string redirectURI);
    ~OneDriveOAuthHandler() override;

    bool GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                        std::string& error) override;
};

// Office 365 mail accounts (EWS or IMAP scope): the exchange also names the scope, and the
// account comes from the ID token's claims.
class Office365OAuthHandler final : public MicrosoftAzureOAuthHandler {
public:
    Office365OAuthHandler(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                          std::string clientSecret, std::string redirectURI, std::string scope);
    ~Office365OAuthHandler() override;

    std::string GetTokenRequestBody(const std::string& code) override;
    // "preferred_username", else "email" of the ID token's payload. The tenant id names a whole
    // organisation, never one account, and is not taken.
    bool GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                        std::string& error) override;

private:
    std::string scope_;
};

// The account claim of an ID token (header.payload.signature); false when there is none.
// `error` is set only when the payload is no JSON.
bool ReadIdTokenAccount(const std::string& idToken, std::string& account, std::string& error);

}  // namespace DraveneMIMEEngineCommon
