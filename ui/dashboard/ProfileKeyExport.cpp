/*
 * Writes the key of a profile's first store, together with its public key, to a file the user
 * picks, and words the outcome for display. ExportProfileKeyFile checks that the key is held
 * before it builds any text, and returns a result that KeyExportMessage turns into a sentence.
 */
#include "ui/dashboard/ProfileKeyExport.h"

#include <openssl/crypto.h>

#include <filesystem>

#include "core/text/Base64.h"
#include "platform/PrivateFile.h"
#include "profiles/engine/IVMRProfile.h"

namespace VMRAppCommon {

namespace {

constexpr int kExportStoreRole = 1;
constexpr size_t kExportKeyBytes = 32;

void WipeText(std::string& text)
{
    // Clearing a string may leave its bytes in memory, so they are overwritten first, with a call
    // the compiler does not optimise away.
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace

// Two Base64 lines, the store key first, with no newline after the second.
std::string ProfileKeyFileText(const std::vector<uint8_t>& storeKey, const std::string& publicKeyPEM)
{
    return DraveneStringUtilities::Base64Encode(storeKey.data(), storeKey.size()) + "\n" +
           DraveneStringUtilities::Base64Encode(publicKeyPEM.data(), publicKeyPEM.size());
}

KeyExportResult ExportProfileKeyFile(const std::shared_ptr<IVMRProfile>& profile, const std::string& hostPath,
                                     std::string& why)
{
    // Emptied first, so that an old reason from the caller does not end up in a later message.
    why.clear();
    if (!profile)
        return KeyExportResult::KeyNotHeld;
    const auto stores = profile->GetStores(kExportStoreRole);
    if (stores.empty() || !stores.front())
        return KeyExportResult::KeyNotHeld;
    std::shared_ptr<std::vector<uint8_t>> key;
    std::string publicKey;
    // A locked store or a terminated profile holds no key: nothing is written then.
    if (profile->GetStoreEncryption(profile->GetStoreUID(stores.front()), key, publicKey) != 0 || !key ||
        key->size() != kExportKeyBytes || publicKey.empty())
        return KeyExportResult::KeyNotHeld;
    std::string text = ProfileKeyFileText(*key, publicKey);
    const bool written = DVPlatform::ReplacePrivateFile(std::filesystem::path(hostPath), text, &why);
    // Wiped before the result is looked at, so the key text is cleared after a failed write too.
    WipeText(text);
    return written ? KeyExportResult::Saved : KeyExportResult::WriteFailed;
}

std::string KeyExportMessage(KeyExportResult result, const std::string& hostPath, const std::string& why)
{
    switch (result) {
    case KeyExportResult::Saved:
        return "The profile key was saved to \"" + hostPath +
               "\". Keep it in a safe place: with it the profile's data can be opened without the application "
               "password.";
    case KeyExportResult::KeyNotHeld:
        return "The profile key is not available: the profile is locked or not open. Nothing was saved.";
    case KeyExportResult::WriteFailed:
        break;
    }
    // The reason is optional: with "disk full" the sentence ends in ": disk full.", without one in
    // a plain full stop.
    return "The profile key could not be saved to \"" + hostPath + "\"" + (why.empty() ? "." : ": " + why + ".");
}

}  // namespace VMRAppCommon
