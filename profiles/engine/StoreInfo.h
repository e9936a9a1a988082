// One store of a profile: its row, its key and the store object made from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetStore.h"
#include "streams/security/RSAEncryption.h"

namespace DraveneMIMEEngineCommon {
class AssetStoreBase;
class ILocationBase;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

enum StoreRole : int32_t {
    StoreRoleSource = 0,
    // An archive collection on one storage location; several of them mirror each other.
    StoreRoleBackup = 1,
    StoreRoleViewCache = 2,
    // An archive collection shared with other profiles, synchronised on its own.
    StoreRoleShared = 4,
    // Every role as an argument; "no such store" as an answer.
    StoreRoleAll = 1000,
};

// Store flag bits from here up live in memory only.
inline constexpr uint64_t kStoreFlagsPersistedMask = (uint64_t(1) << 48) - 1;

struct StoreInfo {
    int64_t rowId = -1;
    std::u16string storeName;
    int32_t storeType = 0;
    int32_t storeRole = StoreRoleSource;
    std::string storeUID;
    int32_t codePage = 65001;
    // The store's 32-byte AES key; empty for an unencrypted store.
    DraveneMIMEEngineCommon::StoreKey storeKey;
    DraveneMIMEEngineCommon::DVRSAKey storePublicKey;
    uint64_t flags = 0;
    // Made from the row when the profile starts; open or not.
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
    // Storage locations, or the one server configuration of a server source.
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>> locations;
};

}  // namespace VMRAppCommon
