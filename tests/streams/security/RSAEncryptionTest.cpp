#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "streams/AESFilters.h"
#include "streams/security/RSAEncryption.h"
#include "tests/streams/StreamTestHelpers.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

struct KeyPair {
    std::string publicPEM, privatePEM;
    DVRSAKey publicKey, privateKey;
};

class RSAEncryptionTest : public ::testing::Test {
protected:
    // Key generation is slow; two pairs serve every test.
    static void SetUpTestSuite()
    {
        for (KeyPair* pair : {&first_, &second_}) {
            ASSERT_TRUE(RSAEncryption::GenerateRSAKeyPair(pair->publicPEM, pair->privatePEM));
            pair->publicKey = RSAEncryption::ReadPEMPublicKey(pair->publicPEM);
            pair->privateKey = RSAEncryption::ReadPEMPrivateKey(pair->privatePEM);
        }
    }
    static KeyPair first_, second_;
};

KeyPair RSAEncryptionTest::first_, RSAEncryptionTest::second_;

}  // namespace

TEST_F(RSAEncryptionTest, PacketsRoundTripAndDiffer)
{
    for (size_t n : {0, 1, 214, 100000}) {
        SCOPED_TRACE("length " + std::to_string(n));
        const Bytes plain = PatternBytes(n, 9);
        Bytes a {0x55}, b;
        ASSERT_TRUE(RSAEncryption::EncryptPacket(first_.publicKey, plain, a));
        ASSERT_TRUE(RSAEncryption::EncryptPacket(first_.publicKey, plain, b));
        // Appended behind what the vector held.
        ASSERT_EQ(a.size(), 1 + 264 + 12 + n);
        a.erase(a.begin());
        EXPECT_EQ(Bytes(a.begin(), a.begin() + 8), (Bytes {0x00, 0x01, 0, 0, 0, 0, 0, 0}));
        EXPECT_NE(a, b);
        Bytes openedA {0x77}, openedB;
        ASSERT_TRUE(RSAEncryption::DecryptPacket(first_.privateKey, a, openedA));
        ASSERT_TRUE(RSAEncryption::DecryptPacket(first_.privateKey, b, openedB));
        EXPECT_EQ(openedA.front(), 0x77);
        EXPECT_EQ(Bytes(openedA.begin() + 1, openedA.end()), plain);
        EXPECT_EQ(openedB, plain);
    }
}

TEST_F(RSAEncryptionTest, WrongKeysAndDamagedPacketsGiveFalse)
{
    Bytes packet;
    ASSERT_TRUE(RSAEncryption::EncryptPacket(first_.publicKey, PatternBytes(50), packet));
    Bytes damagedBlock = packet;
    damagedBlock[100] ^= 1;

    // A key block that decrypts fine but holds fewer than 32 bytes.
    RSAEncryption::KeyBlock shortBlock;
    ASSERT_TRUE(RSAEncryption::EncryptPacket(first_.publicKey, PatternBytes(31), shortBlock));
    Bytes shortKey {0, 1, 0, 0, 0, 0, 0, 0};
    shortKey.insert(shortKey.end(), shortBlock.begin(), shortBlock.end());
    shortKey.resize(300);

    struct Case {
        const char* what;
        DVRSAKey key;
        Bytes packet;
    };
    const Case cases[] = {
        {"other private key", second_.privateKey, packet},
        {"public key", first_.publicKey, packet},
        {"no key", DVRSAKey(), packet},
        {"damaged key block", first_.privateKey, damagedBlock},
        {"empty packet", first_.privateKey, Bytes()},
        {"header only", first_.privateKey, Bytes(packet.begin(), packet.begin() + 8)},
        {"key block cut short", first_.privateKey, Bytes(packet.begin(), packet.begin() + 263)},
        {"key block with a short key", first_.privateKey, shortKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out {1, 2, 3};
        EXPECT_FALSE(RSAEncryption::DecryptPacket(c.key, c.packet, out));
        EXPECT_EQ(out, (Bytes {1, 2, 3}));
    }
    {
        CapturedLog log;
        Bytes out;
        EXPECT_FALSE(RSAEncryption::DecryptPacket(second_.privateKey, packet, out));
        EXPECT_FALSE(RSAEncryption::DecryptPacket(first_.privateKey, Bytes(100), out));
        EXPECT_FALSE(RSAEncryption::DecryptPacket(first_.privateKey, shortKey, out));
        const std::string text = log.Text();
        EXPECT_NE(text.find(" ERROR: RSAEncryption::DecryptPacket - Encryption failure while decrypting buffer.\n"),
                  std::string::npos);
        EXPECT_NE(text.find(" ERROR: RSAEncryption::DecryptPacket - Packet is shorter than its key block.\n"),
                  std::string::npos);
        EXPECT_NE(text.find(" ERROR: RSAEncryption::DecryptPacket - Key block holds no AES key.\n"),
                  std::string::npos);
    }
    // Exactly the header and key block: no data, but a valid packet of nothing.
    Bytes empty;
    ASSERT_TRUE(RSAEncryption::EncryptPacket(first_.publicKey, Bytes(), empty));
    Bytes bare(empty.begin(), empty.begin() + 264), out;
    EXPECT_TRUE(RSAEncryption::DecryptPacket(first_.privateKey, bare, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(RSAEncryptionTest, RawBlocks)
{
    RSAEncryption::KeyBlock block;
    const Bytes secret = PatternBytes(32, 4);
    ASSERT_TRUE(RSAEncryption::EncryptPacket(first_.publicKey, secret, block));
    Bytes out(999);
    ASSERT_TRUE(RSAEncryption::DecryptPacket(first_.privateKey, block, out));
    EXPECT_EQ(out, secret);
    EXPECT_TRUE(RSAEncryption::EncryptPacket(first_.publicKey, PatternBytes(214), block));
    EXPECT_FALSE(RSAEncryption::EncryptPacket(first_.publicKey, PatternBytes(215), block));
    EXPECT_FALSE(RSAEncryption::DecryptPacket(second_.privateKey, block, out));
}

TEST_F(RSAEncryptionTest, PEMKeysRoundTrip)
{
    EXPECT_NE(first_.publicPEM.find("-----BEGIN PUBLIC KEY-----"), std::string::npos);
    EXPECT_NE(first_.privatePEM.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    EXPECT_EQ(RSAEncryption::WritePEMPublicKey(first_.publicKey), first_.publicPEM);
    EXPECT_EQ(RSAEncryption::WritePEMPrivateKey(first_.privateKey), first_.privatePEM);
    // The private key read back carries the public half too.
    EXPECT_EQ(RSAEncryption::WritePEMPublicKey(first_.privateKey), first_.publicPEM);
    const DVRSAKey again = RSAEncryption::ReadPEMPrivateKey(RSAEncryption::WritePEMPrivateKey(first_.privateKey));
    EXPECT_EQ(EVP_PKEY_eq(again.get(), first_.privateKey.get()), 1);

    EXPECT_FALSE(RSAEncryption::ReadPEMPublicKey(""));
    EXPECT_FALSE(RSAEncryption::ReadPEMPrivateKey(""));
    EXPECT_EQ(RSAEncryption::WritePEMPublicKey(DVRSAKey()), "");
    EXPECT_EQ(RSAEncryption::WritePEMPrivateKey(DVRSAKey()), "");
    for (const char* text : {"not a key", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"}) {
        const DVRSAKey junk = RSAEncryption::ReadPEMPublicKey(text);
        ASSERT_TRUE(junk);
        Bytes packet;
        EXPECT_FALSE(RSAEncryption::EncryptPacket(junk, PatternBytes(5), packet));
        EXPECT_TRUE(packet.empty());
        const DVRSAKey junkPrivate = RSAEncryption::ReadPEMPrivateKey(text);
        ASSERT_TRUE(junkPrivate);
        Bytes out;
        EXPECT_FALSE(RSAEncryption::DecryptPacket(junkPrivate, packet, out));
    }
    // Another key size does not fit the packet's 256-byte key block.
    DVRSAKey small(EVP_RSA_gen(1024), EVP_PKEY_free);
    Bytes packet;
    EXPECT_FALSE(RSAEncryption::EncryptPacket(small, PatternBytes(5), packet));
}
