// The hosts of the providers' OAuth and API endpoints: configuration values, each a scheme and a
// host ("https://accounts.google.com") without a trailing '/'. The handlers and refreshers read
// them when they are made. Scope identifiers are names, not addresses, and do not follow them.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

struct OAuthProviderHosts {
    std::string googleAccounts = "https://accounts.google.com";
    std::string googleAPI = "https://www.googleapis.com";
    std::string dropboxWeb = "https://www.dropbox.com";
    std::string dropboxAPI = "https://api.dropboxapi.com";
    // File contents of Dropbox (uploads and downloads).
    std::string dropboxContent = "https://content.dropboxapi.com";
    std::string pcloudWeb = "https://my.pcloud.com";
    // Location 1 (United States) and 2 (Europe) of pCloud's API.
    std::string pcloudAPI = "https://api.pcloud.com";
    std::string pcloudEuropeAPI = "https://eapi.pcloud.com";
    std::string microsoftLogin = "https://login.microsoftonline.com";
    std::string microsoftGraph = "https://graph.microsoft.com";
    std::string yahooLogin = "https://api.login.yahoo.com";
};

OAuthProviderHosts GetOAuthProviderHosts();
void SetOAuthProviderHosts(const OAuthProviderHosts& hosts);

// The Microsoft Graph API base: the Graph host followed by "/v1.0".
std::string MicrosoftGraphBaseURL();

// The scopes (already percent-encoded, as they are appended).
extern const char* const kOneDriveScope;
// "https:%2f%2f<Outlook host>%2fEWS.AccessAsUser.All%20openid%20email%20offline_access", or the
// IMAP form.
std::string Office365Scope(bool imap);

}  // namespace DraveneMIMEEngineCommon
