// The IMAP server of a known public mail provider, found by the domain of an e-mail address.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

class ServerConfiguration;

// Writes host, port, security and source type of the provider whose domain equals (ignoring
// case) the text after the address's first "@", or the domain itself as host (port 993, TLS,
// type 19) when no provider has it; the authentication kind becomes user name and password.
// False, with the configuration unchanged, when there is no "@", nothing after it, or no
// configuration.
bool IMAPHostForAddress(const std::u16string& address, const std::shared_ptr<ServerConfiguration>& configuration);

// The mail domains whose preset has that source type, in the presets' order.
std::vector<std::string> IMAPPresetDomainsOfType(int sourceType);

}  // namespace DraveneMIMEEngineCommon
