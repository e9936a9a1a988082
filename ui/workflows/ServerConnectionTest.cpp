#include "ui/workflows/ServerConnectionTest.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "assets/ServerConfiguration.h"
#include "core/appinfo/IAppInfo.h"
#include "core/types/SourceTypePredicates.h"
#include "ews/BasicService.h"
#include "ews/Credentials.h"
#include "ews/Exceptions.h"
#include "sources/imap/IMAPAssetStore.h"

namespace VMRAppCommon {

namespace {

// A server that nobody answers for (refused, unresolved, timed out), whatever its kind.
constexpr char kUnreachable[] = "Unable to connect to server. Please check internet connectivity and retry.";
// The store's answer when no connection could be made.
constexpr int kIMAPUnreachable = 4;

std::string LowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool TestIMAP(const std::string& userName, const std::string& password,
              const std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>& configuration,
              std::string* errorText)
{
    auto store = std::make_shared<DraveneMIMEEngineCommon::IMAPAssetStore>(configuration, u"Test IMAP Store", u"", 19);
    std::string secret = password;
    const int result = store->Authenticate(userName, secret, nullptr, nullptr);
    if (result == 0)
        return true;
    if (errorText != nullptr)
        *errorText = result == kIMAPUnreachable ? kUnreachable
                                                : "Login Failed. Please check authentication details and retry.";
    return false;
}

struct CredentialsEntry {
    bool ntlm;
    std::string user;
    std::string domain;
    std::string accountForm;
};

bool TestEWS(std::string& userName, const std::string& password,
             const std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>& configuration, std::string* errorText)
{
    // Only the https form is tried: the host as the configuration names it may be plain http, where
    // NTLM and Basic would hand the password to anyone on the way.
    const std::string url = EWSEndpointURL(configuration->ServerHostName);
    const size_t at = userName.rfind('@');
    std::vector<CredentialsEntry> entries;
    if (at != std::string::npos) {
        const std::string user = userName.substr(0, at);
        const std::string domain = userName.substr(at + 1);
        entries.push_back({true, user, domain, user + "@" + domain});
    }
    entries.push_back({true, userName, "", userName + "@"});
    entries.push_back({false, userName, "", userName});

    std::string lastError;
    for (const CredentialsEntry& entry : entries) {
        try {
            std::unique_ptr<ews::internal::credentials> credentials;
            if (entry.ntlm)
                credentials = std::make_unique<ews::ntlm_credentials>(entry.user, password, entry.domain);
            else
                credentials = std::make_unique<ews::basic_credentials>(entry.user, password);
            ews::basic_service service(url, *credentials);
            service.get_folder(ews::distinguished_folder_id(ews::standard_folder::msg_folder_root),
                               ews::base_shape::all_properties);
            configuration->AuthenticationType =
                entry.ntlm ? DraveneMIMEEngineCommon::AuthenticationNTLM : DraveneMIMEEngineCommon::AuthenticationPassword;
            configuration->ServerHostName = url;
            if (entry.ntlm)
                userName = entry.accountForm;
            return true;
        } catch (const ews::internal::curl_error&) {
            lastError = kUnreachable;
        } catch (const ews::exchange_error& error) {
            std::string support;
            if (auto info = GetAppInfo())
                support = info->GetSupportEmail();
            lastError = std::string("Following error occurred at exchange server: ") + error.what() +
                        "\nPlease try again and if this problem persists then contact for support at " + support;
        } catch (const std::exception&) {
            lastError = "Login failed. Please check authentication details and retry.";
        }
    }
    if (errorText != nullptr)
        *errorText = lastError;
    return false;
}

}  // namespace

std::string EWSEndpointURL(const std::string& hostOrURL)
{
    // The scheme is checked whole: a host name that merely begins with "https" is a host.
    std::string url = hostOrURL;
    if (LowerCase(url).rfind("https://", 0) == 0)
        url = "https://" + url.substr(8);
    else if (LowerCase(url).rfind("http://", 0) == 0)
        url = "https://" + url.substr(7);
    else
        url = "https://" + url;
    if (!url.empty() && url.back() == '/')
        url.pop_back();
    if (LowerCase(url).find("ews/exchange.asmx") == std::string::npos)
        url += "/EWS/Exchange.asmx";
    return url;
}

bool TestServerConfiguration(std::string& userName, const std::string& password,
                             const std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>& configuration,
                             std::string* errorText)
{
    if (!configuration)
        return false;
    if (DraveneCommon::IsEWSSourceType(configuration->ServerType))
        return TestEWS(userName, password, configuration, errorText);
    return TestIMAP(userName, password, configuration, errorText);
}

}  // namespace VMRAppCommon
