/*
 * Creates AES keys from random bytes or a password, and computes check values, as newly allocated
 * 32-byte vectors.
 */
#include "streams/AESKeys.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace DraveneMIMEEngineCommon {

namespace {

DVAESKey Sha256Of(const void* bytes, size_t length)
{
    auto digest = std::make_shared<std::vector<uint8_t>>(kAESKeyLength);
    unsigned int written = 0;
    if (EVP_Digest(bytes, length, digest->data(), &written, EVP_sha256(), nullptr) != 1 ||
        written != kAESKeyLength)
        throw std::runtime_error("SHA-256 digest failed");
    return digest;
}

}  // namespace

DVAESKey DeriveKeyFromPassword(const std::string& password)
{
    // An empty password still gives a full 32-byte key, the digest of zero bytes, and not "no
    // key".
    return Sha256Of(password.data(), password.size());
}

DVAESKey GenerateRandomKey()
{
    auto key = std::make_shared<std::vector<uint8_t>>(kAESKeyLength);
    if (RAND_bytes(key->data(), static_cast<int>(key->size())) != 1)
        throw std::runtime_error("Unable to generate a random key");
    return key;
}

DVAESKey Sha256Digest(const DVAESKey& key)
{
    // Keeps "no key" as "no key"; hashing it would return 32 bytes that look like a real check
    // value.
    if (!key || key->empty())
        return {};
    return Sha256Of(key->data(), key->size());
}

}  // namespace DraveneMIMEEngineCommon
