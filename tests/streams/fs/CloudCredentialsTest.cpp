#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "streams/fs/CloudDrive.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/SecureStorageKeys.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class MapKeychain : public ISecureStorage {
public:
    int SetValue(const std::string& key, const std::string& secret) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        values[key] = secret;
        return refuse ? 1 : 0;
    }
    int GetValue(std::string& key, std::string& secret, const std::shared_ptr<CredentialVerifier>&, bool, bool,
                 const std::shared_ptr<DraveneCommon::ICancelable>&, const std::shared_ptr<void>&) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        auto it = values.find(key);
        if (it == values.end())
            return 1;
        secret = it->second;
        return 0;
    }
    int RemoveValue(const std::string& key) override
    {
        values.erase(key);
        return 0;
    }

    std::map<std::string, std::string> values;
    std::mutex mutex;
    bool refuse = false;
};

class KeychainScope {
public:
    explicit KeychainScope(ISecureStorage* storage) : saved_(GetSecureKeychainStorage()) { SetSecureKeychainStorage(storage); }
    ~KeychainScope() { SetSecureKeychainStorage(saved_); }

private:
    ISecureStorage* saved_;
};

}  // namespace

TEST(CloudDriveCredentials, KeychainValueSplitsIntoTheTokenPair)
{
    MapKeychain keychain;
    KeychainScope scope(&keychain);
    keychain.values = {{"k1", "3|a|b|5|r|e|f"}, {"k2", "2|ab"}, {"k3", "no separator"}, {"k4", "x|y"},
                       {"k5", "99|ab|1|c"}};
    struct {
        const char* key;
        const char* access;
        const char* refresh;
    } const cases[] = {{"k1", "a|b", "r|e|f"}, {"k2", "ab", ""}, {"k3", "", ""},
                       {"k4", "", ""},          {"k5", "ab|1|c", ""}, {"missing", "", ""}, {"", "", ""}};
    for (const auto& c : cases) {
        CloudDriveCredentials credentials{std::string(c.key)};
        EXPECT_EQ(credentials.GetAccessToken(), c.access) << c.key;
        EXPECT_EQ(credentials.GetRefreshToken(), c.refresh) << c.key;
        EXPECT_EQ(credentials.GetAccountKey(), c.key);
    }
}

// One address signed in with two providers keeps two token pairs, and a saved pair reads back.
TEST(CloudDriveCredentials, NewAccountsNameTheirProvider)
{
    MapKeychain keychain;
    KeychainScope scope(&keychain);
    CloudDriveCredentials google(CloudGoogleDrive, "user@example.org");
    CloudDriveCredentials dropbox(CloudDropbox, "user@example.org");
    EXPECT_NE(google.GetAccountKey(), dropbox.GetAccountKey());
    EXPECT_EQ(google.GetAccountKey(), JoinAndEncodeBase64("orvane.velmoor.cloudlogin.1", "user@example.org"));
    EXPECT_TRUE(google.SaveUserTokenCredentials("g|access", "g-refresh"));
    EXPECT_TRUE(dropbox.SaveUserTokenCredentials("d-access", "d-refresh"));
    EXPECT_EQ(CloudDriveCredentials(google.GetAccountKey()).GetAccessToken(), "g|access");
    EXPECT_EQ(CloudDriveCredentials(google.GetAccountKey()).GetRefreshToken(), "g-refresh");
    EXPECT_EQ(CloudDriveCredentials(dropbox.GetAccountKey()).GetAccessToken(), "d-access");

    keychain.refuse = true;
    EXPECT_FALSE(google.SaveUserTokenCredentials("new", "pair"));
    EXPECT_EQ(google.GetAccessToken(), "new");  // kept in memory all the same
}

// Readers on other threads always see one whole token (run under TSan for the race itself).
TEST(CloudDriveCredentials, TokenReplacedWhileRead)
{
    CloudDriveCredentials credentials{std::string()};
    const std::string a(200, 'a'), b(300, 'b');
    credentials.SetAccessToken(a);
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            credentials.SetAccessToken(i % 2 ? a : b);
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string seen = credentials.GetAccessToken();
        ASSERT_TRUE(seen == a || seen == b);
    }
    writer.join();
}

TEST(CloudDriveCredentials, StoredFormReadsBackThroughTheKeychainReader)
{
    MapKeychain keychain;
    KeychainScope scope(&keychain);
    struct {
        const char* access;
        const char* refresh;
        const char* stored;
    } const cases[] = {
        {"", "", "0||0|"},
        {"abc", "", "3|abc|0|"},
        {"", "r", "0||1|r"},
        {"a|b", "r|e|f", "3|a|b|5|r|e|f"},
        {"|", "||", "1|||2|||"},
        {"ya29.token", "1//refresh", "10|ya29.token|10|1//refresh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CloudDriveCredentials::SerializeTokens(c.access, c.refresh), c.stored) << c.stored;
        CloudDriveCredentials saved(CloudGoogleDrive, "user@example.org");
        ASSERT_TRUE(saved.SaveUserTokenCredentials(c.access, c.refresh));
        EXPECT_EQ(keychain.values[saved.GetAccountKey()], c.stored);
        CloudDriveCredentials read(saved.GetAccountKey());
        // A stored pair of two empty tokens still holds "|", so it is read (as two empty tokens).
        EXPECT_EQ(read.GetAccessToken(), c.access) << c.stored;
        EXPECT_EQ(read.GetRefreshToken(), c.refresh) << c.stored;
    }
}

TEST(CloudDriveCredentials, AccountNameIsTheKeysSecondPart)
{
    struct {
        const char* key;
        const char* account;
    } const cases[] = {
        {"", ""},
        {"not base64 at all!", ""},
        {"c2VydmljZW9ubHk=", ""},  // "serviceonly": no bar
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudDriveCredentials(std::string(c.key)).GetAccountName(), c.account) << c.key;

    const struct {
        const char* account;
        const char* expected;
    } made[] = {{"user@example.org", "user@example.org"}, {"dbid:AAB|x", "dbid:AAB"}, {"12345", "12345"}};
    for (const auto& m : made) {
        CloudDriveCredentials credentials(CloudDropbox, m.account);
        EXPECT_EQ(credentials.GetAccountName(), m.expected) << m.account;
        EXPECT_EQ(credentials.GetAccountKey(), JoinAndEncodeBase64("orvane.velmoor.cloudlogin.2", m.account));
        EXPECT_EQ(CloudDriveCredentials(credentials.GetAccountKey()).GetAccountName(), m.expected);
    }
    EXPECT_EQ(CloudDriveCredentials(JoinAndEncodeBase64("orvane.velmoor.cloudlogin", "")).GetAccountName(), "");
}

// Every account without an id would share the one key of the service and "|": none is made, and
// saving stores nothing.
TEST(CloudDriveCredentials, EmptyAccountIdGetsNoKeyAndStoresNothing)
{
    MapKeychain keychain;
    KeychainScope scope(&keychain);
    CloudDriveCredentials credentials(CloudOneDrive, "");
    EXPECT_EQ(credentials.GetAccountKey(), "");
    EXPECT_FALSE(credentials.SaveUserTokenCredentials("access", "refresh"));
    EXPECT_TRUE(keychain.values.empty());
    EXPECT_EQ(credentials.GetAccessToken(), "access");

    credentials.SetUserName("someone");
    EXPECT_EQ(credentials.GetAccountName(), "someone");
    credentials.SetUserName("");
    EXPECT_EQ(credentials.GetAccountKey(), "");
}

// A keychain that cannot overwrite an entry (answer 2) gets it removed and written once more.
TEST(CloudDriveCredentials, SecondSaveReplacesTheEarlierValue)
{
    class OverwriteRefusing : public MapKeychain {
    public:
        int SetValue(const std::string& key, const std::string& secret) override
        {
            if (values.count(key))
                return 2;
            values[key] = secret;
            return 0;
        }
    } keychain;
    KeychainScope scope(&keychain);
    CloudDriveCredentials credentials(CloudPCloud, "42");
    EXPECT_TRUE(credentials.SaveUserTokenCredentials("first", ""));
    EXPECT_TRUE(credentials.SaveUserTokenCredentials("second", "r"));
    EXPECT_EQ(keychain.values[credentials.GetAccountKey()], "6|second|1|r");
}

// A re-authentication swaps the pair of a record that a running drive reads on other threads:
// eight readers always see a pair that was written together (run under TSan for the race itself).
TEST(CloudDriveCredentials, ReauthenticationSwapsThePairUnderRunningReaders)
{
    MapKeychain keychain;
    KeychainScope scope(&keychain);
    CloudDriveCredentials credentials(CloudGoogleDrive, "user@example.org");
    const std::string accessA(200, 'a'), refreshA(64, 'A'), accessB(300, 'b'), refreshB(96, 'B');
    credentials.SetTokens(accessA, refreshA);
    std::atomic<bool> done {false};
    std::atomic<int> torn {0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                std::lock_guard<std::recursive_mutex> hold(credentials.lock);
                const std::string access = credentials.GetAccessToken();
                const std::string refresh = credentials.GetRefreshToken();
                if (!((access == accessA && refresh == refreshA) || (access == accessB && refresh == refreshB)))
                    ++torn;
            }
        });
    }
    for (int i = 0; i < 10000; ++i) {
        if (i % 2)
            credentials.SaveUserTokenCredentials(accessA, refreshA);
        else
            credentials.SaveUserTokenCredentials(accessB, refreshB);
    }
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(credentials.GetAccessToken(), accessA);
    EXPECT_EQ(keychain.values[credentials.GetAccountKey()], CloudDriveCredentials::SerializeTokens(accessA, refreshA));
}
