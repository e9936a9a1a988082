// What adding and re-authenticating a storage space share: the cloud providers' sign-in (account
// phrase, permission text, OAuth handler with the installation's client values), and the key-chain
// entries a sign-in leaves that no space turned out to use.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {
class IOAuthHandler;
class IOAuthResponseFeedbackHandler;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

// Space providers 2 Google Drive, 3 Dropbox, 4 OneDrive, 5 pCloud; empty for any other.
std::string SpaceAccountPhrase(int provider);
// "Velmoor needs permission to access your <account phrase>, please sign in to provide access to
// your data."
std::string SpacePermissionText(int provider);
// The provider's OAuth handler (its listener starts); empty for a provider without one.
std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler> MakeSpaceOAuthHandler(
    int provider, std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback);

// Whether a space of the space manager keeps its credentials under the key.
bool IsSpaceKeyInUse(const std::string& key);
// Removes each key from the key chain that no space uses.
void ForgetUnusedSpaceKeys(const std::vector<std::string>& keys);

}  // namespace VMRAppCommon
