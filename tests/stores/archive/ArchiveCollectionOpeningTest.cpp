// The collection store's members, its opening (file and in-memory databases) and the rebuild of
// its item table from the archive files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "assets/factories/StoreCreatorRegistry.h"
#include "stores/archive/ArchiveStores.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveCollectionTest;

namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Sets TMPDIR for one test.
class ScopedTempDir {
public:
    explicit ScopedTempDir(const std::filesystem::path& path)
    {
        if (const char* previous = std::getenv("TMPDIR"))
            previous_ = previous, hadPrevious_ = true;
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~ScopedTempDir()
    {
        if (hadPrevious_)
            ::setenv("TMPDIR", previous_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace

TEST(ArchiveCollectionMembers, SortedByOrderWithNonUUIDLocationsSkipped)
{
    CollectionFolder folder;
    VelmoorTest::LogCapture log(300);
    const std::string braced = "{" + Upper(kMemberC) + "}";
    auto store = folder.Make({folder.Member(kMemberB, 2), folder.Member(kMemberA, 1), folder.Member("not-a-uuid", 0),
                              folder.Member(braced, 3)});
    EXPECT_NE(log.Text().find("ERROR: BadCast: LocationUID [not-a-uuid] isn't a uuid in SetStorageLocations for [cache]"),
              std::string::npos);
    const auto& members = store->GetLocationStores();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(UUIDText(members[0].first.data()), kMemberA);
    EXPECT_EQ(UUIDText(members[1].first.data()), kMemberB);
    // Canonical whatever the setting's case and braces.
    EXPECT_EQ(UUIDText(members[2].first.data()), kMemberC);
    EXPECT_EQ(store->FindMemberStore(Upper(kMemberB)), members[1].second);
    EXPECT_EQ(store->GetStorePath(), members[0].second->GetStorePath());
    const std::string primaryRoot = Narrow(DVPlatform::FromHostPath(folder.MemberRoot(kMemberA).string()));
    EXPECT_EQ(Narrow(store->DescribeLocations()), "Distributed : ( " + primaryRoot + " ) + Others...");
    EXPECT_TRUE(store->IsLocationAvailable(false));

    ASSERT_EQ(Open(*store), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / (std::string(kMemberA) + ".store")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.MemberData(kMemberB)));
    EXPECT_EQ(store->SetStorageLocations({}), 2);
    EXPECT_EQ(store->GetLocationStores().size(), 3u);
    members[1].second->GetStorageLocation()->SetStatus(StorageInaccessible);
    EXPECT_FALSE(store->IsLocationAvailable(true));
    store->CloseStore(nullptr, nullptr);

    // Closed again: order numbers 2 and 1 make the member of order 1 the primary one.
    EXPECT_EQ(store->SetStorageLocations({folder.Member(kMemberB, 2), folder.Member(kMemberA, 1)}), 0);
    EXPECT_EQ(UUIDText(store->GetLocationStores().front().first.data()), kMemberA);
    EXPECT_EQ(store->SetStorageLocations({folder.Member(kMemberA, 1)}), 0);
    EXPECT_EQ(Narrow(store->DescribeLocations()), primaryRoot);
    EXPECT_TRUE(folder.Make({})->IsLocationAvailable(false));
}

TEST(ArchiveCollectionMembers, RegisteredAsStoreType21)
{
    ClearStoreCreatorRegistrations();
    RegisterArchiveStoreCreator();
    CollectionFolder folder;
    SourceStoreArguments arguments;
    arguments.displayName = u"cache";
    arguments.databasePath = DVPlatform::FromHostPath(folder.Database().string());
    arguments.locations = {folder.Member(kMemberA)};
    auto creator = FindSourceStoreCreator(21);
    ASSERT_TRUE(creator);
    auto store = std::dynamic_pointer_cast<ArchiveCollectionStore>(creator(arguments));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetStoreType(), 21);
    EXPECT_EQ(store->GetLocationStores().size(), 1u);
    ClearStoreCreatorRegistrations();
}

TEST(ArchiveCollectionOpening, InMemoryCollectionIndexesItsMembersInAPrivateTempFolderItRemoves)
{
    CollectionFolder folder;
    {
        // A member written by an earlier backup: items 1 and 2 there, 3 still in the file
        // collection's cache, which an in-memory collection does not see.
        auto store = folder.Make({folder.Member(kMemberA)});
        ASSERT_EQ(Open(*store), 0);
        auto member = store->GetLocationStores().front().second;
        EXPECT_FALSE(PushTo(*member, "first", ContentItem, {}, Email, 1).IsNull());
        EXPECT_FALSE(PushTo(*member, "second", ContentItem, {}, Contact, 2).IsNull());
        EXPECT_EQ(PushTo(*store, "cached", ContentItem, {}, Email, 3), CollectionAddress(3));
        store->CloseStore(nullptr, nullptr);
    }
    const std::filesystem::path tempRoot = folder.Path() / "system-temp";
    std::filesystem::create_directories(tempRoot);
    ScopedTempDir tmpdir(tempRoot);
    std::filesystem::path privateFolder;
    {
        auto memory = folder.Make({folder.Member(kMemberA)}, u":memory:");
        ASSERT_EQ(Open(*memory, false), 0);
        privateFolder = DVPlatform::ToHostPath(memory->GetStorageLocation()->GetPath().ParentPath().path);
        EXPECT_EQ(privateFolder.parent_path(), tempRoot);
        struct stat info {};
        ASSERT_EQ(::stat(privateFolder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(Content(memory->GetItemByID(1)), "first");
        EXPECT_EQ(Content(memory->GetItem(CollectionAddress(2, Contact))), "second");
        EXPECT_EQ(memory->GetItemByID(3), nullptr);
        EXPECT_EQ(Rows(*memory).size(), 2u);
        EXPECT_FALSE(memory->NeedsReindex());
        memory->CloseStore(nullptr, nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
    EXPECT_TRUE(std::filesystem::is_empty(tempRoot));
}

TEST(ArchiveCollectionOpening, MissingMemberFolderFailsTheRebuildAMissingTmpDoesNot)
{
    CollectionFolder folder;
    {
        auto store = folder.Make({folder.Member(kMemberA)});
        ASSERT_EQ(Open(*store), 0);
        EXPECT_EQ(PushTo(*store, "one"), CollectionAddress(1));
        store->CloseStore(nullptr, nullptr);
    }
    ASSERT_FALSE(std::filesystem::exists(folder.Cache() / "tmp"));
    std::filesystem::remove(folder.Database());
    {
        auto store = folder.Make({folder.Member(kMemberA)});
        ASSERT_EQ(Open(*store, false), 0);
        EXPECT_EQ(Content(store->GetItemByID(1)), "one");
        store->CloseStore(nullptr, nullptr);
    }
    std::filesystem::remove(folder.Database());
    std::filesystem::remove_all(folder.MemberData(kMemberA));
    auto store = folder.Make({folder.Member(kMemberA)});
    auto logger = std::make_shared<RecordingLogger>();
    EXPECT_NE(Open(*store, false, logger), 0);
    EXPECT_NE(logger->Text().find("failed to open all locations."), std::string::npos) << logger->Text();
    EXPECT_FALSE(store->GetOpenState());
    // Nothing of the failed opening stays: the next opening starts from new tables again.
    EXPECT_TRUE(Rows(*store).empty());
}

TEST(ArchiveCollectionRebuild, DeletedDatabaseGetsItsIdsBackAndUnnumberedItemsNewOnes)
{
    CollectionFolder folder;
    // The setting names the member in upper case: its rows are found all the same.
    const std::string upperB = Upper(kMemberB);
    std::vector<Row> before;
    {
        auto store = folder.Make({folder.Member(upperB)});
        ASSERT_EQ(Open(*store), 0);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(PushTo(*store, "cached " + std::to_string(i)), CollectionAddress(i));
        auto member = store->GetLocationStores().front().second;
        const ArchiveItemAddress numbered = PushTo(*member, "member 10", ContentItem, {}, Email, 10);
        // Written before items carried their collection ids.
        PushTo(*member, "member unnumbered", ContentItem, {}, Email, 0);
        ASSERT_TRUE(RunSQL(*store, "INSERT INTO `ArchiveCollectionStore.ItemRecords` VALUES (10, 101, 0, '" +
                                       std::string(kMemberB) + "', '" + AddressText(numbered) + "')"));
        before = Rows(*store);
        EXPECT_EQ(Content(store->GetItemByID(10)), "member 10");
        store->CloseStore(nullptr, nullptr);
    }
    std::filesystem::remove(folder.Database());
    auto store = folder.Make({folder.Member(upperB)});
    ASSERT_EQ(Open(*store, false), 0);
    std::vector<Row> after = Rows(*store);
    ASSERT_EQ(after.size(), before.size() + 1);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(after.back().id, 11u);
    EXPECT_EQ(after.back().location, kMemberB);
    EXPECT_EQ(Content(store->GetItemByID(11)), "member unnumbered");
    for (uint64_t id : {1, 2, 3})
        EXPECT_EQ(Content(store->GetItemByID(id)), "cached " + std::to_string(id));
    EXPECT_EQ(Content(store->GetItemByID(10)), "member 10");
    EXPECT_EQ(ConfigValue(*store, "Version"), "0");
    EXPECT_TRUE(store->NeedsReindex());
    EXPECT_TRUE(store->ConsumeNeedsVerification(false));
    EXPECT_TRUE(store->ConsumeNeedsVerification(true));
    EXPECT_FALSE(store->ConsumeNeedsVerification(true));
    // The next push goes on after the largest id.
    EXPECT_EQ(PushTo(*store, "next"), CollectionAddress(12));
    store->CloseStore(nullptr, nullptr);
}

TEST(ArchiveCollectionRebuild, OlderLayoutsAreMendedAtOpening)
{
    CollectionFolder folder;
    {
        auto store = folder.Make({});
        ASSERT_EQ(Open(*store), 0);
        PushTo(*store, "one");
        PushTo(*store, "two");
        EXPECT_EQ(ConfigValue(*store, "Version"), "1");
        EXPECT_FALSE(store->NeedsReindex());
        // A row without a location, and a database of the layout without the parameter table.
        ASSERT_TRUE(RunSQL(*store, "INSERT INTO `ArchiveCollectionStore.ItemRecords` VALUES (7, 101, 0, '', 'x')"));
        ASSERT_TRUE(RunSQL(*store, "DROP TABLE `ArchiveCollectionStore.Config`"));
        store->CloseStore(nullptr, nullptr);
    }
    VelmoorTest::LogCapture log(300);
    auto store = folder.Make({});
    ASSERT_EQ(Open(*store, false), 0);
    EXPECT_EQ(ConfigValue(*store, "Version"), "0");
    EXPECT_TRUE(store->NeedsReindex());
    EXPECT_NE(log.Text().find("ERROR: Improper ArchiveCollectionStore DB state detected, clearing 1 invalid entries."),
              std::string::npos);
    ASSERT_EQ(Rows(*store).size(), 2u);
    EXPECT_EQ(Content(store->GetItemByID(2)), "two");
    store->CloseStore(nullptr, nullptr);
}
