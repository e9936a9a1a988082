#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/HostPath.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/LargestElementInDirectory.h"
#include "streams/fs/RetryWait.h"
#include "tests/streams/fs/FakeDrives.h"
#include "tests/streams/fs/RecordedWaits.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace DVFileSystem;
using VelmoorTest::FakeCloudDrive;
using VelmoorTest::FakeFTPDrive;
using VelmoorTest::RecordedWaits;

namespace {

DVPath Local(const std::filesystem::path& host)
{
    return DVPath(std::make_shared<DVPathTraitsFile>(), DVPlatform::FromHostPath(host.string()));
}

std::vector<std::pair<std::u16string, bool>> Walk(const DVPath& folder)
{
    std::vector<std::pair<std::u16string, bool>> seen;
    for (DVDirectoryIterator it(folder), end; !(it == end); ++it)
        seen.emplace_back(it->path.path, it->isFolder);
    return seen;
}

std::shared_ptr<CloudDriveEntity> CloudFile(const std::u16string& path)
{
    return std::make_shared<CloudDriveFile>("id", "", "", path, "", 1);
}

std::shared_ptr<CloudDriveEntity> CloudFolder(const std::u16string& path)
{
    return std::make_shared<CloudDriveFolder>("id", "", "", path);
}

}  // namespace

TEST(DirectoryIteratorTest, EmptyFoldersOnEveryStorageEqualTheEnd)
{
    VelmoorTest::TempDir dir;
    auto ftp = std::make_shared<FakeFTPDrive>();
    auto cloud = std::make_shared<FakeCloudDrive>();
    cloud->AddFolder(u"/empty");
    const DVPath folders[] = {Local(dir.Path()), DVPath(std::make_shared<DVPathTraitsFTP>(ftp), u"/empty"),
                              DVPath(std::make_shared<DVPathTraitsCloud>(cloud), u"/empty")};
    for (const DVPath& folder : folders) {
        DVDirectoryIterator it(folder);
        EXPECT_TRUE(it == DVDirectoryIterator());
        ++it;  // harmless at the end
        EXPECT_TRUE(it == DVDirectoryIterator());
    }
}

TEST(DirectoryIteratorTest, LocalListing)
{
    VelmoorTest::TempDir dir;
    dir.WriteFile("a.txt", "1");
    std::filesystem::create_directory(dir / "sub");
    auto seen = Walk(Local(dir.Path()));
    std::set<std::pair<std::u16string, bool>> expected = {{Local(dir / "a.txt").path, false},
                                                          {Local(dir / "sub").path, true}};
    const std::set<std::pair<std::u16string, bool>> got(seen.begin(), seen.end());
    EXPECT_EQ(got, expected);
    EXPECT_THROW(DVDirectoryIterator(Local(dir / "missing")), std::exception);
}

TEST(DirectoryIteratorTest, FTPListingRetriesAndRefusesForeignNames)
{
    RecordedWaits waits;
    auto drive = std::make_shared<FakeFTPDrive>();
    auto traits = std::make_shared<DVPathTraitsFTP>(drive);
    drive->listings[u"/backup"] = {{u".", true},        {u"..", true},       {u"a.dat", false},
                                   {u"../etc", true},   {u"x/y", false},     {u"x\\y", false},
                                   {u"sub", true},      {u"", false}};
    drive->listFailures = 3;
    VelmoorTest::LogCapture log;
    auto seen = Walk(DVPath(traits, u"/backup"));
    const std::vector<std::pair<std::u16string, bool>> expected = {{u"/backup/a.dat", false}, {u"/backup/sub", true}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(waits.waits, std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(1)));
    EXPECT_NE(log.Text().find("Skipped entries that name no item of the folder"), std::string::npos);

    drive->listFailures = 5;
    waits.waits.clear();
    try {
        DVDirectoryIterator it(DVPath(traits, u"/backup"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ListFolderContents : Unable to fetch contents after 5 retries");
    }
    EXPECT_EQ(waits.waits.size(), 5u);
}

TEST(DirectoryIteratorTest, CloudPagesWithTemporaryFailure)
{
    RecordedWaits waits;
    auto drive = std::make_shared<FakeCloudDrive>();
    auto traits = std::make_shared<DVPathTraitsCloud>(drive);
    drive->AddFolder(u"/B");
    drive->pages = {{CloudFile(u"/B/1"), CloudFolder(u"/B/2")},
                    {CloudFile(u"/B/3"), CloudFile(u"/elsewhere/x"), CloudFile(u"/B/..")},
                    {},
                    {CloudFile(u"/B/4")}};
    drive->pageFailures = {{1, CloudCallNetworkFailure}};
    auto seen = Walk(DVPath(traits, u"/B"));
    const std::vector<std::pair<std::u16string, bool>> expected = {
        {u"/B/1", false}, {u"/B/2", true}, {u"/B/3", false}, {u"/B/4", false}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(waits.waits.size(), 1u);

    // A code that is not temporary ends the attempts at once.
    drive->pageFailures = {{1, CloudCallUnauthorized}};
    waits.waits.clear();
    DVDirectoryIterator it(DVPath(traits, u"/B"));
    ++it;
    EXPECT_THROW(++it, std::runtime_error);
    EXPECT_TRUE(waits.waits.empty());
}

TEST(DirectoryIteratorTest, CloudRootThatIsNoFolderGivesAnEmptyIteration)
{
    auto drive = std::make_shared<FakeCloudDrive>();
    auto traits = std::make_shared<DVPathTraitsCloud>(drive);
    drive->AddFile(u"/file", "x");
    struct Case {
        const char16_t* path;
        const char* line;
    };
    for (const Case& c : {Case {u"/file", "InitializeContext - Not a directory"},
                          Case {u"/missing", "InitializeContext - Entity not found at path"}}) {
        VelmoorTest::LogCapture log;
        DVDirectoryIterator it(DVPath(traits, c.path));
        EXPECT_TRUE(it == DVDirectoryIterator());
        EXPECT_NE(log.Text().find(c.line), std::string::npos);
        EXPECT_NE(log.Text().find("InitializeContext - Context not initalized"), std::string::npos);
    }
    VelmoorTest::LogCapture log;
    DVDirectoryIterator noDrive(DVPath(std::make_shared<DVPathTraitsCloud>(nullptr), u"/"));
    EXPECT_TRUE(noDrive == DVDirectoryIterator());
    EXPECT_NE(log.Text().find("Cloud Drive is not initialized"), std::string::npos);
}

TEST(DirectoryIteratorTest, CopiesShareTheListing)
{
    auto drive = std::make_shared<FakeFTPDrive>();
    auto traits = std::make_shared<DVPathTraitsFTP>(drive);
    drive->listings[u"/f"] = {{u"a", false}, {u"b", false}, {u"c", false}, {u"d", false}};
    DVDirectoryIterator first(DVPath(traits, u"/f"));
    DVDirectoryIterator copy(first);
    ++copy;
    ++copy;
    EXPECT_EQ(copy->path.path, u"/f/c");
    EXPECT_EQ(first->path.path, u"/f/a");
    ++first;
    EXPECT_EQ(first->path.path, u"/f/d");
    ++first;
    EXPECT_TRUE(first == DVDirectoryIterator());
    EXPECT_EQ(drive->listCalls, 1);
}

TEST(DirectoryIteratorTest, LargestHexadecimalNames)
{
    VelmoorTest::TempDir dir;
    for (const char* name : {"1A", "0F", "notes.txt", "FFFF.arc", "123456789"})
        dir.WriteFile(name, "");
    std::filesystem::create_directory(dir / "3");
    std::filesystem::create_directory(dir / "-1");
    VelmoorTest::LogCapture log;
    int64_t folder = 0, file = 0;
    EXPECT_TRUE(LargestElementInDirectory(Local(dir.Path()), 0, 0x1000, folder, file));
    EXPECT_EQ(file, 0x1A);
    EXPECT_EQ(folder, 3);
    const std::string text = log.Text();
    EXPECT_NE(text.find("LargestElementInDirectory - Skipped unexpected item notes.txt."), std::string::npos);
    EXPECT_NE(text.find("Skipped unexpected item 123456789."), std::string::npos);
    EXPECT_NE(text.find("Skipped unexpected item -1."), std::string::npos);

    EXPECT_TRUE(LargestElementInDirectory(Local(dir.Path()), 0, 0xFFFFFFFF, folder, file));
    EXPECT_EQ(file, 0xFFFF);

    // Nothing at or above the start value: the outputs stay one below it.
    EXPECT_TRUE(LargestElementInDirectory(Local(dir / "3"), 0x10, 0x1000, folder, file));
    EXPECT_EQ(folder, 0xF);
    EXPECT_EQ(file, 0xF);

    EXPECT_TRUE(LargestElementInDirectory(Local(dir / "missing"), 5, 0x1000, folder, file));
    EXPECT_EQ(folder, 4);
    EXPECT_EQ(file, 4);
    // A listing that fails on a folder that exists is a failure.
    auto drive = std::make_shared<FakeFTPDrive>();
    drive->folders.push_back(u"/broken");
    drive->listFailures = 5;
    RecordedWaits waits;
    EXPECT_FALSE(LargestElementInDirectory(DVPath(std::make_shared<DVPathTraitsFTP>(drive), u"/broken"), 1, 10,
                                           folder, file));
    EXPECT_EQ(folder, 0);
}

// The names an archive category folder may hold besides archives: a stray folder is skipped with
// the log line; a backup copy counts by the stem before its last extension; any leading
// hexadecimal digits count, as the archive store has always read them.
TEST(DirectoryIteratorTest, LargestElementReadsTheLeadingHexDigitsOfEachStem)
{
    VelmoorTest::TempDir dir;
    std::filesystem::create_directories(dir / "Temp");
    std::filesystem::create_directories(dir / "0c");
    std::ofstream(dir / "0a1b.orv.bak") << "x";
    std::ofstream(dir / "desktop.ini") << "x";
    std::ofstream(dir / "123456789.orv") << "x";
    VelmoorTest::LogCapture log;
    int64_t folder = 0;
    int64_t file = 0;
    EXPECT_TRUE(LargestElementInDirectory(Local(dir.Path()), 0, 0xFFFFFFFF, folder, file));
    EXPECT_EQ(folder, 0x0C);
    EXPECT_EQ(file, 0x0A1B);
    EXPECT_NE(log.Text().find("LargestElementInDirectory - Skipped unexpected item Temp."), std::string::npos);
    EXPECT_NE(log.Text().find("Skipped unexpected item 123456789.orv."), std::string::npos);
    EXPECT_EQ(log.Count("Skipped unexpected item desktop.ini"), 0u);
    EXPECT_TRUE(LargestElementInDirectory(Local(dir.Path()), 0, 0xFF, folder, file));
    EXPECT_EQ(file, 0xDE);
}
