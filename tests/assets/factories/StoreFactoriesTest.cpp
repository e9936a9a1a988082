#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "assets/OAuthTokenRefresher.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "tests/assets/factories/FactoryTestSupport.h"
#include "core/text/CodePageRegistry.h"
#include "tests/support/LogCapture.h"

namespace VelmoorAssetsTest {
using VelmoorTest::LogCapture;
namespace {

using namespace DraveneMIMEEngineCommon;

// A store that keeps the arguments its creator received.
class FakeSourceStore : public AssetStoreBase {
public:
    explicit FakeSourceStore(const SourceStoreArguments& arguments)
        : AssetStoreBase(arguments.storePath, arguments.displayName, arguments.sourceType, arguments.databasePath),
          arguments(arguments) {}
    bool SupportsContentType(int) override { return true; }
    SourceStoreArguments arguments;
};

class FakeRefresher : public IOAuthTokenRefresher {
public:
    FakeRefresher(std::string kind, std::string id, std::string secret, std::string scope = {})
        : kind(std::move(kind)), id(std::move(id)), secret(std::move(secret)), scope(std::move(scope)) {}
    int RefreshToken(std::string&, std::string&, std::shared_ptr<DraveneCommon::ILogger>) override { return 2; }
    std::string kind, id, secret, scope;
};

class FakeServerStore : public ServerAssetStoreBase {
public:
    FakeServerStore(int type, const std::u16string& name, std::shared_ptr<ServerConfiguration> configuration,
                    const std::u16string& databasePath)
        : ServerAssetStoreBase(u"", name, type, databasePath), configuration(std::move(configuration)) {}
    bool SupportsContentType(int) override { return true; }
    std::shared_ptr<ServerConfiguration> GetServerConfiguration() override { return configuration; }
    void SetServerConfiguration(std::shared_ptr<ServerConfiguration> value) override { configuration = value; }
    void SetTokenRefresher(std::shared_ptr<IOAuthTokenRefresher> refresher) override
    {
        ++refresherCalls;
        this->refresher = std::move(refresher);
    }
    std::shared_ptr<ServerConfiguration> configuration;
    std::shared_ptr<IOAuthTokenRefresher> refresher;
    int refresherCalls = 0;
};

std::shared_ptr<FakeRefresher> AsFake(const std::shared_ptr<IOAuthTokenRefresher>& refresher)
{
    return std::dynamic_pointer_cast<FakeRefresher>(refresher);
}

class StoreFactories : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int type = -1; type <= 46; ++type) {
            const bool accepted = RegisterSourceStoreCreator(type, [](const SourceStoreArguments& arguments) {
                return std::make_shared<FakeSourceStore>(arguments);
            });
            EXPECT_EQ(accepted, IsSourceStoreType(type)) << type;
            RegisterServerStoreCreator(type, [](int t, const std::u16string& name,
                                                std::shared_ptr<ServerConfiguration> configuration,
                                                const std::u16string& databasePath) {
                return std::make_shared<FakeServerStore>(t, name, configuration, databasePath);
            });
        }
        RegisterOAuthRefresherCreators(
            [](const std::string& id, const std::string& secret) {
                return std::make_shared<FakeRefresher>("gmail", id, secret);
            },
            [](const std::string& id, const std::string& secret, const std::string& scope) {
                return std::make_shared<FakeRefresher>("microsoft", id, secret, scope);
            });
        InstallTestOAuthClientSettings();
    }
    void TearDown() override
    {
        ClearFactoryRegistrations();
    }

    LocationList Local(const std::u16string& path = u"\\mail\\source")
    {
        return {MakeLocalStorageLocation(path, 0, 0, 0, "loc", 0)};
    }

    int Create(int type, std::shared_ptr<AssetStoreBase>& store, const std::string& key = {}, int mode = 0,
               int codePage = 0, LocationList locations = {})
    {
        if (locations.empty())
            locations = Local();
        return CreateSourceStore(type, u"Display", key, locations, u"", store, mode, codePage);
    }

    static std::shared_ptr<FakeSourceStore> Fake(const std::shared_ptr<AssetStoreBase>& store)
    {
        return std::dynamic_pointer_cast<FakeSourceStore>(store);
    }

    static constexpr const char* kArchiveKey = "0123abcd-4567-89ef-ABCD-0123456789ab";
};

TEST_F(StoreFactories, TypesWithoutAStoreLeaveTheOutArgumentUntouched)
{
    auto sentinel = std::make_shared<FakeSourceStore>(SourceStoreArguments {});
    for (int type : {5, 11, 12, 13, 14, 15, 19, 20, 25, 36, 41, 45, -1}) {
        std::shared_ptr<AssetStoreBase> store = sentinel;
        EXPECT_EQ(Create(type, store), 2) << type;
        EXPECT_EQ(store, sentinel) << type;
    }
    // A kind whose library registered nothing builds nothing either; the Outlook MAPI store has no
    // layer on this host.
    ClearStoreCreatorRegistrations();
    std::shared_ptr<AssetStoreBase> store = sentinel;
    EXPECT_EQ(Create(16, store), 2);
    EXPECT_EQ(store, sentinel);
    // Nor does a store without a storage location.
    EXPECT_EQ(CreateSourceStore(7, u"Display", "", {}, u"", store, 0, 0), 2);
    EXPECT_EQ(store, sentinel);
}

TEST_F(StoreFactories, EveryStoreTypeReachesItsCreatorWithItsArguments)
{
    for (int type : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 16, 17, 18, 21, 37, 38, 39, 40}) {
        std::shared_ptr<AssetStoreBase> store;
        ASSERT_EQ(Create(type, store, kArchiveKey, 0), 0) << type;
        auto fake = Fake(store);
        ASSERT_NE(fake, nullptr);
        EXPECT_EQ(fake->arguments.sourceType, type);
        EXPECT_EQ(fake->GetStorePath(), u"\\mail\\source");
        EXPECT_EQ(fake->GetStoreName(), u"Display");
        EXPECT_EQ(fake->arguments.locations.size(), 1u);
    }
}

TEST_F(StoreFactories, RemoteFirstLocationGivesAnEmptyStorePathButMAPIItsText)
{
    LocationList ftp {MakeFTPStorageLocation("ftp.example.com", 21, 0, "account", u"/backups", 0, 0, 0, "id", 0)};
    for (int type : {7, 16}) {
        std::shared_ptr<AssetStoreBase> store;
        ASSERT_EQ(Create(type, store, {}, 0, 0, ftp), 0);
        EXPECT_EQ(Fake(store)->arguments.storePath, u"");
        EXPECT_EQ(Fake(store)->arguments.firstLocationPath, u"/backups");
    }
}

TEST_F(StoreFactories, AppleMailKindIsDetectedOnlyInOpenMode1)
{
    int detectorCalls = 0;
    int answer = 0;
    int found = 39;
    RegisterAppleMailKindDetector([&](const std::u16string& folder, int& type) {
        ++detectorCalls;
        EXPECT_EQ(folder, u"\\mail\\source");
        type = answer == 0 ? found : 255;
        return answer;
    });
    std::shared_ptr<AssetStoreBase> store;
    ASSERT_EQ(Create(0, store, {}, 1), 0);
    EXPECT_EQ(Fake(store)->arguments.sourceType, 39);
    EXPECT_EQ(detectorCalls, 1);

    ASSERT_EQ(Create(0, store, {}, 0), 0);
    EXPECT_EQ(Fake(store)->arguments.sourceType, 0);
    EXPECT_EQ(detectorCalls, 1);

    // Types that are no Apple Mail kind are never inspected.
    ASSERT_EQ(Create(3, store, {}, 1), 0);
    EXPECT_EQ(Fake(store)->arguments.openMode, 1);
    EXPECT_EQ(detectorCalls, 1);

    answer = 7;
    auto before = store;
    EXPECT_EQ(Create(38, store, {}, 1), 7);
    EXPECT_EQ(store, before);
}

TEST_F(StoreFactories, ArchiveKeysMustBeWholeUUIDTexts)
{
    std::shared_ptr<AssetStoreBase> store;
    ASSERT_EQ(Create(18, store, kArchiveKey), 0);
    EXPECT_EQ(boost::uuids::to_string(Fake(store)->arguments.archiveId), "0123abcd-4567-89ef-abcd-0123456789ab");
    const char* bad[] = {"", "not a uuid", "{0123abcd-4567-89ef-abcd-0123456789ab}",
                         "0123abcd-4567-89ef-abcd-0123456789ab ", "0123abcd4567-89ef-abcd-0123456789ab-",
                         "0123abcd-4567-89ef-abcd-0123456789ag"};
    for (const char* key : bad) {
        for (int type : {18, 21}) {
            auto before = store;
            EXPECT_THROW(Create(type, store, key), boost::bad_lexical_cast) << key;
            EXPECT_EQ(store, before);
        }
    }
    // Other types never read the key.
    EXPECT_EQ(Create(7, store, "not a uuid"), 0);
}

TEST_F(StoreFactories, PSTStoresGetTheTextEncodingOfTheirCodePage)
{
    std::shared_ptr<AssetStoreBase> store;
    ASSERT_EQ(Create(10, store, {}, 0, 0), 0);
    EXPECT_EQ(Fake(store)->arguments.textEncoding, nullptr);
    ASSERT_EQ(Create(40, store, {}, 0, 20127), 0);
    ASSERT_NE(Fake(store)->arguments.textEncoding, nullptr);
    EXPECT_EQ(Fake(store)->arguments.textEncoding, DraveneStringUtilities::EncodingForCodePage(20127));
    ASSERT_EQ(Create(7, store, {}, 0, 20127), 0);
    EXPECT_EQ(Fake(store)->arguments.textEncoding, nullptr);
}

TEST_F(StoreFactories, ServerStoresAndTheirTokenRefreshers)
{
    struct Case {
        int type;
        int authentication;
        int refresherCalls;
        const char* refresherKind;  // nullptr: an empty refresher
    };
    const Case cases[] = {
        {25, 2, 1, "gmail"}, {25, 0, 0, nullptr},     {27, 2, 1, "microsoft"}, {41, 2, 1, "microsoft"},
        {42, 2, 1, nullptr}, {34, 2, 1, nullptr},     {44, 2, 1, nullptr},     {19, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto configuration = std::make_shared<ServerConfiguration>();
        configuration->ServerType = c.type;
        configuration->AuthenticationType = c.authentication;
        std::shared_ptr<ServerAssetStoreBase> store;
        ASSERT_EQ(CreateServerStore(c.type, u"Account", configuration, u"", store), 0);
        auto fake = std::dynamic_pointer_cast<FakeServerStore>(store);
        ASSERT_NE(fake, nullptr);
        EXPECT_EQ(fake->GetStoreType(), c.type);
        EXPECT_EQ(fake->configuration, configuration);
        EXPECT_EQ(fake->refresherCalls, c.refresherCalls);
        if (c.refresherKind)
            EXPECT_EQ(AsFake(fake->refresher)->kind, c.refresherKind);
        else
            EXPECT_EQ(fake->refresher, nullptr);
    }
}

TEST_F(StoreFactories, UnhandledServerTypeIsLoggedAndBuildsNothing)
{
    for (int type : {20, 7, 45}) {
        LogCapture log;
        auto sentinel = std::make_shared<FakeServerStore>(19, u"", nullptr, u"");
        std::shared_ptr<ServerAssetStoreBase> store = sentinel;
        EXPECT_EQ(CreateServerStore(type, u"Account", std::make_shared<ServerConfiguration>(), u"", store), 2);
        EXPECT_EQ(store, sentinel);
        EXPECT_THAT(log.Text(), ::testing::HasSubstr("ERROR: Unhandled type of server store: " +
                                                     std::to_string(type) + "\n"));
    }
}

TEST_F(StoreFactories, OAuthHandlersReadTheClientSettings)
{
    EXPECT_EQ(CreateServerOAuthHandler(nullptr), nullptr);
    auto configuration = std::make_shared<ServerConfiguration>();
    struct Case {
        int type;
        const char* kind;
        const char* id;
        const char* secret;
        const char* scope;
    };
    const Case cases[] = {
        {25, "gmail", "google-id", "google-secret", ""},
        {26, "microsoft", "ms-id", "ms-secret",
         "https:%2f%2foutlook.office.com%2fIMAP.AccessAsUser.All%20openid%20email%20offline_access"},
        {27, "microsoft", "ms-id", "ms-secret",
         "https:%2f%2foutlook.office.com%2fIMAP.AccessAsUser.All%20openid%20email%20offline_access"},
        {41, "microsoft", "ms-id", "ms-secret",
         "https:%2f%2foutlook.office.com%2fEWS.AccessAsUser.All%20openid%20email%20offline_access"},
        {43, "microsoft", "ms-id", "ms-secret",
         "https:%2f%2foutlook.office.com%2fEWS.AccessAsUser.All%20openid%20email%20offline_access"},
    };
    for (const auto& c : cases) {
        configuration->ServerType = c.type;
        auto refresher = AsFake(CreateServerOAuthHandler(configuration));
        ASSERT_NE(refresher, nullptr) << c.type;
        EXPECT_EQ(refresher->kind, c.kind);
        EXPECT_EQ(refresher->id, c.id);
        EXPECT_EQ(refresher->secret, c.secret);
        EXPECT_EQ(refresher->scope, c.scope);
    }
    for (int type : {42, 44, 34, 35, 19, 22}) {
        configuration->ServerType = type;
        EXPECT_EQ(CreateServerOAuthHandler(configuration), nullptr) << type;
    }
}

}  // namespace
}  // namespace VelmoorAssetsTest
