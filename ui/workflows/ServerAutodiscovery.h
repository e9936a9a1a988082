// Exchange autodiscovery for the server account step: the plain-XML Autodiscover request posted
// to the candidate URLs of an address's domain, and the reading of the answer into a server
// configuration.
//
// Credentials are guarded: the first request to a URL goes without them and they follow only a
// 401 challenge, over https; a redirect to another host is asked about before anything goes there;
// once the password was refused it is not offered to the next URL; a chain of redirects ends after
// a few hops or at a URL already tried.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {
class ServerConfiguration;
}

namespace VMRAppCommon {

struct AutodiscoveryEndpoints {
    std::string exchangeOnlineAutodiscover = "https://autodiscover-s.outlook.com/autodiscover/autodiscover.xml";
    std::string exchangeOnlineEWS = "https://outlook.office365.com/EWS/Exchange.asmx";
    // libcurl's connect-to entries ("HOST:PORT:CONNECT-HOST:CONNECT-PORT"); tests send the
    // candidates' host names to loopback stand-ins with them.
    std::vector<std::string> connectTo;
};

// The endpoints every discovery uses; tests replace them.
AutodiscoveryEndpoints GetAutodiscoveryEndpoints();
void SetAutodiscoveryEndpoints(AutodiscoveryEndpoints endpoints);

// True when the text parses as XML and has the element path /Autodiscover/Response.
bool IsAutodiscoverResponse(const std::string& text);

// Fills `configuration` from the Protocol elements of an autodiscover answer: for an EWS-family
// configuration "EXPR", or "EXCH" while no "EXPR" was accepted; for the IMAP family "IMAP". An
// "EXPR" whose host differs from the configuration's is accepted only when testExpress passes
// on the candidate settings. True when any element was taken. Never throws on the answer's text;
// a port that is not a number from 1 to 65535 gives the protocol's default port.
bool ApplyAutodiscoverResponse(const std::string& text, DraveneMIMEEngineCommon::ServerConfiguration& configuration,
                               const std::function<bool(const DraveneMIMEEngineCommon::ServerConfiguration&)>&
                                   testExpress);

class ServerAutodiscovery {
public:
    // Asked on the discovering thread before anything goes to a host a redirect names: the host
    // redirected to and the host that redirected. True allows.
    using RedirectQuestion = std::function<bool(const std::string& toHost, const std::string& fromHost)>;

    explicit ServerAutodiscovery(RedirectQuestion askRedirect);

    // The autodiscover answer for the address, or empty when no candidate gave one. An address
    // without "@" or without a dotted domain asks nobody. An empty password sends no credentials.
    std::string GetAutodiscoveryXML(const std::string& address, const std::string& password);

private:
    struct Reply {
        bool transferred = false;
        long status = 0;
        std::string body;
        std::string redirect;
    };
    std::string TryCandidate(const std::string& url, const std::string& address, const std::string& password);
    Reply Post(const std::string& url, const std::string& address, const std::string& password, bool withCredentials);
    Reply Probe(const std::string& url);
    // Follows the redirect when allowed: same host and port by itself, another after the question.
    bool MayFollow(const std::string& from, const std::string& to);

    RedirectQuestion askRedirect_;
    AutodiscoveryEndpoints endpoints_;
    std::set<std::string> tried_;
    bool passwordRefused_ = false;
    int hops_ = 0;
};

// "host[:port]" of an http or https URL, lower-cased; the scheme's port when none is given.
std::string UrlAuthority(const std::string& url);

}  // namespace VMRAppCommon
