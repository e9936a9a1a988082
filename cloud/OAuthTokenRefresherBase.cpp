#include "cloud/OAuthTokenRefresherBase.h"

#include <boost/property_tree/ptree.hpp>

#include "cloud/CloudJSON.h"
#include "cloud/OAuthHttp.h"
#include "cloud/OAuthProviderHosts.h"
#include "core/log/Logger.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UrlEncode;

namespace {

void LogRefreshLine(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::string& text)
{
    if (logger)
        logger->Log(DraveneStringUtilities::UTF8ToWide(text), true, true);
}

bool IsUnreachable(CURLcode result)
{
    return result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT || result == CURLE_RECV_ERROR;
}

std::string GoogleTokenURL()
{
    return GetOAuthProviderHosts().googleAPI + "/oauth2/v4/token";
}

}  // namespace

OAuthTokenRefresherBase::OAuthTokenRefresherBase(std::string clientId, std::string clientSecret,
                                                 std::string tokenURL)
    : clientId_(std::move(clientId)), clientSecret_(std::move(clientSecret)), tokenURL_(std::move(tokenURL))
{
}

std::string OAuthTokenRefresherBase::GetRefreshRequestBody(const std::string& refreshToken)
{
    return "refresh_token=" + UrlEncode(refreshToken) + "&client_id=" + UrlEncode(clientId_) + "&client_secret=" +
           UrlEncode(clientSecret_) + "&grant_type=refresh_token";
}

int OAuthTokenRefresherBase::RefreshToken(std::string& refreshToken, std::string& accessToken,
                                          std::shared_ptr<DraveneCommon::ILogger> logger)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (refreshToken.empty())
        return accessToken.empty() ? 2 : 0;
    const OAuthHttpResult answer = PostOAuthForm(tokenURL_, GetRefreshRequestBody(refreshToken));
    if (IsUnreachable(answer.result))
        return 4;
    if (answer.result != CURLE_OK) {
        LogRefreshLine(logger, "Failed to obtain token info. HTTP call failed");
        return 2;
    }
    boost::property_tree::ptree response;
    if (!TryParseCloudJSON(answer.body, response)) {
        LogRefreshLine(logger, "Failed to obtain token info. Following error:");
        LogRefreshLine(logger, "Token parse error : Response not understood. Response Code [" +
                                   std::to_string(answer.status) + "]");
        return 2;
    }
    if (response.find("error") != response.not_found()) {
        LogRefreshLine(logger, "Failed to obtain token info. Following error:");
        LogRefreshLine(logger, answer.body);
        return 2;
    }
    const std::string newAccessToken = response.get<std::string>("access_token", "");
    if (newAccessToken.empty()) {
        LogRefreshLine(logger, "Failed to obtain token info.");
        return 2;
    }
    accessToken = newAccessToken;
    const std::string rotated = response.get<std::string>("refresh_token", "");
    if (!rotated.empty())
        refreshToken = rotated;
    return 0;
}

MicrosoftAzureAuthTokenRefresher::MicrosoftAzureAuthTokenRefresher(std::string clientId, std::string clientSecret,
                                                                   std::string scope)
    : OAuthTokenRefresherBase(std::move(clientId), std::move(clientSecret),
                              GetOAuthProviderHosts().microsoftLogin + "/common/oauth2/v2.0/token"),
      scope_(std::move(scope))
{
}

std::string MicrosoftAzureAuthTokenRefresher::GetRefreshRequestBody(const std::string& refreshToken)
{
    std::string body =
        "refresh_token=" + UrlEncode(refreshToken) + "&client_id=" + UrlEncode(clientId_) + "&grant_type=refresh_token";
    if (!scope_.empty())
        body += "&scope=" + scope_;
    return body;
}

OneDriveOAuthTokenRefresher::OneDriveOAuthTokenRefresher(std::string clientId, std::string clientSecret)
    : MicrosoftAzureAuthTokenRefresher(std::move(clientId), std::move(clientSecret), kOneDriveScope)
{
}

GoogleDriveOAuthTokenRefresher::GoogleDriveOAuthTokenRefresher(std::string clientId, std::string clientSecret)
    : OAuthTokenRefresherBase(std::move(clientId), std::move(clientSecret), GoogleTokenURL())
{
}

DropboxOAuthTokenRefresher::DropboxOAuthTokenRefresher(std::string clientId, std::string clientSecret)
    : OAuthTokenRefresherBase(std::move(clientId), std::move(clientSecret),
                              GetOAuthProviderHosts().dropboxAPI + "/oauth2/token")
{
}

GMailOAuthTokenRefresher::GMailOAuthTokenRefresher(std::string clientId, std::string clientSecret)
    : OAuthTokenRefresherBase(std::move(clientId), std::move(clientSecret), GoogleTokenURL())
{
}

int GMailOAuthTokenRefresher::RefreshToken(std::string& refreshToken, std::string& accessToken,
                                           std::shared_ptr<DraveneCommon::ILogger> logger)
{
    const OAuthHttpResult answer = PostOAuthForm(GetOAuthProviderHosts().googleAPI + "/oauth2/v1/tokeninfo",
                                                 "access_token=" + UrlEncode(accessToken));
    if (answer.result != CURLE_OK)
        return IsUnreachable(answer.result) ? 4 : 2;
    if (answer.status == 200)
        return 0;
    if (answer.status != 400)
        return 2;
    accessToken.clear();
    return OAuthTokenRefresherBase::RefreshToken(refreshToken, accessToken, logger);
}

}  // namespace DraveneMIMEEngineCommon
