// Adding mirrors to an idle profile: one new backup-storage store per requested mirror, given the
// folder tree of the profile's backup and a full copy of its items, or removed again with what
// was created for it when anything fails or the user cancels.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "streams/security/RSAEncryption.h"

namespace DraveneCommon {
class ICancelable;
class IProgressPresenter;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {
class StorageLocation;
}

namespace VMRAppCommon {

class VMRProfileBase;

// Store UID (a new UUID per mirror) to the mirror's storage locations; handled in key order.
using NewMirrorMap = std::map<std::string, std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>>>;

// 0 success, 1 cancelled, 2 failure, or the failing code of a profile or store operation. Refused
// (2, nothing changed) for an empty map, an entry without locations, a location without UID or a
// UID that already names a store of the profile.
int SetupNewMirrors(std::shared_ptr<VMRProfileBase> profile, const NewMirrorMap& newMirrors,
                    std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                    std::shared_ptr<DraveneCommon::ICancelable> cancel, bool openNow,
                    std::shared_ptr<std::vector<uint8_t>> securityData,
                    DraveneMIMEEngineCommon::DVRSAKey publicKey);

// Removes the store from the profile, closes it and deletes its folder inside the profile's data
// folder; nothing for an unknown UID.
void RemoveProfileStore(std::shared_ptr<VMRProfileBase> profile, std::string storeUID);

// "Backup Storage - " and the CRC-32 of the UID in decimal.
std::u16string MirrorStoreName(const std::string& storeUID);

}  // namespace VMRAppCommon
