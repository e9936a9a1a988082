// One Archive object per archive file in the process: under many concurrent openers, across a
// split of the category folder, and never a file made by a read-only open.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "stores/archive/ArchiveOpening.h"
#include "stores/archive/OpenArchiveRegistry.h"
#include "stores/archive/StoreHelper.h"
#include "tests/stores/archive/ArchiveStoreTestSupport.h"

using namespace ArchiveStoreTest;

namespace {

std::shared_ptr<Archive> Open(const std::shared_ptr<StorageLocation>& location, const std::string& relative,
                              bool writable)
{
    return OpenArchiveFile(CollectionId(), location, relative, Email, nullptr, nullptr, writable);
}

}  // namespace

TEST(OpenArchiveRegistryTest, ConcurrentOpenersShareOneObject)
{
    StoreFolder folder;
    auto location = MakeLocation(folder);
    std::filesystem::create_directories(folder.Data() / "Mails");
    constexpr int kThreads = 12;
    std::vector<std::shared_ptr<Archive>> opened(kThreads);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { opened[i] = Open(location, "Mails/05.orv", true); });
        for (auto& thread : threads)
            thread.join();
    }
    ASSERT_TRUE(opened[0]);
    for (const auto& archive : opened)
        EXPECT_EQ(archive, opened[0]);
    EXPECT_EQ(opened[0]->GetHeader().ArchiveID, 5u);
    // A reader of the same file gets the writer's object, which sees its newest items.
    EXPECT_EQ(Open(location, "Mails/05.orv", false), opened[0]);
}

TEST(OpenArchiveRegistryTest, TheKeyLeavesOutTheSubFolderChain)
{
    StoreFolder folder;
    auto location = MakeLocation(folder);
    std::filesystem::create_directories(folder.Data() / "Mails/00");
    auto held = Open(location, "Mails/00/05.orv", true);
    ASSERT_TRUE(held);
    ASSERT_GE(held->PushItem(Stream("moved"), {}, Email, ContentItem, {}, 0), 0);
    ASSERT_TRUE(StoreHelper::SplitHeirarchyForType(location, Email));
    EXPECT_EQ(Open(location, "Mails/00/00/05.orv", false), held);
    EXPECT_EQ(ArchiveRegistryKey(location->GetDataPath(), "Mails/00/00/05.orv"),
              ArchiveRegistryKey(location->GetDataPath(), "Mails/05.orv"));
    EXPECT_NE(ArchiveRegistryKey(location->GetDataPath(), "tmp/Mails/00/05.orv"),
              ArchiveRegistryKey(location->GetDataPath(), "Mails/00/05.orv"));
    // Once released, the next open reads the file again at its new place.
    held.reset();
    auto reopened = Open(location, "Mails/00/00/05.orv", false);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetHeader().ArchiveID, 5u);
    EXPECT_EQ(reopened->GetItemCount(), 1u);
}

TEST(OpenArchiveRegistryTest, ReadOnlyOpensCreateNothingAndNeverWrite)
{
    StoreFolder folder;
    auto location = MakeLocation(folder);
    EXPECT_FALSE(Open(location, "Mails/00.orv", false));
    EXPECT_FALSE(Open(location, "Mails/01/0100.orv", false));
    EXPECT_TRUE(Tree(folder.Path()).empty());
    std::filesystem::create_directories(folder.Data() / "Mails");
    std::ofstream(folder.Data() / "Mails/01.orv").flush();
    EXPECT_FALSE(Open(location, "Mails/01.orv", false));
    EXPECT_EQ(std::filesystem::file_size(folder.Data() / "Mails/01.orv"), 0u);

    // A writable open of the first archive of a sub-folder makes the folder.
    auto writable = Open(location, "Mails/01/0100.orv", true);
    ASSERT_TRUE(writable);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Data() / "Mails/01"));
    ASSERT_GE(writable->PushItem(Stream("kept"), {}, Email, ContentItem, {}, 0), 0);
    ASSERT_TRUE(writable->FlushIndex());
    writable.reset();

    const auto size = std::filesystem::file_size(folder.Data() / "Mails/01/0100.orv");
    auto reader = Open(location, "Mails/01/0100.orv", false);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetItemCount(), 1u);
    EXPECT_LT(reader->PushItem(Stream("refused"), {}, Email, ContentItem, {}, 0), 0);
    reader.reset();
    EXPECT_EQ(std::filesystem::file_size(folder.Data() / "Mails/01/0100.orv"), size);
}
