/*
 * Runs a password-protected store of secure values through set-up, restart, password change,
 * recovery and reset, checking the result codes as well as the bytes left in the preference file.
 * The set-up order is public key, password, then values; a value offered earlier is refused with
 * 2. Opening the file again builds a manager that knows just what reached the disk, so it plays
 * the part of a program restart. The damage tests rewrite stored bytes behind the manager's back
 * and then open a new one, while the last test shares a single manager between threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "agents/security/AppSecurityManager.h"
#include "assets/PropertyData.h"
#include "core/text/StringConversions.h"
#include "core/notify/DVNotificationCenter.h"
#include "streams/AESKeys.h"
#include "streams/security/RSAEncryption.h"
#include "tests/agents/security/SecurityTestSupport.h"
#include "tests/agents/spaces/SpaceTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace VMRAppCommon;
using Bytes = std::vector<uint8_t>;

namespace {

// The bytes carry no terminating zero, and the size checks count on that: "store key bytes" is 15
// bytes.
std::shared_ptr<Bytes> Value(const std::string& text)
{
    return std::make_shared<Bytes>(text.begin(), text.end());
}

class AppSecurityManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new pair for each test. The public half goes to SetPublicKey; the private half is
        // needed only by RecoverPassword.
        ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
    }

    std::shared_ptr<AppSecurityManager> Open()
    {
        return std::make_shared<AppSecurityManager>(DraveneStringUtilities::UTF8ToWide(File()));
    }
    std::string File() const { return (dir / "KeyChain").string(); }

    // Sets security up with the password and stores one store key.
    void SetUpSecurity(const std::string& password)
    {
        // The manager ends with this helper, so callers must open and unlock their own. A failed
        // ASSERT leaves only the helper, not the calling test.
        auto manager = Open();
        ASSERT_EQ(manager->SetPublicKey(publicPEM), 0);
        ASSERT_EQ(manager->SetPassword("", password), 0);
        ASSERT_EQ(manager->SetSecureValue(StoreKeySecureValueName("s1"), Value("store key bytes")), 0);
    }

    std::shared_ptr<Bytes> RecordBytes()
    {
        return std::make_shared<Bytes>(VelmoorTest::PreferenceBytes(File(), kAppSecurityDataKey));
    }

    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir dir;
    std::string publicPEM, privatePEM;
};

}  // namespace

TEST_F(AppSecurityManagerTest, States)
{
    // The same pointer has to be handed to RemoveHandler at the end, because the notification
    // center outlives the test.
    auto updates = std::make_shared<VelmoorTest::CollectingHandler>();
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler({AppSecurityUpdatedNotification::TypeId()},
                                                                          updates);
    {
        auto fresh = Open();
        // Without a password the store counts as unlocked and accepts any password, yet values are
        // refused with 2 because there is no key to seal them with.
        EXPECT_FALSE(fresh->IsSecured());
        EXPECT_TRUE(fresh->IsUnlocked());
        EXPECT_FALSE(fresh->IsPasswordOnDashboard());
        EXPECT_EQ(fresh->VerifyPassword("anything"), 0);
        std::shared_ptr<Bytes> value;
        EXPECT_EQ(fresh->GetSecureValue("x", value), 2);
        EXPECT_EQ(fresh->SetSecureValue("x", Value("v")), 2);

        ASSERT_EQ(fresh->SetPublicKey(publicPEM), 0);
        EXPECT_FALSE(fresh->IsSecured());
        // The first password is set with an empty old one. The public key alone did not make the
        // store secured.
        ASSERT_EQ(fresh->SetPassword("", "first password"), 0);
        EXPECT_TRUE(fresh->IsSecured());
        EXPECT_TRUE(fresh->IsUnlocked());
        // Once a password is set the public key can no longer be replaced; the call answers 2 and
        // the old key stays.
        EXPECT_EQ(fresh->SetPublicKey(publicPEM), 2);
        std::string shown;
        fresh->GetPublicKey(shown);
        EXPECT_EQ(shown, publicPEM);
        // Parsed from the file, not asked of the manager, so it shows what a restart will find.
        DVPropertyData record(RecordBytes());
        for (uint32_t tag = 1; tag <= 4; ++tag)
            EXPECT_NE(record.GetRawProperty(tag).first, nullptr) << tag;
        // Tag 2 is a 12-byte nonce followed by the wrapped 32-byte application key, 44 in all. Tag
        // 4 is the 32-byte password verifier.
        EXPECT_EQ(record.GetRawProperty(2).second, 44u);
        EXPECT_EQ(record.GetRawProperty(4).second, 32u);

        EXPECT_TRUE(fresh->IsPasswordOnDashboard());
        fresh->SetPasswordOnDashboard(false);
        EXPECT_FALSE(fresh->IsPasswordOnDashboard());
        EXPECT_EQ(fresh->SetSecureValue("com.orvane.security.storekey.s1", Value("0123456789abcdef")), 0);
        // Sealing adds only the nonce: 16 bytes of value become 28 on disk.
        EXPECT_EQ(VelmoorTest::PreferenceBytes(File(), "com.orvane.security.storekey.s1").size(), 16u + 12u);
        // 4 means the store is open but has no such value, unlike the 2 given when there is no
        // usable key.
        EXPECT_EQ(fresh->GetSecureValue("never stored", value), 4);
    }
    {
        auto restarted = Open();
        EXPECT_FALSE(restarted->IsUnlocked());
        // The false set before the restart is not reported while locked. The answer is true until
        // Unlock succeeds, and the check further down then reads false.
        EXPECT_TRUE(restarted->IsPasswordOnDashboard());
        std::shared_ptr<Bytes> value;
        EXPECT_EQ(restarted->GetSecureValue("com.orvane.security.storekey.s1", value), 2);
        EXPECT_EQ(restarted->VerifyPassword("wrong"), 2);
        EXPECT_EQ(restarted->Unlock("wrong"), 2);
        EXPECT_FALSE(restarted->IsUnlocked());
        EXPECT_EQ(restarted->Unlock("first password"), 0);
        // A wrong password is refused even when already unlocked, but it does not lock the store
        // again: the next read still succeeds.
        EXPECT_EQ(restarted->Unlock("wrong"), 2);
        ASSERT_EQ(restarted->GetSecureValue("com.orvane.security.storekey.s1", value), 0);
        EXPECT_EQ(*value, *Value("0123456789abcdef"));
        EXPECT_FALSE(restarted->IsPasswordOnDashboard());

        // A wrong old password must change nothing, which the next line confirms with the old one.
        EXPECT_EQ(restarted->SetPassword("wrong", "second"), 2);
        EXPECT_EQ(restarted->VerifyPassword("first password"), 0);
        EXPECT_EQ(restarted->SetPassword("first password", "second"), 0);
        std::string recovered;
        // The recovery packet follows the password change: the private key yields "second", not
        // the first password.
        EXPECT_EQ(restarted->RecoverPassword(privatePEM, recovered), 0);
        EXPECT_EQ(recovered, "second");
        std::string otherPublic, otherPrivate;
        ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(otherPublic, otherPrivate));
        // A private key from another pair gets 2 and must leave the output string as it was.
        recovered = "kept";
        EXPECT_EQ(restarted->RecoverPassword(otherPrivate, recovered), 2);
        EXPECT_EQ(recovered, "kept");
    }
    {
        auto changed = Open();
        EXPECT_EQ(changed->Unlock("first password"), 2);
        EXPECT_EQ(changed->Unlock("second"), 0);
        std::shared_ptr<Bytes> value;
        // This value was stored under the first password. It stays readable because values are
        // sealed with the application key, and a password change only wraps that key anew.
        ASSERT_EQ(changed->GetSecureValue("com.orvane.security.storekey.s1", value), 0);
        EXPECT_EQ(*value, *Value("0123456789abcdef"));
        // A null value removes the entry, so the next read answers 4.
        EXPECT_EQ(changed->SetSecureValue("com.orvane.security.storekey.s1", nullptr), 0);
        EXPECT_EQ(changed->GetSecureValue("com.orvane.security.storekey.s1", value), 4);
        EXPECT_EQ(changed->ResetSecurity(), 0);
        EXPECT_FALSE(changed->IsSecured());
        EXPECT_TRUE(VelmoorTest::PreferenceBytes(File(), kAppSecurityDataKey).empty());
    }
    // Notices arrive on another thread, so it must be drained before the handler is removed and
    // counted; otherwise one still under way could be missed.
    qt.DrainNotificationThread();
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(updates);
    EXPECT_EQ(updates->Received().size(), 2u);
}

// Another program decrypts what we stored from the published layout alone.
TEST_F(AppSecurityManagerTest, OpensslDecryptsTheWrappedKeyAndASecureValue)
{
    if (!VelmoorTest::RunCommand({"/usr/bin/openssl", "version"}))
        GTEST_SKIP() << "openssl is not installed";
    SetUpSecurity("open sesame");
    DVPropertyData record(RecordBytes());
    auto [wrapped, length] = record.GetRawProperty(2);
    ASSERT_EQ(length, 44u);
    auto passwordKey = DraveneMIMEEngineCommon::DeriveKeyFromPassword("open sesame");

    // Splits sealed data into its 12-byte nonce and the ciphertext. OpenSSL wants a 16-byte IV, so
    // the nonce is followed by a 32-bit block counter starting at zero (eight hex zeros). CTR mode
    // has no padding: the 44-byte wrapped key gives 32 bytes of input and 32 of output. The size
    // must be at least 12, or the subtraction wraps round; the callers assert it first.
    auto decrypt = [&](const uint8_t* sealed, size_t size, const uint8_t* key, const std::string& name) {
        dir.WriteFile(name + ".in", std::string(reinterpret_cast<const char*>(sealed) + 12, size - 12));
        EXPECT_TRUE(VelmoorTest::RunCommand({"/usr/bin/openssl", "enc", "-d", "-aes-256-ctr", "-K",
                                             VelmoorTest::Hex(key, 32), "-iv",
                                             VelmoorTest::Hex(sealed, 12) + "00000000", "-in",
                                             (dir / (name + ".in")).string(), "-out", (dir / (name + ".out")).string()}));
        return VelmoorTest::ReadFile(dir / (name + ".out"));
    };
    const std::string applicationKey = decrypt(wrapped, length, passwordKey->data(), "key");
    // Must hold before the next decryption, which reads exactly 32 bytes from this string as its
    // key.
    ASSERT_EQ(applicationKey.size(), 32u);
    const Bytes sealed = VelmoorTest::PreferenceBytes(File(), StoreKeySecureValueName("s1"));
    ASSERT_EQ(sealed.size(), 12u + 15u);
    EXPECT_EQ(decrypt(sealed.data(), sealed.size(), reinterpret_cast<const uint8_t*>(applicationKey.data()), "value"),
              "store key bytes");
}

TEST_F(AppSecurityManagerTest, DamagedRecordsAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(DVPropertyData&)> damage;
        // Expected result of VerifyPassword. It is 0 where only the wrapped key is damaged, since
        // the check does not depend on that key, and 2 where the verifier is altered or a needed
        // property is gone. Unlock must refuse every case.
        int verify;
    };
    // Lengths have to match exactly: 43 or 45 bytes of wrapped key and 31 or 33 of verifier are
    // refused, so a correct prefix is not enough.
    const Case cases[] = {
        {"wrapped key one byte short", [](DVPropertyData& r) { auto p = r.GetDataProperty(2); p->pop_back(); r.SetProperty(2, *p); }, 0},
        {"wrapped key one byte long", [](DVPropertyData& r) { auto p = r.GetDataProperty(2); p->push_back(0); r.SetProperty(2, *p); }, 0},
        {"verifier one byte short", [](DVPropertyData& r) { auto p = r.GetDataProperty(4); p->pop_back(); r.SetProperty(4, *p); }, 2},
        {"verifier with a byte more", [](DVPropertyData& r) { auto p = r.GetDataProperty(4); p->push_back(0); r.SetProperty(4, *p); }, 2},
        {"no recovery packet", [](DVPropertyData& r) { r.SetProperty(1, {}); }, 2},
        {"no verifier", [](DVPropertyData& r) { r.SetProperty(4, {}); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetPublicKey refuses a file that is already secured, so each case starts without one.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(File());
        SetUpSecurity("pw");
        DVPropertyData record(RecordBytes());
        c.damage(record);
        ASSERT_TRUE(VelmoorTest::SetPreferenceBytes(File(), kAppSecurityDataKey, *record.Data()));
        auto manager = Open();
        EXPECT_EQ(manager->VerifyPassword("pw"), c.verify);
        EXPECT_EQ(manager->Unlock("pw"), 2);
        EXPECT_FALSE(manager->IsUnlocked());
        std::shared_ptr<Bytes> value;
        EXPECT_EQ(manager->GetSecureValue(StoreKeySecureValueName("s1"), value), 2);
    }

    // A record whose first header claims more bytes than there are: nothing is secured, and with
    // no key nothing can be read.
    std::filesystem::remove(File());
    SetUpSecurity("pw");
    // Parentheses give sixteen bytes of 0xFF; braces would give a vector of two elements.
    Bytes garbage(16, 0xFF);
    ASSERT_TRUE(VelmoorTest::SetPreferenceBytes(File(), kAppSecurityDataKey, garbage));
    auto manager = Open();
    EXPECT_FALSE(manager->IsSecured());
    std::shared_ptr<Bytes> value;
    EXPECT_EQ(manager->GetSecureValue(StoreKeySecureValueName("s1"), value), 2);

    // Secure values too short for their nonce, or sealed under another key.
    std::filesystem::remove(File());
    SetUpSecurity("pw");
    // Eleven bytes is one short of the nonce. The entry exists, so the answer is 2 and not 4.
    ASSERT_TRUE(VelmoorTest::SetPreferenceBytes(File(), "short", Bytes(11, 1)));
    manager = Open();
    ASSERT_EQ(manager->Unlock("pw"), 0);
    EXPECT_EQ(manager->GetSecureValue("short", value), 2);
}

TEST_F(AppSecurityManagerTest, ReadersDuringPasswordChangesAlwaysSeeTheirValues)
{
    SetUpSecurity("p0");
    auto manager = Open();
    ASSERT_EQ(manager->Unlock("p0"), 0);
    std::atomic<bool> stop {false};
    std::atomic<int> failures {0}, reads {0};
    std::vector<std::thread> readers;
    // The readers share one manager but each has its own result pointer. They only count failures,
    // and the main thread checks the total after joining them.
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                std::shared_ptr<Bytes> value;
                if (manager->GetSecureValue(StoreKeySecureValueName("s1"), value) != 0 || *value != *Value("store key bytes"))
                    ++failures;
                ++reads;
            }
        });
    }
    // Each step needs the password of the step before: p0 to p1 first, p4 to p5 last. One failed
    // change would make the following ones fail too.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(manager->SetPassword("p" + std::to_string(i - 1), "p" + std::to_string(i)), 0);
    // The five changes may finish before the threads get going; waiting for 64 reads in total
    // keeps the test from passing without having read anything.
    while (reads < 64)
        std::this_thread::yield();
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(failures, 0);
    // A new manager shows that the last password reached the file, not just the memory of the
    // shared one.
    auto later = Open();
    EXPECT_EQ(later->Unlock("p5"), 0);
}
