/*
 * Drives DirectoryWatch with real file operations in temporary folders and compares the reported
 * changes, turned into short texts such as "added end1", with the expected list. Changes arrive
 * with a delay, so the tests create a marker file after the operations and ReadUntil collects
 * changes until that marker comes last. What was seen before the marker is then the full result,
 * including anything that should not have been reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DirectoryWatch.h"
#include "platform/HostPath.h"
#include "tests/support/TempDir.h"

using namespace DVPlatform;
namespace fs = std::filesystem;

namespace {

// Creates an empty file. As no bytes are written, a new file gives "added" without a "modified"
// after it.
void Touch(const fs::path& path)
{
    std::ofstream(path).close();
}

std::string Describe(const DirectoryChange& change)
{
    // The action is used directly as the index, so the order of these names must match the numeric
    // values of the actions, 0 to 6.
    static const char* const kNames[] = {"?", "added", "removed", "modified", "old", "new", "overflow"};
    return std::string(kNames[change.action]) + " " + ToUTF8(change.name);
}

// Reads until the last change seen is the expected marker, so every earlier change is in.
std::vector<std::string> ReadUntil(DirectoryWatch& watch, const std::string& marker)
{
    std::vector<std::string> seen;
    ThreadWakeup wakeup;
    for (int rounds = 0; rounds < 200; ++rounds) {
        for (const auto& change : watch.ReadChanges())
            seen.push_back(Describe(change));
        if (!seen.empty() && seen.back() == marker)
            return seen;
        WaitForDirectoryChanges({&watch}, wakeup, 100);
    }
    // The marker never came last within 200 rounds: what was seen is returned anyway, so the
    // caller's comparison shows it.
    return seen;
}

}  // namespace

TEST(DirectoryWatch, ReportsTheTreeWithRenamesAsPairsAndNewFoldersWithTheirContents)
{
    VelmoorTest::TempDir dir;
    Touch(dir / "old.txt");
    fs::create_directories(dir / "deep" / "er");
    // Lies outside the watched tree, so a move from here appears as "added" and a move to here as
    // "removed", not as an old and new pair.
    VelmoorTest::TempDir outside;
    fs::create_directories(outside / "moved" / "inner");
    Touch(outside / "moved" / "a.eml");
    Touch(outside / "moved" / "inner" / "b.eml");

    int error = 0;
    // Opened after old.txt and deep/er were made: what already exists is not reported.
    auto watch = DirectoryWatch::Open(FromHostPath(dir.Path().string()), true, error);
    ASSERT_TRUE(watch) << error;

    // Each step is read before the next, as the watch thread does while things happen.
    struct Step {
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    // The steps build on each other, as each works on the tree the one before it left, so they
    // cannot be reordered.
    const Step steps[] = {
        {[&] { fs::rename(dir / "old.txt", dir / "new.txt"); }, {"old old.txt", "new new.txt"}},
        {[&] { Touch(dir / "deep" / "er" / "x.txt"); }, {"added deep\\er\\x.txt"}},
        // A folder that arrives full: what it holds was never seen arriving, so it is reported.
        {[&] { fs::rename(outside / "moved", dir / "deep" / "moved"); },
         {"added deep\\moved", "added deep\\moved\\a.eml", "added deep\\moved\\inner",
          "added deep\\moved\\inner\\b.eml"}},
        // Watches below a renamed folder follow it.
        {[&] { fs::rename(dir / "deep", dir / "shallow"); }, {"old deep", "new shallow"}},
        {[&] { Touch(dir / "shallow" / "moved" / "inner" / "c.eml"); },
         {"added shallow\\moved\\inner\\c.eml"}},
        {[&] { fs::rename(dir / "shallow", outside / "gone"); }, {"removed shallow"}},
        {[&] { Touch(outside / "gone" / "unseen.txt"); }, {}},
    };
    int marker = 0;
    for (const auto& step : steps) {
        step.act();
        // A new name for each step, since touching an existing file would not report "added"
        // again.
        std::string end = "end" + std::to_string(++marker);
        Touch(dir / end);
        auto seen = ReadUntil(*watch, "added " + end);
        ASSERT_FALSE(seen.empty());
        seen.pop_back();
        auto expected = step.expected;
        // Entries of a folder come in directory order.
        if (expected.size() > 2) {
            // Only the folder that arrives full expects more than two changes. Sorting starts at
            // the second, so the folder itself must still come before its contents, and rename
            // pairs keep their order.
            std::sort(seen.begin() + 1, seen.end());
            std::sort(expected.begin() + 1, expected.end());
        }
        EXPECT_EQ(seen, expected);
    }
}

TEST(DirectoryWatch, WithoutSubtreeOnlyTheFolderItselfAndOverflowIsReported)
{
    VelmoorTest::TempDir dir;
    fs::create_directories(dir / "sub");
    int error = 0;
    auto watch = DirectoryWatch::Open(FromHostPath(dir.Path().string()), false, error);
    ASSERT_TRUE(watch);
    Touch(dir / "sub" / "hidden.txt");
    {
        // The block closes the file before it is removed. The bytes wait in the stream's buffer
        // until then, which gives one "modified" between "added" and "removed".
        std::ofstream file(dir / "top.txt");
        file << "bytes";
    }
    fs::remove(dir / "top.txt");
    Touch(dir / "end");
    EXPECT_EQ(ReadUntil(*watch, "added end"),
              (std::vector<std::string>{"added top.txt", "modified top.txt", "removed top.txt",
                                        "added end"}));

    // More changes than the kernel queues while nobody reads: the loss itself is reported.
    int limit = 16384;
    // If the file cannot be opened, limit keeps its 16384.
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    ASSERT_LT(limit, 200000) << "queue too long to overflow in a test";
    // Runs limit + 1 times, one creation more than the queue can hold.
    for (int i = 0; i <= limit; ++i)
        Touch(dir / ("f" + std::to_string(i)));
    auto changes = watch->ReadChanges();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().action, DirectoryChange::Overflow);
}

TEST(DirectoryWatch, AFolderThatCannotBeWatchedGivesItsError)
{
    VelmoorTest::TempDir dir;
    int error = 0;
    EXPECT_FALSE(DirectoryWatch::Open(FromHostPath((dir / "missing").string()), true, error));
    EXPECT_EQ(error, ENOENT);
}

TEST(DirectoryWatch, AWatchedLinkIsFollowedButLinksBelowItAreNot)
{
    VelmoorTest::TempDir dir;
    VelmoorTest::TempDir elsewhere;
    fs::create_directories(dir / "real" / "sub");
    fs::create_directory_symlink(dir / "real", dir / "link");
    fs::create_directory_symlink(elsewhere.Path(), dir / "real" / "out");
    int error = 0;
    auto watch = DirectoryWatch::Open(FromHostPath((dir / "link").string()), true, error);
    ASSERT_TRUE(watch) << error;
    // Touched before the marker file, so if the link "out" were followed, this change would come
    // first in the list and the comparison would fail.
    Touch(elsewhere / "unseen.txt");
    Touch(dir / "real" / "sub" / "seen.txt");
    EXPECT_EQ(ReadUntil(*watch, "added sub\\seen.txt"),
              std::vector<std::string>{"added sub\\seen.txt"});
}
