/*
 * Encrypts or decrypts a byte stream with AES-256 in counter mode while it is being read. The
 * constructors put a 12-byte nonce into the counter block, random for encryption and taken from
 * the source for decryption, and then start the cipher. Both directions share one read routine,
 * which pulls source bytes into the caller's buffer and transforms them there. The cipher context
 * also marks the state: without one, because the source ended, a transform failed or no nonce was
 * found, no more source data is read. The whole-buffer functions at the end run the same filters
 * over memory.
 */
#include "streams/AESFilters.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/log/GlobalLog.h"
#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

namespace {

// EVP counts in int; larger reads are cut into pieces of this size.
constexpr uint64_t kMaxPiece = uint64_t(1) << 30;

}  // namespace

AESFilterBase::AESFilterBase(std::shared_ptr<DVDataStreamIn> source, bool encrypt)
    : DVDataFilter(std::move(source)), encrypt_(encrypt)
{
}

void AESFilterBase::StartCipher(const DVAESKey& key)
{
    // The cipher setup takes a bare pointer and reads 32 bytes from it, so a null or shorter key
    // has to be stopped here.
    if (!IsUsableAESKey(key))
        throw std::runtime_error("AES key must be 32 bytes");
    std::shared_ptr<EVP_CIPHER_CTX> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context)
        throw std::runtime_error("Unable to init");
    // The whole 16-byte block is the starting counter: 12 nonce bytes, then four zero bytes. The
    // cipher steps it once per 16 bytes of data, so bytes 0 to 15 use count 0 and bytes 16 to 31
    // use count 1. OpenSSL keeps its own copy, which lets Read_UnLocked shift block_ afterwards.
    const int ok = encrypt_ ? EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, key->data(), block_)
                            : EVP_DecryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, key->data(), block_);
    if (ok != 1)
        throw std::runtime_error("Unable to init");
    // Stored only after a successful setup; on a throw above, the local pointer frees the context
    // and context_ stays unset.
    context_ = std::move(context);
}

// Works in place, with the same pointer for input and output. The cast to int holds because
// Read_UnLocked passes at most kMaxPiece bytes.
bool AESFilterBase::Transform(uint8_t* bytes, uint64_t length)
{
    int written = 0;
    const int len = static_cast<int>(length);
    const int ok = encrypt_ ? EVP_EncryptUpdate(context_.get(), bytes, &written, bytes, len)
                            : EVP_DecryptUpdate(context_.get(), bytes, &written, bytes, len);
    return ok == 1 && written == len;
}

// Counter mode has no last block to pad, so nothing from scratch is passed on. A failure is logged
// and not thrown, as the data has already been transformed. Dropping the context is what ends the
// loop in Read_UnLocked and makes later reads return 0.
void AESFilterBase::Finish()
{
    uint8_t scratch[16];
    int written = 0;
    const int ok = encrypt_ ? EVP_EncryptFinal_ex(context_.get(), scratch, &written)
                            : EVP_DecryptFinal_ex(context_.get(), scratch, &written);
    if (ok != 1) {
        if (encrypt_)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: AESEncryptionFilter::Read_UnLocked - EVP_EncryptFinal_ex returned 0\n");
        else
            DV_LOG(DraveneCommon::LogError, "%s ERROR: AESDecryptionFilter::Read_UnLocked - EVP_DecryptFinal_ex returned 0\n");
        ERR_print_errors_fp(stderr);
    }
    context_.reset();
}

uint64_t AESFilterBase::Read_UnLocked(void* buffer, uint64_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t delivered = 0;
    // The encrypted stream starts with the nonce, which may leave in pieces. A read of 5 bytes
    // copies 5, moves the other 7 to the front and sets pending_ to 7; a following read of 100
    // gives those 7 and then up to 93 bytes of ciphertext. When decrypting, pending_ stays 0.
    if (pending_ > 0 && count > 0) {
        const uint64_t n = std::min(pending_, count);
        std::memcpy(out, block_, n);
        std::memmove(block_, block_ + n, pending_ - n);
        pending_ -= n;
        delivered = n;
    }
    // Counter mode turns any number of bytes into as many, so whole runs of the source go
    // straight into the caller's buffer and are transformed in place.
    while (delivered < count && context_) {
        const uint64_t want = std::min(count - delivered, kMaxPiece);
        const uint64_t got = DVDataFilter::Read_UnLocked(out + delivered, want);
        if (got > 0 && !Transform(out + delivered, got)) {
            // Never hand out bytes that were not transformed.
            std::memset(out + delivered, 0, got);
            // With the context gone, a read after the exception returns 0 instead of going on with
            // a counter that no longer matches the data.
            context_.reset();
            throw std::runtime_error(encrypt_ ? "Encryption error" : "Decryption error");
        }
        delivered += got;
        // A source that ends exactly where the request does leaves the context in place; the next
        // read then gets 0 bytes and finishes.
        if (got < want)
            Finish();  // a short read is the end of the source
    }
    return delivered;
}

// The nonce must be in block_ before StartCipher, which uses it as the counter. It is new for each
// filter because the same key and nonce would produce the same key stream again.
AESEncryptionFilter::AESEncryptionFilter(std::shared_ptr<DVDataStreamIn> source, const DVAESKey& key)
    : AESFilterBase(std::move(source), true)
{
    if (RAND_bytes(block_, kAESNonceLength) != 1)
        throw std::runtime_error("Unable to init");
    pending_ = kAESNonceLength;
    StartCipher(key);
}

uint64_t AESEncryptionFilter::GetSize_UnLocked()
{
    return DVDataFilter::GetSize_UnLocked() + kAESNonceLength;
}

AESDecryptionFilter::AESDecryptionFilter(std::shared_ptr<DVDataStreamIn> source, const DVAESKey& key)
    : AESFilterBase(std::move(source), false)
{
    // Checked before the source is touched, so a bad key throws even when the source is too short
    // for a nonce, and consumes nothing.
    if (!IsUsableAESKey(key))
        throw std::runtime_error("AES key must be 32 bytes");
    uint64_t got = 0;
    {
        // Releases the lock even if the read throws.
        struct Held {
            DVDataFilter& filter;
            ~Held() { filter.Unlock(); }
        };
        Lock();
        Held held {*this};
        got = ReadFully(block_, kAESNonceLength);
    }
    if (got < kAESNonceLength)
        return;  // no nonce, no data: the stream stays empty
    StartCipher(key);
}

uint64_t AESDecryptionFilter::GetSize_UnLocked()
{
    const uint64_t size = DVDataFilter::GetSize_UnLocked();
    // The subtraction is unsigned: a 5-byte source must report 0, not a huge wrapped number.
    return size > kAESNonceLength ? size - kAESNonceLength : 0;
}

std::shared_ptr<AESEncryptionFilter> MakeAESEncryptionFilter(std::shared_ptr<DVDataStreamIn>&& source,
                                                             const DVAESKey& key)
{
    return std::make_shared<AESEncryptionFilter>(std::move(source), key);
}

std::shared_ptr<AESDecryptionFilter> MakeAESDecryptionFilter(std::shared_ptr<DVDataStreamIn>&& source,
                                                             const DVAESKey& key)
{
    return std::make_shared<AESDecryptionFilter>(std::move(source), key);
}

namespace {

// Copies the input into a stream, runs it through the filter and succeeds if the read fills the
// output. Decrypting 112 bytes into 100 works; asking for 101 returns false. Exceptions from the
// filter also become false, so callers need no handler for them.
template <class Filter>
bool RunWholeBuffer(const uint8_t* input, uint64_t inputLength, uint8_t* output, uint64_t outputLength,
                    const DVAESKey& key)
{
    if (!IsUsableAESKey(key) || (inputLength > 0 && !input) || (outputLength > 0 && !output))
        return false;
    try {
        auto bytes = std::make_shared<std::vector<uint8_t>>(input, input + inputLength);
        std::shared_ptr<DVDataStreamIn> source = std::make_shared<DVByteVectorData>(bytes);
        auto filter = std::make_shared<Filter>(std::move(source), key);
        auto handle = LockDataStream(filter);
        return handle->Read_UnLocked(output, outputLength) == outputLength;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool AESEncryptData(const uint8_t* input, uint64_t inputLength, uint8_t* output, uint64_t outputLength,
                    const DVAESKey& key)
{
    return RunWholeBuffer<AESEncryptionFilter>(input, inputLength, output, outputLength, key);
}

bool AESDecryptData(const uint8_t* input, uint64_t inputLength, uint8_t* output, uint64_t outputLength,
                    const DVAESKey& key)
{
    return RunWholeBuffer<AESDecryptionFilter>(input, inputLength, output, outputLength, key);
}

}  // namespace DraveneMIMEEngineCommon
