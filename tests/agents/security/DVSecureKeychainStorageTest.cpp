/*
 * Tests a key chain that needs no password from the user: it keeps its own, protected, as a lock
 * entry in the host registry, and uses it to open the security record in its storage file. Both
 * stores lie under a temporary configuration home, so tests can delete, damage or block either one
 * and then open the key chain again. A lock entry that is gone leads to a reset, whereas a store
 * that cannot be read or written must answer 1 and keep its contents. Otherwise 0 is success and 3
 * means no value is stored.
 */
#include <gtest/gtest.h>

#include <future>

#include "agents/security/AppSecurityManager.h"
#include "agents/security/DVSecureKeychainStorage.h"
#include "assets/PropertyData.h"
#include "core/text/StringConversions.h"
#include "platform/DataProtector.h"
#include "platform/HostRegistry.h"
#include "streams/security/SecureStorageKeys.h"
#include "tests/agents/security/SecurityTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"

using namespace VMRAppCommon;
using DraveneStringUtilities::UTF8ToWide;

namespace {

constexpr char kService[] = "com.orvane.velmoor.standalone";

class KeychainTest : public ::testing::Test {
protected:
    std::unique_ptr<DVSecureKeychainStorage> Open()
    {
        return std::make_unique<DVSecureKeychainStorage>(UTF8ToWide(File()), kService);
    }
    std::string File() const { return (home.Dir() / "SecureStorage").string(); }

    // Opens a key chain of its own just to learn where the entry lies. The bytes returned are
    // still protected; UnprotectHostData turns them into the password.
    DVPlatform::HostStoreStatus LockEntry(std::vector<uint8_t>& data)
    {
        auto keychain = Open();
        return DVPlatform::ReadHostRegistryValue(DVPlatform::RegistryRoot::CurrentUser, keychain->LockEntrySubKey(),
                                                 UTF8ToWide(keychain->LockEntryName()), data);
    }

    // GetValue takes the key by non-const reference, hence the local copy. With no verifier this
    // is a plain lookup, and when it fails the secret keeps the text passed in.
    int Get(DVSecureKeychainStorage& keychain, const std::string& name, std::string& secret)
    {
        std::string key = name;
        return keychain.GetValue(key, secret, nullptr, false, false, nullptr, nullptr);
    }

    // Counts through the sqlite3 program, independently of the key chain's own connection. No
    // output counts as 0.
    size_t StoredRows(const std::string& table = "AppPreferences")
    {
        VelmoorTest::ChildProcess count({"/usr/bin/sqlite3", File(), "SELECT COUNT(*) FROM " + table + ";"});
        std::string line;
        count.ReadLine(line);
        return line.empty() ? 0 : std::stoul(line);
    }

    // Set before the Qt threads start and restored after they end: changing the environment
    // while another thread reads it is undefined.
    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    const std::string account = DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.imaplogin", "anna");
};

// Answers "rejected" after trying to use the key chain from another thread, which must not wait
// for a lock the caller still holds.
class OtherThreadVerifier : public DraveneMIMEEngineCommon::CredentialVerifier {
public:
    explicit OtherThreadVerifier(DVSecureKeychainStorage& keychain) : keychain_(keychain) {}
    int Check(const std::string&, const std::string&, const std::shared_ptr<DraveneCommon::ICancelable>&,
              const std::shared_ptr<void>&) override
    {
        // The attempt has to come from another thread, since a lock that its owner may take again
        // would let this one through. Calling get() only after a ready status keeps the check
        // bounded by the ten-second wait.
        auto other = std::async(std::launch::async, [this] { return keychain_.SetValue("probe", "x"); });
        lockWasFree = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready && other.get() == 0;
        return 2;
    }
    bool lockWasFree = false;

private:
    DVSecureKeychainStorage& keychain_;
};

}  // namespace

TEST_F(KeychainTest, FirstUseCreatesTheLockEntryAndTheRecord)
{
    auto keychain = Open();
    std::vector<uint8_t> protectedPassword, password;
    // Nothing has been stored or looked up yet, so opening the key chain is enough to create the
    // entry.
    ASSERT_EQ(LockEntry(protectedPassword), DVPlatform::HostStoreStatus::Found);
    ASSERT_EQ(DVPlatform::UnprotectHostData(protectedPassword, password), DVPlatform::HostStoreStatus::Found);
    EXPECT_EQ(password.size(), 36u);
    EXPECT_EQ(keychain->LockEntrySubKey(), u"Software\\Orvane\\com.orvane.velmoor.standalone");
    std::string service, lockAccount;
    // The entry's name is itself an encoded pair of service and account. Only the beginning of the
    // service is fixed, so rfind at position 0 serves as a "starts with" test.
    DraveneMIMEEngineCommon::DecodeBase64AndSplit(keychain->LockEntryName(), service, lockAccount);
    EXPECT_EQ(lockAccount, "appkeychainlock");
    EXPECT_EQ(service.rfind("com.orvane.security.keychain.", 0), 0u);

    // The Base64 name is what another reader of the registry file sees; never the password.
    VelmoorTest::ChildProcess dump({"/usr/bin/sqlite3", DVPlatform::HostRegistryFile().string(), ".dump"});
    std::string text, line;
    while (dump.ReadLine(line))
        text += line + "\n";
    EXPECT_NE(text.find(keychain->LockEntryName()), std::string::npos);
    EXPECT_EQ(text.find(std::string(password.begin(), password.end())), std::string::npos);

    // The same four properties that AppSecurityManager writes at set-up: the key chain has set its
    // own password without being asked.
    DVPropertyData record(std::make_shared<std::vector<uint8_t>>(VelmoorTest::PreferenceBytes(File(), kAppSecurityDataKey)));
    for (uint32_t tag = 1; tag <= 4; ++tag)
        EXPECT_NE(record.GetRawProperty(tag).first, nullptr) << tag;
    std::string secret = "as passed";
    EXPECT_EQ(Get(*keychain, account, secret), 3);
    EXPECT_EQ(secret, "as passed");
}

TEST_F(KeychainTest, SetGetRemove)
{
    {
        auto keychain = Open();
        EXPECT_EQ(keychain->SetValue(account, "hunter2"), 0);
        std::string secret;
        EXPECT_EQ(Get(*keychain, account, secret), 0);
        EXPECT_EQ(secret, "hunter2");
        const auto sealed = VelmoorTest::PreferenceBytes(File(), account);
        // "hunter2" is 7 bytes and sealing puts a 12-byte nonce in front, so 19 are stored.
        EXPECT_EQ(sealed.size(), 7u + 12u);
        EXPECT_EQ(std::string(sealed.begin(), sealed.end()).find("hunter2"), std::string::npos);
    }
    // The first instance is gone by now, so the secret can only come from the file, opened with
    // the password from the lock entry.
    auto keychain = Open();
    std::string secret;
    EXPECT_EQ(Get(*keychain, account, secret), 0);
    EXPECT_EQ(secret, "hunter2");
    EXPECT_EQ(keychain->RemoveValue(account), 0);
    EXPECT_EQ(Get(*keychain, account, secret), 3);
    // Stored first so that the empty string has something to remove: setting "" acts like
    // RemoveValue and the next lookup answers 3.
    EXPECT_EQ(keychain->SetValue(account, "x"), 0);
    EXPECT_EQ(keychain->SetValue(account, ""), 0);
    EXPECT_EQ(Get(*keychain, account, secret), 3);

    // With a verifier the answer is the resolution's, and the lock is free while it runs.
    auto verifier = std::make_shared<OtherThreadVerifier>(*keychain);
    std::string key = account;
    EXPECT_EQ(keychain->GetValue(key, secret, verifier, false, false, nullptr, nullptr), 4);
    // True only if the verifier was really called and its SetValue from the other thread succeeded
    // in time.
    EXPECT_TRUE(verifier->lockWasFree);
}

TEST_F(KeychainTest, DeletedLockEntryWipesOnceAndCarriesOn)
{
    std::vector<uint8_t> before, after;
    {
        auto keychain = Open();
        ASSERT_EQ(keychain->SetValue(account, "hunter2"), 0);
        // Kept so that the entry made after the deletion can be shown to be a different one.
        ASSERT_EQ(LockEntry(before), DVPlatform::HostStoreStatus::Found);
        DVPlatform::DeleteHostRegistryValue(DVPlatform::RegistryRoot::CurrentUser, keychain->LockEntrySubKey(),
                                            UTF8ToWide(keychain->LockEntryName()));
    }
    // Has to exist before the key chain is opened, or the reset message would be missed.
    VelmoorTest::LogCapture log;
    auto keychain = Open();
    std::string secret = "unchanged";
    // 3 and not 1: after the reset the storage works, it is merely empty.
    EXPECT_EQ(Get(*keychain, account, secret), 3);
    EXPECT_EQ(secret, "unchanged");
    ASSERT_EQ(LockEntry(after), DVPlatform::HostStoreStatus::Found);
    EXPECT_NE(after, before);
    EXPECT_NE(log.Text().find("is reset"), std::string::npos);
    // The wiped file is kept beside the new one.
    const auto kept = DraveneStringUtilities::WideToUTF8(keychain->ReplacedFilePath());
    EXPECT_FALSE(VelmoorTest::PreferenceBytes(kept, account).empty());
    EXPECT_EQ(keychain->SetValue(account, "new"), 0);
    // The temporary key chain lives until the end of the full expression, so the reference passed
    // to Get stays valid. Finding "new" after another opening shows that the reset was not
    // repeated.
    EXPECT_EQ(Get(*Open(), account, secret), 0);
    EXPECT_EQ(secret, "new");
}

TEST_F(KeychainTest, UnreadableRegistryOrMasterKeyChangesNothing)
{
    {
        auto keychain = Open();
        ASSERT_EQ(keychain->SetValue(account, "hunter2"), 0);
    }
    // The whole file is compared later, so even a rewrite that left the values intact would be
    // noticed.
    const auto storedBefore = VelmoorTest::ReadFile(File());
    struct Case {
        const char* what;
        std::filesystem::path file;
        std::string damage;
    };
    // In both cases the lock entry exists but its password cannot be obtained. That must not be
    // taken for a deleted entry, or a passing fault would cost the user every stored secret.
    const Case cases[] = {
        {"registry database damaged", DVPlatform::HostRegistryFile(), std::string(4096, 'x')},
        {"master key damaged", DVPlatform::DataProtectionKeyFile(), "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saved = VelmoorTest::ReadFile(c.file);
        // WriteFile takes a name inside the home directory, while the platform functions give full
        // paths; hence the relative path.
        home.Dir().WriteFile(std::filesystem::relative(c.file, home.Dir().Path()).string(), c.damage);
        {
            VelmoorTest::LogCapture log;
            auto keychain = Open();
            std::string secret = "unchanged";
            // 1 says that the storage could not be opened, which callers can tell from the 3 of a
            // missing value.
            EXPECT_EQ(Get(*keychain, account, secret), 1);
            EXPECT_EQ(secret, "unchanged");
            EXPECT_EQ(keychain->SetValue("other", "v"), 1);
            EXPECT_EQ(keychain->RemoveValue(account), 1);
        }
        EXPECT_EQ(VelmoorTest::ReadFile(File()), storedBefore);
        home.Dir().WriteFile(std::filesystem::relative(c.file, home.Dir().Path()).string(), saved);
        // With the saved file back, a new key chain reads the old secret, so nothing was replaced
        // during the failure.
        auto keychain = Open();
        std::string secret;
        EXPECT_EQ(Get(*keychain, account, secret), 0);
        EXPECT_EQ(secret, "hunter2");
    }
}

TEST_F(KeychainTest, ReadOnlyStorageAnswersOneWithoutLooping)
{
    {
        auto keychain = Open();
        ASSERT_EQ(keychain->SetValue(account, "hunter2"), 0);
    }
    // Readable but refusing every write: the table behind a view.
    ASSERT_TRUE(VelmoorTest::RunCommand({"/usr/bin/sqlite3", File(),
                                         "ALTER TABLE AppPreferences RENAME TO Stored; "
                                         "CREATE VIEW AppPreferences AS SELECT * FROM Stored;"}));
    // Two rows: the security record and the one account.
    ASSERT_EQ(StoredRows("Stored"), 2u);
    {
        VelmoorTest::LogCapture log;
        auto keychain = Open();
        std::string secret;
        EXPECT_EQ(Get(*keychain, account, secret), 0);
        EXPECT_EQ(secret, "hunter2");
        EXPECT_EQ(keychain->SetValue("other", "v"), 1);
        // A password that no longer opens it cannot be replaced either: 1, and nothing is lost.
        DVPlatform::DeleteHostRegistryValue(DVPlatform::RegistryRoot::CurrentUser, keychain->LockEntrySubKey(),
                                            UTF8ToWide(keychain->LockEntryName()));
    }
    VelmoorTest::LogCapture log;
    auto keychain = Open();
    std::string secret = "unchanged";
    // With the lock entry gone, the old record no longer opens and the reset cannot write a new
    // one. The key chain has to give up with 1 instead of trying again without end.
    EXPECT_EQ(Get(*keychain, account, secret), 1);
    EXPECT_EQ(keychain->SetValue(account, "v"), 1);
    EXPECT_EQ(StoredRows("Stored"), 2u);
}
