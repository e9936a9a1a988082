#include <gtest/gtest.h>

#include "assets/StorageLocation.h"

namespace VelmoorAssetsTest {
namespace {

using namespace DraveneMIMEEngineCommon;

TEST(MakeLocalStorageLocation, LocalPathAndValuesPassedThrough)
{
    auto location = MakeLocalStorageLocation(u"C:\\Backups\\Mail", 1000, 2, 3, "loc", 0x40);
    ASSERT_NE(location, nullptr);
    const auto path = location->GetPath();
    ASSERT_NE(path.traits, nullptr);
    EXPECT_EQ(path.GetScheme(), DVFileSystem::File);
    EXPECT_EQ(path.path, u"C:\\Backups\\Mail");
    EXPECT_EQ(location->maxSize, 1000u);
    EXPECT_EQ(location->priority, 2);
    EXPECT_EQ(location->status, 3);
    EXPECT_EQ(location->locationId, "loc");
    EXPECT_EQ(location->flags, 0x40u);
    EXPECT_EQ(location->GetProvider(), ProviderLocalDisk);
    // Each call makes a path of its own; two over the same text are still equal.
    auto other = MakeLocalStorageLocation(u"C:\\Backups\\Mail", 0, 0, 0, "", 0);
    EXPECT_NE(other->GetPath().traits, path.traits);
    EXPECT_TRUE(other->GetPath() == path);
}

}  // namespace
}  // namespace VelmoorAssetsTest
