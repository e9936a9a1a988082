// What a legacy store's set-up record needs before a team profile takes it: its storage locations
// in the team form and its account secret in the key chain.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {
class ISecureStorage;
}

namespace VMRAppCommon {

struct StoreSetupInfo;

// The storage space "On My Computer", which team profiles keep local-disk locations in.
inline constexpr char kLegacyLocalDiskSpaceUID[] = "com.orvane.space.localdisk";

// Local-disk locations go into the local space: one at or below the old data folder moves to the
// same place below the new one, others keep their path; each keeps its uid or gets a new one.
// FTP locations keep their path and uid outside spaces. Cloud locations are dropped. Both folders
// are in the system's backslash form.
void CarryOverLegacyLocations(StoreSetupInfo& store, const std::u16string& oldDataFolder,
                              const std::u16string& newDataFolder);

// Copies the secret stored under key from the legacy storage into the key chain. 0 when it was
// copied or when there was none (nothing is written then: an empty value would replace one an
// earlier, interrupted run moved already); 1 when the legacy storage cannot be read; 2 when the key
// chain refused it.
int MoveLegacyCredential(DraveneMIMEEngineCommon::ISecureStorage& legacy,
                         DraveneMIMEEngineCommon::ISecureStorage& keychain, const std::string& key);

}  // namespace VMRAppCommon
