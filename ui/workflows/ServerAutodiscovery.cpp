#include "ui/workflows/ServerAutodiscovery.h"

#include <curl/curl.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "assets/ServerConfiguration.h"
#include "core/log/GlobalLog.h"
#include "core/types/SourceTypePredicates.h"
#include "ews/Exceptions.h"
#include "ews/HttpRequest.h"

namespace VMRAppCommon {

namespace {

// A longer chain of redirects is a loop or a trap, never an account's configuration.
constexpr int kMaxHops = 10;

std::mutex& EndpointsLock()
{
    static std::mutex lock;
    return lock;
}

AutodiscoveryEndpoints& Endpoints()
{
    static AutodiscoveryEndpoints endpoints;
    return endpoints;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    return Lower(a) == Lower(b);
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string RequestBody(const std::string& address)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Autodiscover xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/outlook/requestschema/2006\">\n"
           "  <Request>\n"
           "    <EMailAddress>" +
           XmlEscaped(address) +
           "</EMailAddress>\n"
           "    <AcceptableResponseSchema>"
           "http://schemas.microsoft.com/exchange/autodiscover/outlook/responseschema/2006a"
           "</AcceptableResponseSchema>\n"
           "  </Request>\n"
           "</Autodiscover>\n";
}

// The host of a URL, without port: what the redirect question names.
std::string UrlHost(const std::string& url)
{
    std::string authority = UrlAuthority(url);
    if (!authority.empty() && authority.front() == '[')
        return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.rfind(':'));
}

// The port text of a Protocol element: a number from 1 to 65535, else 0.
int ReadPort(const std::string& text)
{
    int port = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, port, 10);
    if (error != std::errc() || stop != end || port < 1 || port > 65535)
        return 0;
    return port;
}

}  // namespace

AutodiscoveryEndpoints GetAutodiscoveryEndpoints()
{
    std::lock_guard<std::mutex> hold(EndpointsLock());
    return Endpoints();
}

void SetAutodiscoveryEndpoints(AutodiscoveryEndpoints endpoints)
{
    std::lock_guard<std::mutex> hold(EndpointsLock());
    Endpoints() = std::move(endpoints);
}

std::string UrlAuthority(const std::string& url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return {};
    const std::string scheme = Lower(url.substr(0, schemeEnd));
    const size_t start = schemeEnd + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    std::string authority = Lower(url.substr(start, end - start));
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    if (!hasPort)
        authority += scheme == "https" ? ":443" : ":80";
    return authority;
}

bool IsAutodiscoverResponse(const std::string& text)
{
    if (text.empty())
        return false;
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
        return false;
    return document.child("Autodiscover").child("Response");
}

bool ApplyAutodiscoverResponse(const std::string& text, DraveneMIMEEngineCommon::ServerConfiguration& configuration,
                               const std::function<bool(const DraveneMIMEEngineCommon::ServerConfiguration&)>&
                                   testExpress)
{
    pugi::xml_document document;
    if (text.empty() || !document.load_buffer(text.data(), text.size()))
        return false;
    const pugi::xml_node response = document.child("Autodiscover").child("Response");
    if (!response)
        return false;
    const bool ews = DraveneCommon::IsEWSSourceType(configuration.ServerType);
    const bool imap = DraveneCommon::IsIMAPSourceType(configuration.ServerType);
    bool taken = false;
    bool expressAccepted = false;
    for (pugi::xml_node account : response.children("Account")) {
        for (pugi::xml_node protocol : account.children("Protocol")) {
            const pugi::xml_node type = protocol.child("Type");
            if (!type)
                continue;
            const std::string kind = Lower(type.text().as_string());
            const bool express = kind == "expr";
            const bool wanted = ews ? (express || (kind == "exch" && !expressAccepted)) : (imap && kind == "imap");
            if (!wanted)
                continue;
            taken = true;
            DraveneMIMEEngineCommon::ServerConfiguration candidate = configuration;
            for (const char* name : {"ASUrl", "EwsUrl", "Server"}) {
                if (const pugi::xml_node host = protocol.child(name)) {
                    candidate.ServerHostName = host.text().as_string();
                    break;
                }
            }
            if (const pugi::xml_node ssl = protocol.child("SSL"))
                candidate.SSLTSLType = EqualsIgnoringCase(ssl.text().as_string(), "on") ? 1 : 0;
            const int defaultPort = ews ? (candidate.SSLTSLType == 1 ? 443 : 80) : 993;
            candidate.Port = defaultPort;
            if (const pugi::xml_node port = protocol.child("Port")) {
                candidate.Port = ReadPort(port.text().as_string());
                if (candidate.Port == 0) {
                    DV_LOG(DraveneCommon::LogError,
                           "%s ERROR: The autodiscover answer names no usable port, the default %d is used\n",
                           defaultPort);
                    candidate.Port = defaultPort;
                }
            }
            const pugi::xml_node spa = protocol.child("SPA");
            candidate.AuthenticationType =
                spa && EqualsIgnoringCase(spa.text().as_string(), "on") ? DraveneMIMEEngineCommon::AuthenticationNTLM
                                                                        : DraveneMIMEEngineCommon::AuthenticationPassword;
            if (ews && express && !EqualsIgnoringCase(candidate.ServerHostName, configuration.ServerHostName)) {
                if (!testExpress || !testExpress(candidate))
                    continue;
            }
            if (express)
                expressAccepted = true;
            configuration.ServerHostName = candidate.ServerHostName;
            configuration.SSLTSLType = candidate.SSLTSLType;
            configuration.Port = candidate.Port;
            configuration.AuthenticationType = candidate.AuthenticationType;
        }
    }
    return taken;
}

ServerAutodiscovery::ServerAutodiscovery(RedirectQuestion askRedirect)
    : askRedirect_(std::move(askRedirect)), endpoints_(GetAutodiscoveryEndpoints())
{
}

std::string ServerAutodiscovery::GetAutodiscoveryXML(const std::string& address, const std::string& password)
{
    const size_t at = address.rfind('@');
    const std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
    const size_t dot = domain.find('.');
    // A host name alone would send the address (and after a challenge the password) to whatever
    // the local network calls that name.
    if (dot == std::string::npos || dot == 0 || dot + 1 == domain.size() ||
        domain.find_first_of("/?#@:[] \t\r\n") != std::string::npos) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s No autodiscovery for an address without a mail domain\n");
        return {};
    }
    const std::string path = "/autodiscover/autodiscover.xml";
    for (const std::string& url : {"https://" + domain + path, "https://autodiscover." + domain + path}) {
        std::string answer = TryCandidate(url, address, password);
        if (!answer.empty())
            return answer;
    }

    const std::string probeHost = "autodiscover." + domain;
    const Reply probe = Probe("http://" + probeHost + path);
    if (probe.transferred && StartsWithIgnoringCase(probe.redirect, "https://")) {
        const bool online = EqualsIgnoringCase(probe.redirect, endpoints_.exchangeOnlineAutodiscover);
        if (online || (askRedirect_ && askRedirect_(UrlHost(probe.redirect), probeHost))) {
            std::string answer = TryCandidate(probe.redirect, address, password);
            if (!answer.empty() || online)
                return answer;
        }
    }
    if (!password.empty())
        return TryCandidate(endpoints_.exchangeOnlineAutodiscover, address, password);
    return {};
}

bool ServerAutodiscovery::MayFollow(const std::string& from, const std::string& to)
{
    if (UrlAuthority(from) == UrlAuthority(to) || EqualsIgnoringCase(to, endpoints_.exchangeOnlineAutodiscover))
        return true;
    return askRedirect_ && askRedirect_(UrlHost(to), UrlHost(from));
}

std::string ServerAutodiscovery::TryCandidate(const std::string& first, const std::string& address,
                                              const std::string& password)
{
    std::string url = first;
    for (int hop = 0;; ++hop) {
        if (hop >= kMaxHops) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: Autodiscovery stopped after %d redirects\n", kMaxHops);
            return {};
        }
        if (!tried_.insert(Lower(url)).second)
            return {};
        Reply reply = Post(url, address, password, false);
        if (!reply.transferred)
            return {};
        if (reply.status >= 400 && reply.status <= 499) {
            // Credentials answer a challenge only: a server that asks for none gets none.
            const bool mayAnswer = reply.status == 401 && !password.empty() && !passwordRefused_ &&
                                   StartsWithIgnoringCase(url, "https://");
            if (mayAnswer) {
                reply = Post(url, address, password, true);
                if (!reply.transferred)
                    return {};
            }
            if (reply.status >= 400 && reply.status <= 499) {
                // One refusal is enough: offering the password again elsewhere may lock the account.
                if (mayAnswer)
                    passwordRefused_ = true;
                DV_LOG(DraveneCommon::LogError,
                       "%s ERROR: Permission error during autodiscovery, possible incorrect password.\n");
                return {};
            }
        }
        if (reply.status >= 300 && reply.status <= 399) {
            if (!StartsWithIgnoringCase(reply.redirect, "https://") || !MayFollow(url, reply.redirect))
                return {};
            url = reply.redirect;
            continue;
        }
        if (IsAutodiscoverResponse(reply.body))
            return reply.body;
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Response [%ld] during autodiscovery, possible incorrect password.\n",
               reply.status);
        return {};
    }
}

namespace {

class ConnectTo {
public:
    explicit ConnectTo(const std::vector<std::string>& entries)
    {
        for (const std::string& entry : entries)
            list_ = curl_slist_append(list_, entry.c_str());
    }
    ~ConnectTo() { curl_slist_free_all(list_); }
    ConnectTo(const ConnectTo&) = delete;
    ConnectTo& operator=(const ConnectTo&) = delete;
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

std::string RedirectOf(ews::internal::http_request& request)
{
    char* location = nullptr;
    if (curl_easy_getinfo(request.handle(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        return location;
    return {};
}

}  // namespace

ServerAutodiscovery::Reply ServerAutodiscovery::Post(const std::string& url, const std::string& address,
                                                     const std::string& password, bool withCredentials)
{
    Reply reply;
    try {
        ConnectTo connectTo(endpoints_.connectTo);
        ews::internal::http_request request(url);
        if (connectTo.get() != nullptr)
            request.set_option(CURLOPT_CONNECT_TO, connectTo.get());
        request.set_header("Content-Type", "text/xml");
        if (withCredentials) {
            request.set_option(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY & ~CURLAUTH_DIGEST_IE));
            request.set_option(CURLOPT_USERNAME, address.c_str());
            request.set_option(CURLOPT_PASSWORD, password.c_str());
        }
        const std::string body = RequestBody(address);
        ews::internal::http_response response = request.send(body);
        reply.transferred = true;
        reply.status = response.code();
        const std::vector<char>& content = response.content();
        reply.body.assign(content.begin(), content.end());
        if (!reply.body.empty() && reply.body.back() == '\0')
            reply.body.pop_back();
        reply.redirect = RedirectOf(request);
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s Autodiscovery request failed: %s\n", error.what());
    }
    return reply;
}

ServerAutodiscovery::Reply ServerAutodiscovery::Probe(const std::string& url)
{
    Reply reply;
    try {
        ConnectTo connectTo(endpoints_.connectTo);
        ews::internal::http_request request(url);
        if (connectTo.get() != nullptr)
            request.set_option(CURLOPT_CONNECT_TO, connectTo.get());
        request.set_option(CURLOPT_CUSTOMREQUEST, "GET");
        ews::internal::http_response response = request.send(std::string());
        reply.transferred = true;
        reply.status = response.code();
        reply.redirect = RedirectOf(request);
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s Autodiscovery redirect probe failed: %s\n", error.what());
    }
    return reply;
}

}  // namespace VMRAppCommon
