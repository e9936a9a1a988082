// AES-256 keys: made at random, derived from a password, or reduced to a check value that can be
// stored in place of the key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// A key of exactly 32 bytes; empty (null or no bytes) stands for "no key".
using DVAESKey = std::shared_ptr<std::vector<uint8_t>>;

constexpr size_t kAESKeyLength = 32;

inline bool IsUsableAESKey(const DVAESKey& key)
{
    return key && key->size() == kAESKeyLength;
}

// The SHA-256 digest of the password's bytes. Unsalted and single-pass because stored archives
// and key chains were keyed this way; a salted form would no longer open them.
DVAESKey DeriveKeyFromPassword(const std::string& password);

// 32 bytes from the crypto library's generator; throws when the generator refuses.
DVAESKey GenerateRandomKey();

// SHA-256 of the 32 key bytes, kept beside an encrypted key to recognise a wrong key; empty for
// an empty key.
DVAESKey Sha256Digest(const DVAESKey& key);

}  // namespace DraveneMIMEEngineCommon
