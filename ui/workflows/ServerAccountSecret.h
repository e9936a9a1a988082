// What the add-backup workflow keeps of a server account signed in through the server step: the
// secret in the key chain under Base64(service "|" account), the configuration pointing at it,
// and the account and host names the later steps show and name the profile by.
#pragma once

#include <memory>
#include <string>

#include "core/types/OperationResultCode.h"

namespace DraveneMIMEEngineCommon {
class ServerConfiguration;
}

namespace VMRAppCommon {

class IVMRProfileManager;

// The key-chain service that keeps the secret of an account of that source type; empty for a
// type the program keeps no secret for.
std::string ServerAccountService(int serverType);

// Whether the account's mail domain is one of Microsoft's consumer domains (those the IMAP
// presets send to Microsoft's consumer server), ignoring letter case.
bool IsMicrosoftConsumerAccount(const std::string& account);

struct ServerAccountRecord {
    std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> configuration;
    std::string accountName;
    std::u16string serverDisplayName;
    // The key-chain key written; empty until a secret is stored.
    std::string secretKey;
};

// Stores the secret in the key chain and fills `record`. A type without a key-chain service, or
// a key chain that refuses the secret, stores nothing, leaves `record` alone and answers
// OperationFailed with the text to show in `error`.
DraveneCommon::OperationResultCode KeepServerAccount(
    const std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>& configuration, const std::string& account,
    const std::string& secret, ServerAccountRecord& record, std::u16string& error);

// Removes the secret under `key` from the key chain unless a profile of the manager signs in
// with it: a workflow that ends without a profile takes back what it wrote. Without a manager
// nothing is removed, since nobody can tell whether the secret is in use.
void ForgetUnusedServerAccountSecret(const std::shared_ptr<IVMRProfileManager>& manager, const std::string& key);

}  // namespace VMRAppCommon
