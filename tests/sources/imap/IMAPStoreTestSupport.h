// The credential doubles (tests/support/CredentialDoubles.h) and an IMAP store over a test server,
// for the IMAP store tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/ServerConfiguration.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "sources/imap/IMAPAssetStore.h"
#include "tests/support/CredentialDoubles.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/SecureStorageKeys.h"

namespace VelmoorTest {

// A configuration for a loopback server; with `inline` the token carries user and password,
// otherwise it names the secret in the key chain (service "orvane.velmoor.imap").
inline std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> LoopbackAccount(int port, const std::string& user,
                                                                                    const std::string& password,
                                                                                    bool inlineCredentials = true,
                                                                                    const std::string& host = "127.0.0.1")
{
    auto configuration = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
    configuration->ServerHostName = host;
    configuration->Port = port;
    configuration->ServerType = 19;
    configuration->SSLTSLType = DraveneMIMEEngineCommon::SecurityPlain;
    configuration->credentialsInToken = inlineCredentials;
    configuration->AuthenticationToken = inlineCredentials
                                             ? DraveneMIMEEngineCommon::JoinAndEncodeBase64(user, password)
                                             : DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.imap", user);
    return configuration;
}

inline int PortOfURL(const std::string& url)
{
    const size_t colon = url.rfind(':');
    return std::atoi(url.c_str() + colon + 1);
}

}  // namespace VelmoorTest
