/*
 * Encrypts data of more than one RSA block by mixing two ciphers: a random AES key encrypts the
 * data, and RSA-OAEP encrypts that key. A packet is a little-endian header with the key block's
 * length, the 256-byte key block, then the AES filter's output; decryption takes the parts in the
 * same order. The overloads on a KeyBlock do the RSA step for the overloads on whole packets. The
 * PEM functions create, write and read the keys. No state is kept between calls, and failures come
 * back as false, an empty string or an unusable key.
 */
#include "streams/security/RSAEncryption.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "streams/AESFilters.h"
#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

namespace {

using ContextPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// A context for one RSA-OAEP operation, or none when the key is empty, not RSA, or not the
// 2048-bit size that the packet's fixed 256-byte key block assumes.
ContextPtr MakeOAEPContext(const DVRSAKey& key, bool encrypt)
{
    ContextPtr none(nullptr, EVP_PKEY_CTX_free);
    // 2048 bits are 256 bytes. The empty key object that ReadPEM makes for bad text is turned away
    // here too.
    if (!key || EVP_PKEY_get_size(key.get()) != static_cast<int>(kRSAKeyBlockLength))
        return none;
    ContextPtr context(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    if (!context)
        return none;
    const int init = encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get());
    // A key of the right size but another type fails at one of these two calls.
    if (init <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0)
        return none;
    return context;
}

// Reads a filter to its end.
void AppendAll(const std::shared_ptr<DVDataStreamIn>& filter, std::vector<uint8_t>& out)
{
    // The handle keeps the stream locked for the whole loop; a read of 0 bytes ends it.
    auto handle = LockDataStream(filter);
    uint8_t piece[16384];
    uint64_t got;
    while ((got = handle->Read_UnLocked(piece, sizeof(piece))) > 0)
        out.insert(out.end(), piece, piece + got);
}

std::string DrainBio(BIO* bio)
{
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text must be copied before the BIO is
    // freed.
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

}  // namespace

// Takes only short input: with OpenSSL's default SHA-1 for OAEP, padding uses 42 of the 256 bytes
// and leaves at most 214. Longer input fails and returns false.
bool RSAEncryption::EncryptPacket(const DVRSAKey& publicKey, const std::vector<uint8_t>& plain, KeyBlock& block)
{
    ContextPtr context = MakeOAEPContext(publicKey, true);
    if (!context)
        return false;
    size_t length = 0;
    if (EVP_PKEY_encrypt(context.get(), nullptr, &length, plain.data(), plain.size()) <= 0) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: RSAEncryption::EncryptPacket - Encryption failure while determining size of buffer.\n");
        return false;
    }
    // The second call reads `length` as the room available and then stores the size written, which
    // must again be the full block.
    length = block.size();
    if (EVP_PKEY_encrypt(context.get(), block.data(), &length, plain.data(), plain.size()) <= 0 ||
        length != block.size()) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: RSAEncryption::EncryptPacket - Encryption failure while encrypting buffer.\n");
        return false;
    }
    return true;
}

bool RSAEncryption::DecryptPacket(const DVRSAKey& privateKey, const KeyBlock& block, std::vector<uint8_t>& out)
{
    ContextPtr context = MakeOAEPContext(privateKey, false);
    if (!context)
        return false;
    size_t length = 0;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &length, block.data(), block.size()) <= 0) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: RSAEncryption::DecryptPacket - Encryption failure while determining buffer length.\n");
        return false;
    }
    // The sizing call gives an upper bound, not the real length. The second call sets `length` to
    // the true size, hence the second resize.
    out.resize(length);
    if (EVP_PKEY_decrypt(context.get(), out.data(), &length, block.data(), block.size()) <= 0) {
        // clear() does not overwrite, so anything a failed decryption left in the buffer is wiped
        // first.
        OPENSSL_cleanse(out.data(), out.size());
        out.clear();
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: RSAEncryption::DecryptPacket - Encryption failure while decrypting buffer.\n");
        return false;
    }
    out.resize(length);
    return true;
}

// Builds the packet in a local vector and appends it to `packet` only once complete, so a failure
// on the way leaves the caller's bytes as they were. Exceptions from key generation or the AES
// filter end as false.
bool RSAEncryption::EncryptPacket(const DVRSAKey& publicKey, const std::vector<uint8_t>& plain,
                                  std::vector<uint8_t>& packet)
{
    try {
        DVAESKey key = GenerateRandomKey();
        KeyBlock block;
        // The KeyBlock argument selects the single-block overload, so this is not a recursion.
        const bool sealed = EncryptPacket(publicKey, *key, block);
        if (!sealed) {
            OPENSSL_cleanse(key->data(), key->size());
            return false;
        }
        std::vector<uint8_t> result;
        result.reserve(kRSAPacketHeaderLength + block.size() + kAESNonceLength + plain.size());
        uint64_t header = kRSAKeyBlockLength;
        // Lowest byte first: 256 is 0x100, so the first byte is 0, the second 1 and the rest 0.
        for (size_t i = 0; i < kRSAPacketHeaderLength; ++i)
            result.push_back(static_cast<uint8_t>(header >> (8 * i)));
        result.insert(result.end(), block.begin(), block.end());
        std::shared_ptr<DVDataStreamIn> source =
            std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(plain));
        std::shared_ptr<DVDataStreamIn> filter = MakeAESEncryptionFilter(std::move(source), key);
        // Wiped before any data is read through the filter, so the filter must be done with this
        // vector once it is constructed.
        OPENSSL_cleanse(key->data(), key->size());
        AppendAll(filter, result);
        packet.insert(packet.end(), result.begin(), result.end());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Appends to `plain` piece by piece as the filter delivers, so its content counts only when the
// result is true.
bool RSAEncryption::DecryptPacket(const DVRSAKey& privateKey, const std::vector<uint8_t>& packet,
                                  std::vector<uint8_t>& plain)
{
    const size_t dataStart = kRSAPacketHeaderLength + kRSAKeyBlockLength;
    // A packet of exactly this length passes and gives the AES filter an empty source.
    if (packet.size() < dataStart) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: RSAEncryption::DecryptPacket - Packet is shorter than its key block.\n");
        return false;
    }
    KeyBlock block;
    std::copy(packet.begin() + kRSAPacketHeaderLength, packet.begin() + dataStart, block.begin());
    auto key = std::make_shared<std::vector<uint8_t>>();
    if (!DecryptPacket(privateKey, block, *key))
        return false;
    if (key->size() < kAESKeyLength) {
        OPENSSL_cleanse(key->data(), key->size());
        DV_LOG(DraveneCommon::LogError, "%s ERROR: RSAEncryption::DecryptPacket - Key block holds no AES key.\n");
        return false;
    }
    // A longer decrypted block is accepted; its first kAESKeyLength bytes are the key.
    key->resize(kAESKeyLength);
    try {
        std::shared_ptr<DVDataStreamIn> source = std::make_shared<DVByteVectorData>(
            std::make_shared<std::vector<uint8_t>>(packet.begin() + dataStart, packet.end()));
        std::shared_ptr<DVDataStreamIn> filter = MakeAESDecryptionFilter(std::move(source), key);
        OPENSSL_cleanse(key->data(), key->size());
        AppendAll(filter, plain);
        return true;
    } catch (const std::exception&) {
        // Needed again here because creating the source or the filter can throw before the wipe
        // above is reached.
        OPENSSL_cleanse(key->data(), key->size());
        return false;
    }
}

// Both strings are assigned before the check, so one may be filled although the result is false.
bool RSAEncryption::GenerateRSAKeyPair(std::string& publicPEM, std::string& privatePEM)
{
    DVRSAKey key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!key)
        return false;
    publicPEM = WritePEMPublicKey(key);
    privatePEM = WritePEMPrivateKey(key);
    return !publicPEM.empty() && !privatePEM.empty();
}

std::string RSAEncryption::WritePEMPublicKey(const DVRSAKey& key)
{
    if (!key)
        return {};
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    // Writes the generic "PUBLIC KEY" form, the one ReadPEMPublicKey parses. An empty key object
    // fails here and gives an empty string.
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
        return {};
    return DrainBio(bio.get());
}

std::string RSAEncryption::WritePEMPrivateKey(const DVRSAKey& key)
{
    if (!key)
        return {};
    // Secure memory, so the key text does not linger in freed heap.
    BioPtr bio(BIO_new(BIO_s_secmem()), BIO_free);
    // The null cipher leaves the key text unencrypted, so protecting the returned string is up to
    // the caller.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return DrainBio(bio.get());
}

namespace {

// Text that does not parse still gives a key object, an empty one, so that callers holding it
// fail at every operation instead of dereferencing nothing.
template <class Reader>
DVRSAKey ReadPEM(const std::string& pem, Reader read)
{
    // Empty text gives a null pointer, unlike text that does not parse, so callers can tell a key
    // that was not given from a bad one.
    if (pem.empty())
        return {};
    EVP_PKEY* parsed = nullptr;
    // BIO_new_mem_buf takes an int length and treats a negative one as "up to the terminating
    // zero"; longer text therefore ends as an empty key. The BIO reads `pem` in place, without a
    // copy.
    if (pem.size() <= static_cast<size_t>(INT32_MAX)) {
        BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
        if (bio)
            parsed = read(bio.get());
    }
    return DVRSAKey(parsed ? parsed : EVP_PKEY_new(), EVP_PKEY_free);
}

}  // namespace

DVRSAKey RSAEncryption::ReadPEMPublicKey(const std::string& pem)
{
    return ReadPEM(pem, [](BIO* bio) { return PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr); });
}

DVRSAKey RSAEncryption::ReadPEMPrivateKey(const std::string& pem)
{
    // No pass-phrase callback: an encrypted key must never stop the process at a console prompt.
    return ReadPEM(pem, [](BIO* bio) {
        // Given a null callback, OpenSSL would use its own, which asks at the terminal; this one
        // returns at once with a pass-phrase length of 0.
        return PEM_read_bio_PrivateKey(bio, nullptr, [](char*, int, int, void*) { return 0; }, nullptr);
    });
}

}  // namespace DraveneMIMEEngineCommon
