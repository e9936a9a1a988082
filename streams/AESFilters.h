// AES-256 in counter mode as pull filters. The encrypted form is a 12-byte random nonce followed
// by the ciphertext, byte for byte as long as the plaintext: no padding and no tag, because the
// archive format fixes it so (its CRCs catch damage, not tampering).
#pragma once

#include <cstdint>
#include <memory>

#include "streams/AESKeys.h"
#include "streams/DataFilter.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace DraveneMIMEEngineCommon {

constexpr size_t kAESNonceLength = 12;

class AESFilterBase : public DVDataFilter {
public:
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;

protected:
    AESFilterBase(std::shared_ptr<DVDataStreamIn> source, bool encrypt);
    // Sets the cipher up with the key and the counter block (nonce, then four zero bytes).
    void StartCipher(const DVAESKey& key);
    void Finish();

    uint8_t block_[16] = {};
    uint64_t pending_ = 0;
    bool encrypt_;

private:
    bool Transform(uint8_t* bytes, uint64_t length);

    std::shared_ptr<EVP_CIPHER_CTX> context_;
};

class AESEncryptionFilter : public AESFilterBase {
public:
    // The key bytes set the cipher up and are not kept.
    AESEncryptionFilter(std::shared_ptr<DVDataStreamIn> source, const DVAESKey& key);
    uint64_t GetSize_UnLocked() override;
};

class AESDecryptionFilter : public AESFilterBase {
public:
    // Reads the nonce from the source at once. A source too short to hold one decrypts to nothing.
    AESDecryptionFilter(std::shared_ptr<DVDataStreamIn> source, const DVAESKey& key);
    uint64_t GetSize_UnLocked() override;
};

std::shared_ptr<AESEncryptionFilter> MakeAESEncryptionFilter(std::shared_ptr<DVDataStreamIn>&& source,
                                                             const DVAESKey& key);
std::shared_ptr<AESDecryptionFilter> MakeAESDecryptionFilter(std::shared_ptr<DVDataStreamIn>&& source,
                                                             const DVAESKey& key);

// Whole-buffer forms: the output length must be inputLength + 12 (encryption) or
// inputLength - 12 (decryption). False for a missing key or a result shorter than asked.
bool AESEncryptData(const uint8_t* input, uint64_t inputLength, uint8_t* output, uint64_t outputLength,
                    const DVAESKey& key);
bool AESDecryptData(const uint8_t* input, uint64_t inputLength, uint8_t* output, uint64_t outputLength,
                    const DVAESKey& key);

}  // namespace DraveneMIMEEngineCommon
