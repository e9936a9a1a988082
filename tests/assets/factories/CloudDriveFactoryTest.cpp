#include <gtest/gtest.h>

#include "assets/StorageLocation.h"
#include "assets/factories/CloudDriveFactory.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "streams/fs/CloudDrive.h"
#include "tests/assets/factories/FactoryTestSupport.h"
#include "tests/streams/fs/IdleCloudDrive.h"

namespace VelmoorAssetsTest {
namespace {

using namespace DraveneMIMEEngineCommon;

class FakeDrive : public VelmoorTest::IdleCloudDrive {
public:
    using IdleCloudDrive::IdleCloudDrive;
    std::string ClientId() const { return clientId_; }
    std::string ClientSecret() const { return clientSecret_; }
    std::string Redirect() const { return redirectURI_; }
};

class CloudDriveFactory : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int provider = 1; provider <= 4; ++provider)
            EXPECT_TRUE(RegisterCloudDriveCreator(provider, [provider](std::shared_ptr<CloudDriveCredentials> credentials,
                                                                       const std::string& id, const std::string& secret,
                                                                       const std::string& redirect) {
                return std::make_shared<FakeDrive>(provider, credentials, id, secret, redirect);
            }));
        EXPECT_FALSE(RegisterCloudDriveCreator(5, nullptr));
        InstallTestOAuthClientSettings();
    }
    void TearDown() override
    {
        ClearFactoryRegistrations();
    }
};

TEST_F(CloudDriveFactory, PCloudFolderBecomesACloudLocation)
{
    auto location = CreateCloudDrive(4, "account-key", u"Backups", 5000, 3, 2, "loc-1", 0x11);
    ASSERT_NE(location, nullptr);
    const auto path = location->GetPath();
    EXPECT_EQ(path.GetScheme(), DVFileSystem::Cloud);
    EXPECT_EQ(path.path, u"/Backups");
    EXPECT_EQ(location->maxSize, 5000u);
    EXPECT_EQ(location->priority, 3);
    EXPECT_EQ(location->status, 2);
    EXPECT_EQ(location->locationId, "loc-1");
    EXPECT_EQ(location->flags, 0x11u);
    EXPECT_EQ(location->GetProvider(), ProviderPCloud);

    auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(path.traits);
    ASSERT_NE(traits, nullptr);
    auto drive = std::dynamic_pointer_cast<FakeDrive>(traits->drive);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetProviderType(), CloudPCloud);
    EXPECT_EQ(drive->GetCredentials()->GetAccountKey(), "account-key");
    EXPECT_EQ(drive->ClientId(), "pcloud-id");
    EXPECT_EQ(drive->ClientSecret(), "pcloud-secret");
    EXPECT_EQ(drive->Redirect(), "http://localhost:50169/com.orvane.velmoor.oauth2redirect");
}

TEST_F(CloudDriveFactory, EachProviderGetsItsOwnClientValues)
{
    const std::pair<int, const char*> table[] = {{1, "google-id"}, {2, "dropbox-key"}, {3, "ms-id"}, {4, "pcloud-id"}};
    for (const auto& [provider, id] : table) {
        auto location = CreateCloudDrive(provider, "", u"/a/b", 0, 0, 0, "", 0);
        ASSERT_NE(location, nullptr) << provider;
        auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(location->GetPath().traits);
        EXPECT_EQ(std::static_pointer_cast<FakeDrive>(traits->drive)->ClientId(), id);
        EXPECT_EQ(location->GetPath().path, u"/a/b");
    }
}

TEST_F(CloudDriveFactory, UnknownOrUnregisteredProvidersGiveNothing)
{
    EXPECT_EQ(CreateCloudDrive(0, "key", u"Backups", 0, 0, 0, "", 0), nullptr);
    EXPECT_EQ(CreateCloudDrive(5, "key", u"Backups", 0, 0, 0, "", 0), nullptr);
    ClearStoreCreatorRegistrations();
    EXPECT_EQ(CreateCloudDrive(4, "key", u"Backups", 0, 0, 0, "", 0), nullptr);
}

}  // namespace
}  // namespace VelmoorAssetsTest
