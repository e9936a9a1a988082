#include "ui/dashboard/ProfileKeyFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/text/Base64.h"
#include "platform/HostPath.h"
#include "streams/security/RSAEncryption.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dashboard/DashboardDoubles.h"

namespace {

using namespace VMRAppCommon;
namespace fs = std::filesystem;
using Form = ProfileKeyFileContent::Form;

std::string KeyFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Base64(const std::string& bytes)
{
    return DraveneStringUtilities::Base64Encode(bytes.data(), bytes.size());
}

Form FormOf(const std::string& bytes)
{
    ProfileKeyFileContent content;
    ReadProfileKeyFileContent(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), content);
    return content.form;
}

// A profile that accepts one key for its one store, as the real one checks it against the store.
class KeyProfile : public DashboardTest::TestProfile {
public:
    KeyProfile() : TestProfile(u"Locked", "L1") { AddStore("store", 1); }
    int SetStoreSecurity(const std::string& uid, std::shared_ptr<std::vector<uint8_t>> key,
                         const std::string& text) override
    {
        ++attempts;
        if (uid != "store" || !key || *key != expectedKey)
            return 2;
        acceptedText = text;
        return 0;
    }
    int ReIndex(bool) override
    {
        ++reindexes;
        return 0;
    }
    std::atomic<int> reindexes {0};
    std::vector<uint8_t> expectedKey = std::vector<uint8_t>(32, 0x5a);
    std::string acceptedText;
    int attempts = 0;
};

class KeyFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made fresh, as users' keys are, by the tool they would use.
        const std::string plain = (dir_.Path() / "plain.pem").string();
        const std::string locked = (dir_.Path() / "locked.pem").string();
        ASSERT_EQ(std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + plain +
                               "' 2>/dev/null")
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("openssl pkcs8 -topk8 -in '" + plain + "' -out '" + locked +
                               "' -passout pass:secret -v2 aes-256-cbc 2>/dev/null")
                                  .c_str()),
                  0);
        pem_ = KeyFileText(plain);
        encrypted_ = KeyFileText(locked);
        ASSERT_EQ(pem_.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
        ASSERT_EQ(encrypted_.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u);
    }
    std::u16string Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = dir_.Path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return DVPlatform::FromHostPath(path.string());
    }

    VelmoorTest::TempDir dir_;
    std::string pem_;
    std::string encrypted_;
};

TEST_F(KeyFile, TheFormIsDecidedByTheFirstLine)
{
    std::string lower = pem_;
    for (size_t at = 0; at < 27; ++at)
        lower[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[at])));
    std::string crlf;
    for (char c : pem_)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string key32(32, 'k');
    struct Case {
        const char* what;
        std::string bytes;
        Form form;
    } cases[] = {
        {"PEM", pem_, Form::PemPrivateKey},
        {"PEM, lower-case header", lower, Form::PemPrivateKey},
        {"PEM with CR LF", crlf, Form::PemPrivateKey},
        {"header with more text", "-----BEGIN PRIVATE KEY----- x\nAAAA\n", Form::TwoLine},
        {"encrypted PKCS #8", encrypted_, Form::TwoLine},
        {"two lines", Base64(key32) + "\n" + Base64("public") + "\n", Form::TwoLine},
        {"two lines, no final end", Base64(key32) + "\n" + Base64("public"), Form::TwoLine},
        {"one unterminated line", Base64(key32), Form::Unusable},
        {"one line", Base64(key32) + "\n", Form::Unusable},
        {"empty second line", Base64(key32) + "\n\n", Form::Unusable},
        {"empty", "", Form::Unusable},
        {"70 KiB", Base64(key32) + "\n" + std::string(70 * 1024, 'A') + "\n", Form::Unusable},
    };
    for (const auto& one : cases)
        EXPECT_EQ(FormOf(one.bytes), one.form) << one.what;
}

TEST_F(KeyFile, APemKeyGivesItsPublicKeyButNoStoreKeyOutsideAnArchive)
{
    ProfileKeyFileContent content;
    ReadProfileKeyFileContent(reinterpret_cast<const uint8_t*>(pem_.data()), pem_.size(), content);
    ASSERT_EQ(content.form, Form::PemPrivateKey);
    EXPECT_EQ(content.pem, pem_) << "lines joined by LF, with the file's final end";
    std::shared_ptr<std::vector<uint8_t>> key;
    std::string text;
    auto plainStore = std::make_shared<ProfileEngineTest::ScriptedStore>(u"plain");
    EXPECT_FALSE(ResolveProfileKey(content, plainStore, key, text));
    EXPECT_FALSE(key);
}

TEST_F(KeyFile, OnlyAThirtyTwoByteKeyIsHandedToTheProfile)
{
    auto profile = std::make_shared<KeyProfile>();
    auto store = profile->GetStores(1).front();
    const std::string good(32, '\x5a');
    struct Case {
        std::string bytes;
        bool unlocks;
    } cases[] = {
        {Base64(good.substr(1)) + "\n" + Base64("PUBLIC") + "\n", false},
        {Base64(good + "Z") + "\n" + Base64("PUBLIC") + "\n", false},
        {Base64(std::string(32, 'x')) + "\n" + Base64("PUBLIC") + "\n", false},  // rejected by the profile
        {Base64(good) + "\r\n" + Base64("PUBLIC") + "\r\n", true},
        {Base64(good) + "\n" + Base64("PUBLIC"), true},
        {encrypted_, false},
        {Base64(good) + "\n" + Base64("PUBLIC") + "\n" + std::string(70 * 1024, 'A'), false},
    };
    int index = 0;
    for (const auto& one : cases) {
        profile->acceptedText.clear();
        const auto path = Write("case" + std::to_string(index) + ".key", one.bytes);
        EXPECT_EQ(ApplyProfileKeyFile(profile, store, path), one.unlocks) << "case " << index;
        if (one.unlocks)
            EXPECT_EQ(profile->acceptedText, "PUBLIC") << "case " << index;
        ++index;
    }
    EXPECT_EQ(profile->attempts, 3) << "only whole 32-byte keys reach the profile";
    EXPECT_FALSE(ApplyProfileKeyFile(profile, store, Write("missing/none.key", "")));
    EXPECT_FALSE(ApplyProfileKeyFile(profile, store, DVPlatform::FromHostPath((dir_.Path() / "absent.key").string())));
}

TEST_F(KeyFile, TheExportedFormUnlocksAgain)
{
    // The export writes the store key and the public key's PEM text, each as one Base64 line.
    std::string publicPEM;
    std::string privatePEM;
    ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
    auto profile = std::make_shared<KeyProfile>();
    const std::string key(profile->expectedKey.begin(), profile->expectedKey.end());
    const auto path = Write("Velmoor Profile Key.key", Base64(key) + "\n" + Base64(publicPEM) + "\n");
    EXPECT_TRUE(ApplyProfileKeyFile(profile, profile->GetStores(1).front(), path));
    EXPECT_EQ(profile->acceptedText, publicPEM);
    // The view cache is rebuilt in the background with the new key.
    for (int wait = 0; wait < 4000 && profile->reindexes.load() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(profile->reindexes.load(), 1);
}

}  // namespace
