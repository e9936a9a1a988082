#include "cloud/OAuthProviderHosts.h"

#include <mutex>

namespace DraveneMIMEEngineCommon {

namespace {

std::mutex& ProviderHostsLock()
{
    static std::mutex lock;
    return lock;
}

OAuthProviderHosts& ProviderHosts()
{
    static OAuthProviderHosts hosts;
    return hosts;
}

constexpr const char* kOutlookHost = "outlook.office365.com";

}  // namespace

const char* const kOneDriveScope = "files.readwrite%20offline_access";

OAuthProviderHosts GetOAuthProviderHosts()
{
    std::lock_guard<std::mutex> hold(ProviderHostsLock());
    return ProviderHosts();
}

void SetOAuthProviderHosts(const OAuthProviderHosts& hosts)
{
    std::lock_guard<std::mutex> hold(ProviderHostsLock());
    ProviderHosts() = hosts;
}

std::string MicrosoftGraphBaseURL()
{
    return GetOAuthProviderHosts().microsoftGraph + "/v1.0";
}

std::string Office365Scope(bool imap)
{
    return std::string("https:%2f%2f") + kOutlookHost + (imap ? "%2fIMAP" : "%2fEWS") +
           ".AccessAsUser.All%20openid%20email%20offline_access";
}

}  // namespace DraveneMIMEEngineCommon
