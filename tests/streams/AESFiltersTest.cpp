/*
 * Checks AES-256-CTR encryption as a stream filter: reads on the filter pull plain bytes from a
 * source and hand out a 12-byte nonce followed by the encrypted data, and the decryption filter
 * undoes this. Most tests send pattern bytes through both filters and compare the result with the
 * input, with a direct EVP computation or with the openssl program. The rest cover reported sizes,
 * short sources, rejected keys, a source that is moved between reads, the whole-buffer helpers and
 * the key functions.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>

#include "streams/AESFilters.h"
#include "tests/support/TempDir.h"
#include "tests/streams/StreamTestHelpers.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

// The 32 bytes run from 0xA0 to 0xBF. A constant key means that two encryptions of the same bytes
// can differ through their nonce alone.
DVAESKey FixedKey()
{
    auto key = std::make_shared<std::vector<uint8_t>>(32);
    for (size_t i = 0; i < key->size(); ++i)
        (*key)[i] = static_cast<uint8_t>(0xA0 + i);
    return key;
}

// The piece size sets how much is asked for per read. It must have no influence on the data, just
// on where the reads are cut.
Bytes Encrypt(const Bytes& plain, const DVAESKey& key, size_t piece = 4096)
{
    return ReadAllInPieces(MakeAESEncryptionFilter(MemorySource(plain), key), piece);
}

Bytes Decrypt(const Bytes& sealed, const DVAESKey& key, size_t piece = 4096)
{
    return ReadAllInPieces(MakeAESDecryptionFilter(MemorySource(sealed), key), piece);
}

// AES-256-CTR straight through EVP, as an outside reference.
Bytes ReferenceCTR(const Bytes& plain, const DVAESKey& key, const uint8_t* nonce)
{
    // Zero-filled first, so that after the nonce is copied in, the last four bytes are a block
    // counter starting at 0.
    uint8_t iv[16] = {};
    std::copy(nonce, nonce + 12, iv);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key->data(), iv);
    Bytes out(plain.size());
    int len = 0;
    // Counter mode works as a stream cipher: output is as long as input and nothing is held back
    // for padding, so no final call is needed.
    EVP_EncryptUpdate(ctx, out.data(), &len, plain.data(), static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

}  // namespace

TEST(AESFilters, RoundTripsEveryLengthWithEveryReadSize)
{
    const auto key = GenerateRandomKey();
    // The lengths sit around the 16-byte block edge. Length 0 gives a sealed text that is the
    // nonce alone.
    for (size_t n : {0, 1, 15, 16, 17, 100000}) {
        const Bytes plain = PatternBytes(n, static_cast<uint32_t>(n));
        // Sizes 1 and 5 spread the nonce over several reads, 16 delivers the nonce and 4 data
        // bytes in its first read, and 1 << 20 takes the longest sealed text, 100012 bytes, at
        // once.
        for (size_t piece : {1, 5, 16, 17, 4096, 1 << 20}) {
            SCOPED_TRACE("length " + std::to_string(n) + ", read size " + std::to_string(piece));
            const Bytes sealed = Encrypt(plain, key, piece);
            // Has to stop the test on failure, because the next check steps 12 bytes into the
            // vector.
            ASSERT_EQ(sealed.size(), n + 12);
            // The data part is plain counter mode under nonce || 00000000.
            EXPECT_EQ(Bytes(sealed.begin() + 12, sealed.end()), ReferenceCTR(plain, key, sealed.data()));
            EXPECT_EQ(Decrypt(sealed, key, piece), plain);
        }
    }
}

// Reads 15 bytes in three pieces of 5, so the third holds the last 2 nonce bytes and the first 3
// encrypted ones. The nonce is put together again from the pieces and fed to the reference.
TEST(AESFilters, NonceComesFirstAndEveryEncryptionDiffers)
{
    const auto key = FixedKey();
    const Bytes plain = PatternBytes(40);
    auto filter = MakeAESEncryptionFilter(MemorySource(plain), key);
    auto handle = LockDataStream(filter);
    uint8_t a[5], b[5], c[5];
    ASSERT_EQ(handle->Read_UnLocked(a, 5), 5u);
    ASSERT_EQ(handle->Read_UnLocked(b, 5), 5u);
    ASSERT_EQ(handle->Read_UnLocked(c, 5), 5u);
    uint8_t nonce[12];
    std::copy(a, a + 5, nonce);
    std::copy(b, b + 5, nonce + 5);
    std::copy(c, c + 2, nonce + 10);
    const Bytes expected = ReferenceCTR(plain, key, nonce);
    EXPECT_EQ(Bytes(c + 2, c + 5), Bytes(expected.begin(), expected.begin() + 3));

    // Same key and same input, so the nonce must differ: a repeated one would repeat the key
    // stream.
    const Bytes first = Encrypt(plain, key), second = Encrypt(plain, key);
    EXPECT_NE(first, second);
    EXPECT_NE(Bytes(first.begin(), first.begin() + 12), Bytes(second.begin(), second.begin() + 12));
    EXPECT_EQ(Decrypt(first, key), Decrypt(second, key));
}

TEST(AESFilters, OpenSSLCommandLineDecryptsOurOutput)
{
    TempDir dir;
    const auto key = FixedKey();
    const Bytes plain = PatternBytes(100000, 7);
    const Bytes sealed = Encrypt(plain, key);
    // The nonce is left out of the file, as the program takes it through -iv instead.
    dir.WriteFile("sealed.bin", std::string(sealed.begin() + 12, sealed.end()));
    // The nonce gives 24 hex digits and the zero counter 8 more, which fills the 16-byte IV.
    // Passing the key with -K bypasses the program's password handling. The test needs openssl on
    // the path.
    const std::string command = "openssl enc -d -aes-256-ctr -K " + ToHex(key->data(), 32) + " -iv " +
                                ToHex(sealed.data(), 12) + "00000000 -in '" + (dir / "sealed.bin").string() +
                                "' -out '" + (dir / "plain.bin").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "plain.bin"), std::string(plain.begin(), plain.end()));
}

// Decrypting under another key still succeeds and yields 33 bytes, as many as went in, so neither
// success nor length tells a caller that the key was right.
TEST(AESFilters, WrongKeyGivesOtherBytesOfTheSameLength)
{
    const Bytes plain = PatternBytes(33);
    const Bytes sealed = Encrypt(plain, FixedKey());
    const Bytes opened = Decrypt(sealed, GenerateRandomKey());
    EXPECT_EQ(opened.size(), plain.size());
    EXPECT_NE(opened, plain);
}

TEST(AESFilters, SizesAndSourcesShorterThanANonce)
{
    const auto key = FixedKey();
    // A source whose size is not known (an encryption filter over a compressor reports 0).
    auto unknown = MakeAESEncryptionFilter(MakeAESEncryptionFilter(MemorySource({}), key), key);
    {
        auto handle = LockDataStream(unknown);
        // Each of the two filters adds 12 for its nonce to the size below it: 0 + 12 + 12.
        EXPECT_EQ(handle->GetSize_UnLocked(), 24u);
    }
    auto sized = MakeAESEncryptionFilter(MemorySource(PatternBytes(10)), key);
    EXPECT_EQ(LockDataStream(sized)->GetSize_UnLocked(), 22u);

    // With fewer than 12 bytes there is no whole nonce. The size must be 0 and not an unsigned 5 -
    // 12 wrapped to a huge number, and a read gives nothing.
    for (size_t n : {0, 5, 11}) {
        auto filter = MakeAESDecryptionFilter(MemorySource(PatternBytes(n)), key);
        auto handle = LockDataStream(filter);
        EXPECT_EQ(handle->GetSize_UnLocked(), 0u);
        uint8_t buffer[16];
        EXPECT_EQ(handle->Read_UnLocked(buffer, sizeof(buffer)), 0u);
    }
    auto twelve = MakeAESDecryptionFilter(MemorySource(PatternBytes(20)), key);
    // The source has 20 bytes, of which 12 are the nonce.
    EXPECT_EQ(LockDataStream(twelve)->GetSize_UnLocked(), 8u);

    // Unusable keys, here one of 16 bytes and a null one, are refused when the filter is made,
    // before any read.
    EXPECT_THROW(MakeAESEncryptionFilter(MemorySource({}), std::make_shared<Bytes>(16)), std::runtime_error);
    EXPECT_THROW(MakeAESDecryptionFilter(MemorySource(Bytes(20)), DVAESKey()), std::runtime_error);
}

// The filter must keep its own place in the source. The first read hands out the nonce and 18 data
// bytes, then the source is moved to 3; carrying on from there would encrypt the wrong bytes. The
// blocks end each handle before the next stream is locked.
TEST(AESFilters, FilterResumesWhereItLeftOffAfterTheSourceMoved)
{
    const auto key = FixedKey();
    const Bytes plain = PatternBytes(64);
    auto source = std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(plain));
    auto filter = MakeAESEncryptionFilter(source, key);
    Bytes sealed(76);
    {
        auto handle = LockDataStream(filter);
        ASSERT_EQ(handle->Read_UnLocked(sealed.data(), 30), 30u);
    }
    {
        auto handle = LockDataStream(source);
        handle->Seek_UnLocked(3, DVSeekBegin);
    }
    {
        auto handle = LockDataStream(filter);
        // Asks for 100 and gets what is left of the 76: 46.
        ASSERT_EQ(handle->Read_UnLocked(sealed.data() + 30, 100), 46u);
    }
    EXPECT_EQ(Decrypt(sealed, key), plain);
}

TEST(AESFilters, WholeBufferHelpers)
{
    const auto key = FixedKey();
    const Bytes plain = PatternBytes(32);
    Bytes sealed(44);
    ASSERT_TRUE(AESEncryptData(plain.data(), plain.size(), sealed.data(), sealed.size(), key));
    Bytes opened(32);
    ASSERT_TRUE(AESDecryptData(sealed.data(), sealed.size(), opened.data(), opened.size(), key));
    EXPECT_EQ(opened, plain);

    // An output shorter than the full 44 bytes is accepted, so a caller who wants the whole text
    // must size it as input plus 12. One byte more than 44 cannot be filled and fails.
    Bytes prefix(20);
    EXPECT_TRUE(AESEncryptData(plain.data(), plain.size(), prefix.data(), prefix.size(), key));
    Bytes tooLong(45);
    EXPECT_FALSE(AESEncryptData(plain.data(), plain.size(), tooLong.data(), tooLong.size(), key));
    // Null and empty keys give false here, where the filter makers throw.
    EXPECT_FALSE(AESEncryptData(plain.data(), plain.size(), sealed.data(), sealed.size(), DVAESKey()));
    EXPECT_FALSE(AESEncryptData(plain.data(), plain.size(), sealed.data(), sealed.size(), std::make_shared<Bytes>()));
    // Eight bytes do not even hold the nonce, so there is nothing to fill the one output byte
    // with.
    EXPECT_FALSE(AESDecryptData(sealed.data(), 8, opened.data(), 1, key));
}

TEST(AESKeys, DerivedDigestAndRandomKeys)
{
    // The same password must give the same key in each call, or data sealed earlier could not be
    // opened again. Letter case counts.
    EXPECT_EQ(*DeriveKeyFromPassword("secret"), *DeriveKeyFromPassword("secret"));
    EXPECT_NE(*DeriveKeyFromPassword("secret"), *DeriveKeyFromPassword("Secret"));
    const auto empty = DeriveKeyFromPassword("");
    EXPECT_EQ(ToHex(empty->data(), empty->size()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    const auto key = GenerateRandomKey();
    ASSERT_EQ(key->size(), 32u);
    EXPECT_NE(*key, *GenerateRandomKey());
    const auto check = Sha256Digest(key);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->size(), 32u);
    EXPECT_EQ(*check, *Sha256Digest(key));
    // Without key bytes the digest is a null pointer, so callers have to test it before use.
    EXPECT_FALSE(Sha256Digest(DVAESKey()));
    EXPECT_FALSE(Sha256Digest(std::make_shared<Bytes>()));
}
