// Exchanges a refresh token for a new access token at a provider's token endpoint (RFC 6749
// section 6). A provider that rotates refresh tokens sends a new one along: it is handed out, so
// the owner can store the pair before the old one stops working.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "assets/OAuthTokenRefresher.h"

namespace DraveneMIMEEngineCommon {

class OAuthTokenRefresherBase : public IOAuthTokenRefresher {
public:
    OAuthTokenRefresherBase(std::string clientId, std::string clientSecret, std::string tokenURL);

    // Serialised per refresher. An empty refresh token sends nothing: 0 when an access token is
    // there, else 2.
    int RefreshToken(std::string& refreshToken, std::string& accessToken,
                     std::shared_ptr<DraveneCommon::ILogger> logger) override;
    // "refresh_token=", "&client_id=", "&client_secret=" (all encoded), "&grant_type=refresh_token".
    virtual std::string GetRefreshRequestBody(const std::string& refreshToken);

protected:
    std::recursive_mutex lock_;
    std::string clientId_;
    std::string clientSecret_;
    std::string tokenURL_;
};

// The Microsoft identity platform: no client secret; the scope, when there is one, as given.
class MicrosoftAzureAuthTokenRefresher : public OAuthTokenRefresherBase {
public:
    MicrosoftAzureAuthTokenRefresher(std::string clientId, std::string clientSecret, std::string scope);
    std::string GetRefreshRequestBody(const std::string& refreshToken) override;

private:
    std::string scope_;
};

class OneDriveOAuthTokenRefresher final : public MicrosoftAzureAuthTokenRefresher {
public:
    OneDriveOAuthTokenRefresher(std::string clientId, std::string clientSecret);
};

class GoogleDriveOAuthTokenRefresher final : public OAuthTokenRefresherBase {
public:
    GoogleDriveOAuthTokenRefresher(std::string clientId, std::string clientSecret);
};

class DropboxOAuthTokenRefresher final : public OAuthTokenRefresherBase {
public:
    DropboxOAuthTokenRefresher(std::string clientId, std::string clientSecret);
};

// Asks the token-information endpoint first and refreshes only when it says the access token is
// no longer valid (400).
class GMailOAuthTokenRefresher final : public OAuthTokenRefresherBase {
public:
    GMailOAuthTokenRefresher(std::string clientId, std::string clientSecret);
    int RefreshToken(std::string& refreshToken, std::string& accessToken,
                     std::shared_ptr<DraveneCommon::ILogger> logger) override;
};

}  // namespace DraveneMIMEEngineCommon
