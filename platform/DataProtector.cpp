/*
 * Seals byte strings with AES-256-GCM under a key kept in a file, and opens them again.
 * ProtectHostData loads the key, making one if the file is absent, and writes header, description,
 * ciphertext and tag into one buffer. UnprotectHostData takes that layout apart and hands out data
 * only after the tag has matched. Both load the key afresh on each call, and MasterKey wipes its
 * copy on every way out.
 */
#include "platform/DataProtector.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/HostConfigFolder.h"
#include "platform/Random.h"

namespace DVPlatform {

namespace {

constexpr char kMagic[4] = {'V', 'D', 'P', '1'};
constexpr size_t kNonceLength = 12;
constexpr size_t kTagLength = 16;
constexpr size_t kKeyLength = 32;
// 4 + 12 + 4 = 20 bytes; the description starts right after them.
constexpr size_t kHeaderLength = sizeof(kMagic) + kNonceLength + 4;

// Wiped when it goes out of scope.
struct MasterKey {
    std::array<uint8_t, kKeyLength> bytes {};
    ~MasterKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

HostStoreStatus LoadKey(MasterKey& key)
{
    const int fd = open(DataProtectionKeyFile().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing file counts as Absent, the one status that lets ProtectHostData make a key.
    // Any other error must not lead to a new key, under which existing blobs would not open.
    if (fd < 0)
        return errno == ENOENT ? HostStoreStatus::Absent : HostStoreStatus::Unavailable;
    struct stat info {};
    // A key file of another size or type is Unavailable rather than Absent, so it is left in
    // place.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(kKeyLength);
    // Takes group and other access away from a key file that this user owns; a failure here does
    // not stop the load.
    if (ok && info.st_uid == getuid() && (info.st_mode & 077) != 0)
        fchmod(fd, 0600);
    size_t filled = 0;
    while (ok && filled < kKeyLength) {
        const ssize_t got = read(fd, key.bytes.data() + filled, kKeyLength - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            ok = false;
        else
            filled += static_cast<size_t>(got);
    }
    close(fd);
    return ok ? HostStoreStatus::Found : HostStoreStatus::Unavailable;
}

// Writes a new key beside the final name and links it into place, so two processes that start
// at once end with one key, never a half-written one.
bool MakeKey()
{
    if (!EnsureHostConfigFolder())
        return false;
    const std::filesystem::path final = DataProtectionKeyFile();
    // In the same folder as the final name, because a hard link cannot cross file systems.
    std::string temp = (final.parent_path() / ".dataprotection.key.XXXXXX").string();
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    MasterKey key;
    bool ok = fchmod(fd, 0600) == 0 && SecureRandomBytes(key.bytes.data(), key.bytes.size());
    size_t written = 0;
    while (ok && written < kKeyLength) {
        const ssize_t put = write(fd, key.bytes.data() + written, kKeyLength - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            ok = false;
        else
            written += static_cast<size_t>(put);
    }
    // Flushed before the link, so the final name does not appear ahead of the key bytes.
    ok = ok && fsync(fd) == 0;
    close(fd);
    // link never replaces an existing name, as rename would. EEXIST means another process was
    // first: its key stays, this one is dropped, and the caller loads whichever is in the file.
    if (ok && link(temp.c_str(), final.c_str()) != 0 && errno != EEXIST)
        ok = false;
    unlink(temp.c_str());
    return ok;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Lowest byte first whatever the host's byte order: 300 is stored as 2C 01 00 00.
void PutLength(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLength(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

std::filesystem::path DataProtectionKeyFile()
{
    return HostConfigFolder() / "dataprotection.key";
}

bool ProtectHostData(const std::vector<uint8_t>& data, std::string_view description, std::vector<uint8_t>& blob)
{
    // Keeps the lengths passed to EVP below within int.
    if (data.size() > INT32_MAX / 2 || description.size() > INT32_MAX / 2)
        return false;
    MasterKey key;
    HostStoreStatus status = LoadKey(key);
    // Loads again after making the key, since the file may hold another process's key.
    if (status == HostStoreStatus::Absent && MakeKey())
        status = LoadKey(key);
    if (status != HostStoreStatus::Found)
        return false;

    // A 5-byte description and 10 bytes of data give 20 + 5 + 10 + 16 = 51 bytes.
    std::vector<uint8_t> out(kHeaderLength + description.size() + data.size() + kTagLength);
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    uint8_t* nonce = out.data() + sizeof(kMagic);
    // Each blob needs a fresh nonce: GCM loses its protection when one repeats under the same key.
    if (!SecureRandomBytes(nonce, kNonceLength))
        return false;
    PutLength(nonce + kNonceLength, static_cast<uint32_t>(description.size()));
    if (!description.empty())
        std::memcpy(out.data() + kHeaderLength, description.data(), description.size());
    const size_t associated = kHeaderLength + description.size();

    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    uint8_t* cipher = out.data() + associated;
    // The null output marks the header and description as associated data, which must go in before
    // any plaintext. They stay readable in the blob, but changing them breaks the tag.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, out.data(), static_cast<int>(associated)) == 1 &&
              (data.empty() ||
               EVP_EncryptUpdate(ctx.get(), cipher, &len, data.data(), static_cast<int>(data.size())) == 1) &&
              EVP_EncryptFinal_ex(ctx.get(), cipher + data.size(), &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, cipher + data.size()) == 1;
    if (!ok)
        return false;
    // Assigned only on success, so a failed call leaves the caller's blob as it was.
    blob = std::move(out);
    return true;
}

HostStoreStatus UnprotectHostData(const std::vector<uint8_t>& blob, std::vector<uint8_t>& data,
                                  std::string* description)
{
    MasterKey key;
    const HostStoreStatus keyStatus = LoadKey(key);
    if (keyStatus != HostStoreStatus::Found)
        return keyStatus;  // no key yet: nothing of ours can have been protected
    // Must come before the length check below, whose subtraction would wrap around for a shorter
    // blob.
    if (blob.size() < kHeaderLength + kTagLength || std::memcmp(blob.data(), kMagic, sizeof(kMagic)) != 0)
        return HostStoreStatus::Absent;
    const uint8_t* nonce = blob.data() + sizeof(kMagic);
    const uint32_t descriptionLength = GetLength(nonce + kNonceLength);
    // The stored length is unverified at this point, so it is held against the room left. In the
    // 51-byte example at most 15 passes; 5 leaves 51 - 25 - 16 = 10 bytes of ciphertext.
    if (descriptionLength > blob.size() - kHeaderLength - kTagLength)
        return HostStoreStatus::Absent;
    const size_t associated = kHeaderLength + descriptionLength;
    const size_t cipherLength = blob.size() - associated - kTagLength;
    if (blob.size() > INT32_MAX / 2)
        return HostStoreStatus::Absent;

    std::vector<uint8_t> plain(cipherLength);
    std::array<uint8_t, kTagLength> tag;
    std::memcpy(tag.data(), blob.data() + associated + cipherLength, kTagLength);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    // Repeats the order used for sealing: associated data, then ciphertext. The expected tag is
    // set before the final step, which succeeds only if it matches.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, blob.data(), static_cast<int>(associated)) == 1 &&
        (cipherLength == 0 || EVP_DecryptUpdate(ctx.get(), plain.data(), &len, blob.data() + associated,
                                                static_cast<int>(cipherLength)) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + cipherLength, &len) == 1;
    if (!ok) {
        // Decryption fills this buffer before the tag is checked, so after a mismatch it may hold
        // unverified plaintext.
        OPENSSL_cleanse(plain.data(), plain.size());
        return HostStoreStatus::Absent;
    }
    if (description)
        description->assign(reinterpret_cast<const char*>(blob.data()) + kHeaderLength, descriptionLength);
    data = std::move(plain);
    return HostStoreStatus::Found;
}

}  // namespace DVPlatform
