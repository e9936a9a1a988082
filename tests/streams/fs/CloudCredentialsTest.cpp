#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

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
