// Seals data for the holder of an RSA private key: a random AES key encrypts the data and the
// RSA public key (OAEP) encrypts that AES key.
//
// Packet: 8 bytes little-endian 256 (the key block length), the 256-byte key block, then the
// AES filter's output for the data. Keys are 2048-bit RSA moved in and out as PEM text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace DraveneMIMEEngineCommon {

using DVRSAKey = std::shared_ptr<EVP_PKEY>;

constexpr size_t kRSAKeyBlockLength = 256;
constexpr size_t kRSAPacketHeaderLength = 8;

class RSAEncryption {
public:
    using KeyBlock = std::array<uint8_t, kRSAKeyBlockLength>;

    RSAEncryption() = default;
    // A key holder: a public key encrypts; a private key (which carries its public half) does both.
    explicit RSAEncryption(DVRSAKey key) : key_(std::move(key)) {}
    const DVRSAKey& GetKey() const { return key_; }

    // Appends a whole packet to `packet`; false leaves it untouched.
    static bool EncryptPacket(const DVRSAKey& publicKey, const std::vector<uint8_t>& plain,
                              std::vector<uint8_t>& packet);
    // Appends the plain bytes to `plain`. False for a wrong key, a damaged key block, or a packet
    // too short to hold its header and key block.
    static bool DecryptPacket(const DVRSAKey& privateKey, const std::vector<uint8_t>& packet,
                              std::vector<uint8_t>& plain);

    // One RSA block of at most 214 input bytes.
    static bool EncryptPacket(const DVRSAKey& publicKey, const std::vector<uint8_t>& plain, KeyBlock& block);
    // `out` is resized to the decrypted length.
    static bool DecryptPacket(const DVRSAKey& privateKey, const KeyBlock& block, std::vector<uint8_t>& out);

    // A new 2048-bit pair; the private key is unencrypted PKCS#8 PEM, which its callers write to
    // owner-only files and never log.
    static bool GenerateRSAKeyPair(std::string& publicPEM, std::string& privatePEM);

    static std::string WritePEMPublicKey(const DVRSAKey& key);
    static std::string WritePEMPrivateKey(const DVRSAKey& key);
    // Empty text gives an empty pointer; text that does not parse gives an empty key, with which
    // every operation fails.
    static DVRSAKey ReadPEMPublicKey(const std::string& pem);
    static DVRSAKey ReadPEMPrivateKey(const std::string& pem);

private:
    DVRSAKey key_;
};

}  // namespace DraveneMIMEEngineCommon
