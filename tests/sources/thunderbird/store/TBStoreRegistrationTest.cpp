// The source-store factory builds the profile store for Thunderbird (3) and Postbox (4) on the
// first location, and the store it hands back opens the profile and reads its messages.
#include <gtest/gtest.h>

#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "sources/thunderbird/store/TBStoreRegistration.h"
#include "tests/sources/thunderbird/TBStoreFixture.h"
#include "tests/support/SystemPath.h"

using namespace TBTest;

TEST(TBStoreRegistration, FactoryBuildsWorkingProfileStores)
{
    VelmoorTest::TempDir dir;
    // A profile without settings files: only the directory walk finds its folders.
    const fs::path profile = dir / "profile";
    auto headers = WriteMbox(profile / "Mail/Local Folders/Inbox", 3, MboxOptions{});
    WriteBytes(profile / "Mail/Local Folders/Inbox.msf", MorkSummary(headers));

    ClearStoreCreatorRegistrations();
    std::shared_ptr<AssetStoreBase> unregistered;
    const LocationList locations{MakeLocalStorageLocation(VelmoorTest::SystemPath(profile), 0, 0, 0, "loc", 0)};
    EXPECT_EQ(CreateSourceStore(3, u"", "", locations, u"", unregistered, 1, 0), 2);
    EXPECT_FALSE(unregistered);

    RegisterThunderbirdStoreCreators();
    struct Case {
        int type;
        int openMode;
        int opened;  // what OpenStore gives: mode 1 allows the walk, mode 0 refuses the profile
    };
    for (const Case& c : {Case{3, 1, 0}, Case{4, 1, 0}, Case{3, 0, 2}, Case{4, 0, 2}}) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " mode " + std::to_string(c.openMode));
        const fs::path database = dir / ("state-" + std::to_string(c.type) + std::to_string(c.openMode) + ".db");
        std::shared_ptr<AssetStoreBase> built;
        ASSERT_EQ(CreateSourceStore(c.type, u"Mine", "", locations, database.u16string(), built, c.openMode, 0), 0);
        auto store = std::dynamic_pointer_cast<TBAssetStore>(built);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->GetStoreType(), c.type);
        EXPECT_EQ(store->GetStoreName(), u"Mine");
        EXPECT_EQ(store->GetStorePath(), profile.u16string()) << "the profile is read at its host path";
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), c.opened);
        if (c.opened != 0)
            continue;
        EXPECT_TRUE(fs::exists(database)) << "the state lives in the database given to the factory";
        auto inbox = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
        ASSERT_TRUE(inbox);
        EXPECT_EQ(inbox->GetAssetCount(), 3u);
        const auto items = Walk(inbox, 1);
        ASSERT_EQ(items.size(), 3u);
        const auto python = PythonMailbox(profile / "Mail/Local Folders/Inbox");
        ASSERT_EQ(python.size(), 3u);
        auto expected = python.begin();
        for (const auto& item : items) {
            EXPECT_EQ(item.bytes, (expected++)->second);
            EXPECT_EQ(item.assetFlags, 0);
        }
    }
    ClearStoreCreatorRegistrations();
}
