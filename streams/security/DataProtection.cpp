/*
 * Wraps the host protector so that both calls consume their input and set the output vector only
 * on success.
 */
#include "streams/security/DataProtection.h"

#include <openssl/crypto.h>

#include "platform/DataProtector.h"

namespace DraveneMIMEEngineCommon {

bool DPAPIProtect(std::vector<uint8_t>& bytes, std::vector<uint8_t>& protectedBytes)
{
    std::vector<uint8_t> blob;
    const bool ok = DVPlatform::ProtectHostData(bytes, kSecuredDataDescription, blob) && !blob.empty();
    // Wiping comes before the swap, which frees the memory without clearing it.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    std::vector<uint8_t>().swap(bytes);
    if (ok)
        protectedBytes = std::move(blob);
    return ok;
}

bool DPAPIUnprotect(std::vector<uint8_t>& protectedBytes, std::vector<uint8_t>& bytes, DVPlatform::HostStoreStatus* status)
{
    std::vector<uint8_t> plain;
    std::string description;  // read and dropped
    const DVPlatform::HostStoreStatus result = DVPlatform::UnprotectHostData(protectedBytes, plain, &description);
    // Released whatever the result, so a caller that may retry after Unavailable needs its own
    // copy.
    std::vector<uint8_t>().swap(protectedBytes);
    if (status)
        *status = result;
    // An empty result returns false even though the status says Found.
    if (result != DVPlatform::HostStoreStatus::Found || plain.empty())
        return false;
    bytes = std::move(plain);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
