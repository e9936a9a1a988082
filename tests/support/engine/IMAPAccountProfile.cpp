/*
 * Turns one account text into an IMAP backup set-up record. The text is cut and checked first,
 * then the store creators and the authority file are registered for the whole process, then the
 * password goes into the key chain. The server configuration carries only the key of that entry.
 */
#include "tests/support/engine/IMAPAccountProfile.h"

#include <charconv>

#include "agents/security/DVSecureKeychainStorage.h"
#include "assets/ServerConfiguration.h"
#include "core/types/StoreType.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/TransferSettings.h"

namespace VelmoorTest {

std::shared_ptr<VMRAppCommon::VMRProfileSetupInfo> IMAPAccountProfileSetup(VMRAppCommon::DVSecureKeychainStorage& keychain,
                                                                           const std::string& account,
                                                                           const std::filesystem::path& stores,
                                                                           const MBOXProfileOptions& options)
{
    using namespace DraveneMIMEEngineCommon;
    // The certificate file takes the rest of the text: a path may hold a colon.
    const size_t afterPort = account.find(':');
    // A missing colon is passed on as npos, so the single check below covers all three. For
    // "1143:user:pw:C:/ca.pem" the colons are found at 4, 9 and 12, and the rest is "C:/ca.pem". A
    // user or password holding a colon would be cut there.
    const size_t afterUser = afterPort == std::string::npos ? afterPort : account.find(':', afterPort + 1);
    const size_t afterPassword = afterUser == std::string::npos ? afterUser : account.find(':', afterUser + 1);
    if (afterPassword == std::string::npos)
        return nullptr;
    int port = 0;
    const auto [end, error] = std::from_chars(account.data(), account.data() + afterPort, port);
    const std::string user = account.substr(afterPort + 1, afterUser - afterPort - 1);
    const std::string password = account.substr(afterUser + 1, afterPassword - afterUser - 1);
    const std::string authority = account.substr(afterPassword + 1);
    // The end check refuses trailing characters, as in "143x"; an empty or overflowing port
    // already sets the error. An empty password is let through.
    if (error != std::errc() || end != account.data() + afterPort || port <= 0 || port > 65535 || user.empty() ||
        authority.empty())
        return nullptr;

    RegisterIMAPStoreCreators();
    DVTransfer::SetExtraCABundle(authority);
    const std::string token = JoinAndEncodeBase64(SecureStorageServices::kIMAPLogin, user);
    if (keychain.SetValue(token, password) != 0)
        return nullptr;
    auto server = std::make_shared<ServerConfiguration>();
    server->ServerHostName = "127.0.0.1";
    server->Port = port;
    server->ServerType = StoreTypeIMAP;
    server->SSLTSLType = SecurityPlain;
    server->credentialsInToken = false;
    // Has to be the same token the password was stored under, or the login could not find it.
    server->AuthenticationToken = token;
    return IMAPProfileSetup(server, stores, options);
}

}  // namespace VelmoorTest
