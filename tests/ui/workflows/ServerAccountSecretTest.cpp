// The server account's secret as the add-backup workflow keeps it: the key-chain service by
// source type, the key, the NTLM account name and the Exchange consumer/business type.
#include <gtest/gtest.h>

#include "assets/ServerConfiguration.h"
#include "streams/security/SecureStorageKeys.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "ui/workflows/ServerAccountSecret.h"

using namespace VMRAppCommon;
using DraveneMIMEEngineCommon::JoinAndEncodeBase64;
using DraveneMIMEEngineCommon::ServerConfiguration;

namespace {

std::shared_ptr<ServerConfiguration> Configuration(int type, int authentication = 0)
{
    auto configuration = std::make_shared<ServerConfiguration>();
    configuration->ServerType = type;
    configuration->AuthenticationType = authentication;
    configuration->ServerHostName = "mail.example.org";
    return configuration;
}

}  // namespace

TEST(ServerAccountSecretTest, EachServerTypeKeepsItsSecretUnderItsService)
{
    struct Case {
        int type;
        const char* service;
        int typeAfter;
    };
    const Case cases[] = {
        {25, "orvane.velmoor.gmailauth", 25},     {26, "orvane.velmoor.imap365oauth", 26},
        {27, "orvane.velmoor.imap365oauth", 27},  {41, "orvane.velmoor.ewsoauth", 41},
        {43, "orvane.velmoor.ewsoauth", 42},      {42, "orvane.velmoor.ewslogin", 42},
        {19, "orvane.velmoor.imaplogin", 19},     {34, "orvane.velmoor.imaplogin", 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        VelmoorTest::MemoryKeychain keychain;
        VelmoorTest::KeychainScope scope(&keychain);
        const std::string key = JoinAndEncodeBase64(c.service, "joe@example.org");
        keychain.values[key] = "stale";
        auto configuration = Configuration(c.type);
        ServerAccountRecord record;
        std::u16string error;
        ASSERT_EQ(KeepServerAccount(configuration, "joe@example.org", "s3cret", record, error), 0);
        EXPECT_EQ(keychain.values.size(), 1u);
        EXPECT_EQ(keychain.Value(key), "s3cret");
        EXPECT_EQ(configuration->AuthenticationToken, key);
        EXPECT_EQ(configuration->ServerType, c.typeAfter);
        EXPECT_EQ(record.secretKey, key);
        EXPECT_EQ(record.accountName, "joe@example.org");
        EXPECT_EQ(record.serverDisplayName, u"mail.example.org");
        EXPECT_EQ(record.configuration, configuration);
        EXPECT_TRUE(error.empty());
    }
}

TEST(ServerAccountSecretTest, AServerTypeWithoutAServiceStoresNothing)
{
    for (int type : {0, 16, 999}) {
        SCOPED_TRACE(type);
        VelmoorTest::MemoryKeychain keychain;
        VelmoorTest::KeychainScope scope(&keychain);
        auto configuration = Configuration(type);
        ServerAccountRecord record;
        std::u16string error;
        EXPECT_NE(KeepServerAccount(configuration, "joe@example.org", "s3cret", record, error), 0);
        EXPECT_TRUE(keychain.values.empty());
        EXPECT_TRUE(configuration->AuthenticationToken.empty());
        EXPECT_FALSE(record.configuration);
        EXPECT_TRUE(record.secretKey.empty());
        EXPECT_EQ(error, u"Unknown error occurred.");
    }
    // Nor does a missing configuration or key chain go on as if the secret were kept.
    ServerAccountRecord record;
    std::u16string error;
    EXPECT_NE(KeepServerAccount(nullptr, "joe@example.org", "s3cret", record, error), 0);
    VelmoorTest::KeychainScope none(nullptr);
    EXPECT_NE(KeepServerAccount(Configuration(19), "joe@example.org", "s3cret", record, error), 0);
    EXPECT_FALSE(record.configuration);
}

TEST(ServerAccountSecretTest, AccountNamesAndExchangeTypesFollowTheAccount)
{
    struct Case {
        int type;
        int authentication;
        const char* account;
        const char* accountAfter;
        int typeAfter;
    };
    const Case cases[] = {
        // NTLM: two at signs lose the last and what follows; one stays.
        {42, 3, "joe@corp@example.org", "joe@corp", 42},
        {42, 3, "joe@example.org", "joe@example.org", 42},
        {42, 0, "joe@corp@example.org", "joe@corp@example.org", 42},
        {19, 3, "a@b@c@example.org", "a@b@c", 19},
        // Exchange: Microsoft's consumer domains in any letter case make it 43, others 42.
        {42, 0, "Joe@HotMail.COM", "Joe@HotMail.COM", 43},
        {42, 0, "joe@outlook.com", "joe@outlook.com", 43},
        {43, 0, "joe@example.org", "joe@example.org", 42},
        {43, 0, "joe@notoutlook.com", "joe@notoutlook.com", 42},
        {43, 0, "joe@OUTLOOK.com", "joe@OUTLOOK.com", 43},
        // Other types keep theirs whatever the domain.
        {19, 0, "joe@outlook.com", "joe@outlook.com", 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        VelmoorTest::MemoryKeychain keychain;
        VelmoorTest::KeychainScope scope(&keychain);
        auto configuration = Configuration(c.type, c.authentication);
        ServerAccountRecord record;
        std::u16string error;
        ASSERT_EQ(KeepServerAccount(configuration, c.account, "s3cret", record, error), 0);
        EXPECT_EQ(record.accountName, c.accountAfter);
        EXPECT_EQ(configuration->ServerType, c.typeAfter);
        // The key stays the one of the account as it was signed in.
        EXPECT_EQ(record.secretKey, JoinAndEncodeBase64(ServerAccountService(c.type), c.account));
    }
}

TEST(ServerAccountSecretTest, ASecretIsForgottenOnlyWhenNoProfileSignsInWithIt)
{
    DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
    VelmoorTest::TempDir temp;
    VelmoorTest::EngineStart engine(temp / "data");
    ASSERT_EQ(engine.Start(), 0);
    VelmoorTest::MemoryKeychain keychain;
    VelmoorTest::KeychainScope scope(&keychain);
    const std::string used = JoinAndEncodeBase64("orvane.velmoor.imaplogin", "joe@example.org");
    const std::string unused = JoinAndEncodeBase64("orvane.velmoor.imaplogin", "ann@example.org");
    auto account = Configuration(19);
    account->Port = 1;
    account->AuthenticationToken = used;
    VMRAppCommon::ProfilePtr made;
    ASSERT_EQ(engine.ProfileManager()->SetupProfile(VelmoorTest::IMAPProfileSetup(account, temp / "stores"), nullptr,
                                                    nullptr, nullptr, true, made),
              0);
    keychain.values = {{used, "one"}, {unused, "two"}};

    ForgetUnusedServerAccountSecret(engine.ProfileManager(), used);
    ForgetUnusedServerAccountSecret(nullptr, unused);
    EXPECT_EQ(keychain.values.size(), 2u);
    ForgetUnusedServerAccountSecret(engine.ProfileManager(), unused);
    EXPECT_EQ(keychain.values, (std::map<std::string, std::string>{{used, "one"}}));
    made.reset();
    engine.Stop();
}
