// Archive paths: names, depth chains, the search and scan of trees on disk, and the split of a
// category folder, which leaves the tree as it was whenever one of its steps fails.
#include <gtest/gtest.h>

#include <fstream>

#include "stores/archive/StoreHelper.h"
#include "tests/stores/archive/ArchiveStoreTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveStoreTest;
using VelmoorTest::LogCapture;

namespace {

void Touch(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

}  // namespace

TEST(StoreHelperTest, HexTextsAndArchivePaths)
{
    const struct {
        uint64_t id;
        const char* hex;
    } hexCases[] = {{0, "00"}, {10, "0a"}, {256, "0100"}, {0x0a1b2c, "0a1b2c"}, {0xffffffffffffffffull, "ffffffffffffffff"}};
    for (const auto& c : hexCases)
        EXPECT_EQ(StoreHelper::ArchiveIdToHex(c.id), c.hex) << c.id;

    const struct {
        int type;
        uint8_t depth;
        uint64_t id;
        const char* path;
    } pathCases[] = {
        {101, 0, 0x00, "Mails/00.orv"},
        {101, 0, 0x2c, "Mails/2c.orv"},
        {101, 1, 0x2c, "Mails/00/2c.orv"},
        {101, 2, 0x05, "Mails/00/00/05.orv"},
        {101, 1, 0x0a1b, "Mails/0a/0a1b.orv"},
        {101, 2, 0x0a1b, "Mails/00/0a/0a1b.orv"},
        {101, 2, 0x0a1b2c, "Mails/0a/1b/0a1b2c.orv"},
        // More digit pairs than the depth: every pair still becomes a folder.
        {101, 0, 0x0a1b2c, "Mails/0a/1b/0a1b2c.orv"},
        {101, 1, 0x0a1b2c, "Mails/0a/1b/0a1b2c.orv"},
        {51, 0, 0, "Folders/00.orv"},
        {102, 0, 1, "Contacts/01.orv"},
        {103, 0, 1, "Calenders/01.orv"},
        {104, 0, 1, "Notes/01.orv"},
        {7, 0, 1, "01.orv"},
    };
    for (const auto& c : pathCases)
        EXPECT_EQ(StoreHelper::MakeArchivePath(c.type, c.depth, c.id), c.path) << c.path;
    EXPECT_EQ(GetItemTypeFolderName(99), "");
}

TEST(StoreHelperTest, FindArchivePathFollowsTheFoldersOnDisk)
{
    StoreFolder folder;
    auto location = MakeLocation(folder);
    // Missing category: the category path alone.
    EXPECT_EQ(StoreHelper::FindArchivePath(location, "Folders", 0), "Folders");
    std::filesystem::create_directories(folder.Data() / "Folders");
    EXPECT_EQ(StoreHelper::FindArchivePath(location, "Folders", 0), "Folders/00.orv");
    // Split twice.
    std::filesystem::create_directories(folder.Data() / "Folders/00/00");
    EXPECT_EQ(StoreHelper::FindArchivePath(location, "Folders", 0), "Folders/00/00/00.orv");
    std::filesystem::create_directories(folder.Data() / "tmp/Mails/0a");
    EXPECT_EQ(StoreHelper::FindArchivePath(location, "tmp/Mails", 0x0a1b), "tmp/Mails/0a/0a1b.orv");
    // A file where a folder is looked for counts as missing.
    Touch(folder.Data() / "Notes");
    EXPECT_EQ(StoreHelper::CheckFileExists(location, "Notes", true), 0);
    EXPECT_EQ(StoreHelper::CheckFileExists(location, "Notes", false), 1);
    EXPECT_EQ(StoreHelper::FindArchivePath(location, "Notes", 3), "Notes");
}

TEST(StoreHelperTest, FindLastArchiveAndIdRanges)
{
    StoreFolder folder;
    const auto category = folder.Path() / "Mails";
    uint64_t last = 99;
    int levels = 99;
    std::filesystem::create_directories(category);
    ASSERT_TRUE(StoreHelper::FindLastArchive(LocalPath(category), &last, &levels));
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(levels, 0);

    Touch(category / "00/00.orv");
    Touch(category / "00/ff.orv");
    std::filesystem::create_directories(category / "01");
    ASSERT_TRUE(StoreHelper::FindLastArchive(LocalPath(category), &last, &levels));
    EXPECT_EQ(last, 0x100u);  // the deepest folder 01 is empty
    EXPECT_EQ(levels, 1);

    Touch(category / "01/0102.orv");
    Touch(category / "01/0101.orv");
    ASSERT_TRUE(StoreHelper::FindLastArchive(LocalPath(category), &last, &levels));
    EXPECT_EQ(last, 0x102u);

    const struct {
        uint8_t depth;
        const char* sub;
        uint64_t low, high;
    } ranges[] = {{1, "0a", 0x0a00, 0x0aff}, {2, "00/0a", 0x0a00, 0x0aff}, {0, "", 0, 0xff}, {2, "0a", 0x0a0000, 0x0affff}};
    for (const auto& r : ranges) {
        uint64_t low = 0, high = 0;
        EXPECT_TRUE(StoreHelper::ArchiveIdRange(r.depth, r.sub, low, high));
        EXPECT_EQ(low, r.low) << r.sub;
        EXPECT_EQ(high, r.high) << r.sub;
    }
}

TEST(StoreHelperTest, SplitMovesTheTreeDownAndAnyFailedStepLeavesItAsItWas)
{
    struct Case {
        const char* name;
        int failRenameAt;
        int failCreateFolderAt;
        const char* message;
    };
    const Case cases[] = {
        {"first rename", 1, 0, "StoreHelper : Unable to split heirarchy\n"},
        {"new category folder", 0, 1, "Unable to split heirarchy, revert back path."},
        {"second rename", 2, 0, "Unable to split heirarchy, delete path and revert back path."},
    };
    for (const Case& c : cases) {
        StoreFolder folder;
        const auto category = folder.Path() / "Mails";
        Touch(category / "00.orv");
        Touch(category / "ff.orv");
        const auto before = Tree(folder.Path());
        auto steps = std::make_shared<FailingSteps>();
        steps->failRenameAt = c.failRenameAt;
        steps->failCreateFolderAt = c.failCreateFolderAt;
        ScopedSteps scoped(steps);
        LogCapture log;
        EXPECT_FALSE(StoreHelper::SplitHeirarchy(LocalPath(category))) << c.name;
        EXPECT_EQ(Tree(folder.Path()), before) << c.name;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.name << ": " << log.Text();
    }

    StoreFolder folder;
    const auto category = folder.Path() / "Mails";
    Touch(category / "00.orv");
    ASSERT_TRUE(StoreHelper::SplitHeirarchy(LocalPath(category)));
    EXPECT_EQ(Tree(folder.Path()), (std::set<std::string> {"Mails/", "Mails/00/", "Mails/00/00.orv"}));

    // A split left half done blocks the next one, which names the folder in the way.
    std::filesystem::create_directories(folder.Path() / "_00_");
    LogCapture log;
    EXPECT_FALSE(StoreHelper::SplitHeirarchy(LocalPath(category)));
    EXPECT_NE(log.Text().find("_00_ already exists"), std::string::npos) << log.Text();
    EXPECT_EQ(Tree(folder.Path()), (std::set<std::string> {"Mails/", "Mails/00/", "Mails/00/00.orv", "_00_/"}));
}
