// The connection test of the server account step: a login to the IMAP store, or a GetFolder of
// the EWS root with NTLM and then Basic credentials. Credentials go to https EWS URLs only.
#pragma once

#include <memory>
#include <string>

namespace DraveneMIMEEngineCommon {
class ServerConfiguration;
}

namespace VMRAppCommon {

// The EWS endpoint URL a host name or URL stands for: https, without one trailing "/", ending in
// the EWS path.
std::string EWSEndpointURL(const std::string& hostOrURL);

// True when a login succeeded. For EWS the configuration's URL and authentication type become
// those that worked, and an NTLM login rewrites userName to "user@domain". errorText, when
// given, receives the last failure's text.
bool TestServerConfiguration(std::string& userName, const std::string& password,
                             const std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>& configuration,
                             std::string* errorText);

}  // namespace VMRAppCommon
