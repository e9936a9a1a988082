#include "sources/imap/IMAPServerPresets.h"

#include "assets/ServerConfiguration.h"
#include "core/text/StringConversions.h"
#include "sources/imap/IMAPResponseTokens.h"

namespace DraveneMIMEEngineCommon {

namespace {

struct IMAPPreset {
    const char* domain;
    const char* host;
    int port;
    int sourceType;
};

// In the order they are searched. The port-143 servers are reached with STARTTLS: TLS from the
// first byte cannot work on that port.
constexpr IMAPPreset kIMAPPresets[] = {
    {"gmail.com", "imap.gmail.com", 993, 25},
    {"outlook.com", "outlook.office365.com", 993, 26},
    {"hotmail.com", "outlook.office365.com", 993, 26},
    {"office365.com", "outlook.office365.com", 993, 27},
    {"yahoo.com", "imap.mail.yahoo.com", 993, 34},
    {"ymail.com", "plus.imap.mail.yahoo.com", 993, 34},
    {"yahoo.co.uk", "imap.mail.yahoo.co.uk", 993, 34},
    {"yahoo.com.au", "imap.mail.yahoo.com.au", 993, 34},
    {"att", "imap.mail.att.net", 993, 23},
    {"ntlworld.com", "imap.ntlworld.com", 993, 28},
    {"btconnect.com", "imap4.btconnect.com", 143, 24},
    {"o2online.de", "imap.o2online.de", 143, 29},
    {"secureimap.t-online.de", "secureimap.t-online.de", 993, 33},
    {"imap.1and1.com", "imap.1and1.com", 993, 22},
    {"imap.1und1.de", "imap.1und1.de", 993, 22},
    {"verizon.net", "incoming.verizon.net", 143, 30},
    {"zoho.com", "imap.zoho.com", 993, 35},
    {"mail.com", "imap.mail.com", 993, 31},
    {"gmx.com", "imap.gmx.com", 993, 32},
    {"gmx.de", "imap.gmx.net", 993, 32},
    {"icloud.com", "imap.mail.me.com", 993, 44},
    {"me.com", "imap.mail.me.com", 993, 44},
    {"mac.com", "imap.mail.me.com", 993, 44},
};

}  // namespace

bool IMAPHostForAddress(const std::u16string& address, const std::shared_ptr<ServerConfiguration>& configuration)
{
    const size_t at = address.find(u'@');
    if (!configuration || at == std::u16string::npos || at + 1 == address.size())
        return false;
    const std::string domain = DraveneStringUtilities::WideToUTF8(address.substr(at + 1));
    configuration->ServerType = 19;
    configuration->AuthenticationType = AuthenticationPassword;
    for (const auto& preset : kIMAPPresets) {
        if (DVIMAP::EqualsIgnoringASCIICase(domain, preset.domain)) {
            configuration->ServerHostName = preset.host;
            configuration->Port = preset.port;
            configuration->SSLTSLType = preset.port == 143 ? SecurityStartTLS : SecuritySSLTLS;
            configuration->ServerType = preset.sourceType;
            return true;
        }
    }
    configuration->ServerHostName = domain;
    configuration->Port = 993;
    configuration->SSLTSLType = SecuritySSLTLS;
    return true;
}

std::vector<std::string> IMAPPresetDomainsOfType(int sourceType)
{
    std::vector<std::string> domains;
    for (const auto& preset : kIMAPPresets) {
        if (preset.sourceType == sourceType)
            domains.emplace_back(preset.domain);
    }
    return domains;
}

}  // namespace DraveneMIMEEngineCommon
