// A profile key file, picked by the user to unlock a profile's encrypted backup: either a PEM
// PKCS #8 private key, or the two-line form the key export writes (the Base64 of the 32-byte
// store key, then the Base64 of the store's public key in PEM form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {
class AssetStoreBase;
class RSAEncryption;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class IVMRProfile;

// Key files are a few kilobytes; anything larger is not one.
constexpr size_t kMaxProfileKeyFileBytes = 64 * 1024;

// What the bytes of a key file hold, before any key is parsed. Its buffers are wiped when it goes.
struct ProfileKeyFileContent {
    enum Form { Unusable, PemPrivateKey, TwoLine };
    Form form = Unusable;
    // PemPrivateKey: the PEM text, its lines joined by "\n".
    std::string pem;
    // TwoLine: the decoded store key (any length) and public-key text.
    std::vector<uint8_t> storeKey;
    std::string publicKeyText;

    ProfileKeyFileContent() = default;
    ProfileKeyFileContent(const ProfileKeyFileContent&) = delete;
    ProfileKeyFileContent& operator=(const ProfileKeyFileContent&) = delete;
    ~ProfileKeyFileContent();
};

// Classifies and decodes the bytes of a key file; Unusable for anything over the size cap.
void ReadProfileKeyFileContent(const uint8_t* bytes, size_t count, ProfileKeyFileContent& content);

// Reads at most the cap (and one byte more, to tell an oversized file) from the file at the path
// (system form) and classifies it; false when the file cannot be read.
bool ReadProfileKeyFile(const std::u16string& path, ProfileKeyFileContent& content);

// The store key and key text the file gives for the store: a PEM private key recovers the key
// from an archive store; the two-line form carries it. False when the file gives no 32-byte key.
bool ResolveProfileKey(const ProfileKeyFileContent& content,
                       const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& store,
                       std::shared_ptr<std::vector<uint8_t>>& storeKey, std::string& keyText);

// Reads the file, and hands the key to the profile for the store; on success the profile's view
// cache is rebuilt in the background. False, with nothing changed, when the file does not unlock
// the store.
bool ApplyProfileKeyFile(const std::shared_ptr<IVMRProfile>& profile,
                         const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& store,
                         const std::u16string& path);

}  // namespace VMRAppCommon
