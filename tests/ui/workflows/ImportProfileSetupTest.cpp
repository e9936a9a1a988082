#include "ui/workflows/ImportProfileSetup.h"

#include <gtest/gtest.h>

#include "agents/spaces/SpaceStorageLocation.h"
#include "core/text/StringConversions.h"
#include "stores/localmail/EMLAssetStore.h"
#include "tests/support/TempDir.h"

namespace ImportProfileSetupTest {

using namespace VMRAppCommon;

// A store that reports the type the case needs; only its type and path are read.
class TypedStore : public DraveneMIMEEngineCommon::EMLAssetStore {
public:
    TypedStore(const std::u16string& path, int type) : EMLAssetStore(path, u"", 1, u""), type_(type) {}
    int GetStoreType() override { return type_; }

private:
    int type_;
};

std::string Utf8(const std::u16string& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

TEST(ImportProfileSetup, SourceStorageAndViewCacheInOrder)
{
    ImportSetupChoices choices;
    choices.source = std::make_shared<TypedStore>(u"\\home\\ann\\mail", 6);
    choices.folderStates = {{"b", 1}, {"a", 0}};
    choices.profileName = u"MBOX Data Import";
    auto own = std::make_shared<SpaceStorageLocation>("com.orvane.space.localdisk",
                                                      DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), u"\\backups\\one"),
                                                      u"one", 500, 0, 0, "old-uid", 3, 0);
    choices.storage = {{own}};
    const struct {
        int replicationMode;
        int expected;
    } modes[] = {{-1, 3}, {1, 1}};
    for (const auto& mode : modes) {
        choices.replicationMode = mode.replicationMode;
        auto setup = BuildImportProfileSetup(choices, u"\\data\\profile", "p-1");
        ASSERT_TRUE(setup);
        EXPECT_EQ(setup->profileType, 1);
        EXPECT_EQ(setup->sourceType, 6);
        EXPECT_TRUE(setup->newFolderMode);
        EXPECT_EQ(setup->folderQueryStatuses, choices.folderStates);
        ASSERT_EQ(setup->stores.size(), 3u);
        const auto& source = *setup->stores[0];
        EXPECT_EQ(Utf8(source.storeName), "Backup Source");
        EXPECT_EQ(source.storeRole, 0);
        EXPECT_FALSE(source.openNow);
        EXPECT_FALSE(source.securityData);
        ASSERT_EQ(source.locations.size(), 1u);
        EXPECT_EQ(Utf8(source.locations[0]->path.path), Utf8(choices.source->GetStorePath()));
        EXPECT_EQ(source.locations[0]->spaceUID, "com.orvane.space.localdisk");
        const auto& storage = *setup->stores[1];
        EXPECT_EQ(storage.storeType, 21);
        EXPECT_EQ(storage.storeRole, 1);
        EXPECT_TRUE(storage.openNow);
        EXPECT_EQ(storage.storeFlags, 0u);
        ASSERT_EQ(storage.locations.size(), 1u);
        EXPECT_EQ(storage.locations[0]->maxSize, 500u);
        EXPECT_NE(storage.locations[0]->locationUID, "old-uid");
        EXPECT_EQ(storage.locations[0]->replicationModeOverride, mode.expected);
        const auto& preview = *setup->stores[2];
        EXPECT_EQ(preview.storeType, 17);
        EXPECT_EQ(preview.storeRole, 2);
        ASSERT_EQ(preview.locations.size(), 1u);
        EXPECT_EQ(Utf8(preview.locations[0]->path.path), "\\data\\profile\\" + preview.storeUID + "\\orvane.previewcache");
    }
}

TEST(ImportProfileSetup, AProtectedCollectionIsFoundByItsFolderNameAndKeepsItsKey)
{
    VelmoorTest::TempDir dir;
    ImportSetupChoices choices;
    choices.source = std::make_shared<TypedStore>(u"\\media\\archives\\3f2504e0-4f89-41d3-9a0c-0305e82c33aa", 21);
    choices.storeKey.assign(32, 0x5a);
    choices.publicKeyPem = "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n";
    choices.securityMode = 1;
    choices.appPublicKeyPem = "app key";
    choices.storage = {{}};
    auto setup = BuildImportProfileSetup(choices, u"\\data", "p-2");
    ASSERT_TRUE(setup);
    const auto& source = *setup->stores[0];
    EXPECT_TRUE(source.openNow);
    ASSERT_EQ(source.locations.size(), 1u);
    EXPECT_EQ(Utf8(source.locations[0]->path.path), "\\media\\archives");
    EXPECT_EQ(source.locations[0]->locationUID, "3f2504e0-4f89-41d3-9a0c-0305e82c33aa");
    ASSERT_TRUE(source.securityData && source.publicKey);
    EXPECT_EQ(*source.securityData, choices.storeKey);
    EXPECT_EQ(*source.publicKey, choices.publicKeyPem);
    // The new storage gets a key of its own under the application's key.
    const auto& storage = *setup->stores[1];
    ASSERT_TRUE(storage.securityData);
    EXPECT_EQ(storage.securityData->size(), 32u);
    EXPECT_NE(*storage.securityData, choices.storeKey);
    EXPECT_EQ(*storage.publicKey, "app key");
    EXPECT_EQ(storage.storeFlags & 1u, 1u);
}

}  // namespace ImportProfileSetupTest
