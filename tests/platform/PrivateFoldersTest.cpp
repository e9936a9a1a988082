// New private folders are 0700 whatever the process umask says.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/HostConfigFolder.h"
#include "platform/LocalFileOps.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/TempDir.h"

namespace {

using VelmoorTest::ScopedUmask;

// Gives the permission bits of a path, or 0 when stat fails, so a folder that was never made fails
// the comparison with 0700 instead of passing unnoticed.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
    // folder's 040700 becomes 0700, and a stray sticky bit would still show.
    return info.st_mode & 07777;
}

}  // namespace

TEST(PrivateFolders, TreesAreOwnerOnlyAndWritableUnderAnyUmask)
{
    // 0277 is the telling mask: a plain mkdir with 0700 would give 0700 & ~0277 = 0500, a folder
    // its owner cannot write to, so an ordinary user could not make the next level inside it. 0777
    // would leave no bits at all.
    for (mode_t mask : {mode_t(0022), mode_t(0277), mode_t(0077), mode_t(0777)}) {
        VelmoorTest::TempDir dir;
        const std::string root = dir.Path().string() + "/a";
        std::error_code error;
        {
            // The inner scope limits the mask to the calls under test. The temporary folder is
            // made before it, and the modes are read after it.
            ScopedUmask umask(mask);
            EXPECT_TRUE(DVPlatform::CreatePrivateFolderTree(root + "/b/c", error)) << std::oct << mask;
            EXPECT_FALSE(error) << error.message();
            EXPECT_TRUE(DVPlatform::CreatePrivateFolder(root + "/d", error)) << std::oct << mask;
            EXPECT_FALSE(error) << error.message();
        }
        // The empty suffix stands for the root folder itself, which did not exist either: the tree
        // call had to make it on the way to /b/c, so its mode matters as much as the leaf's.
        for (const char* sub : {"", "/b", "/b/c", "/d"})
            EXPECT_EQ(ModeOf(root + sub), 0700u) << std::oct << mask << " " << sub;
    }
}

TEST(PrivateFolders, TheConfigurationFolderAndTheParentsItMakesAreOwnerOnly)
{
    for (mode_t mask : {mode_t(0022), mode_t(0277)}) {
        VelmoorTest::ScopedConfigHome home;
        const std::string base = home.Dir().Path().string() + "/x/y";
        // The base lies two missing levels below the temporary folder, so the call has to make x,
        // y and Velmoor itself. The override needs no undoing here, since the destructor of
        // ScopedConfigHome puts back the value saved before.
        setenv("XDG_CONFIG_HOME", base.c_str(), 1);
        {
            ScopedUmask umask(mask);
            EXPECT_TRUE(DVPlatform::EnsureHostConfigFolder()) << std::oct << mask;
        }
        EXPECT_EQ(DVPlatform::HostConfigFolder().string(), base + "/Velmoor");
        for (const std::string& folder : {home.Dir().Path().string() + "/x", base, base + "/Velmoor"})
            EXPECT_EQ(ModeOf(folder), 0700u) << std::oct << mask << " " << folder;
    }
}

TEST(LocalFileOps, FlushingATreeNeedsItToBeThere)
{
    VelmoorTest::TempDir dir;
    const std::string folder = dir.Path().string() + "/copied";
    std::error_code error;
    ASSERT_TRUE(DVPlatform::CreatePrivateFolderTree(folder + "/inner", error));
    const std::string file = folder + "/inner/data.orv";
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("copied data", out);
    std::fclose(out);
    // A pipe and a link in the tree are passed over, not opened (a pipe would block the flush).
    ASSERT_EQ(::mkfifo((folder + "/inner/pipe").c_str(), 0600), 0);
    // The target does not exist, so a flush that followed the link would run into a missing file
    // and the successful cases below would fail.
    ASSERT_EQ(::symlink("/nonexistent", (folder + "/link").c_str()), 0);
    struct Case {
        std::string path;
        bool flushed;
        std::errc failure;
    };
    // The last row names a plain file rather than a folder: the flush takes that as well.
    const Case cases[] = {
        {folder, true, std::errc()},
        {folder + "/inner", true, std::errc()},
        {folder + "/missing", false, std::errc::no_such_file_or_directory},
        {file, true, std::errc()},
    };
    for (const Case& c : cases) {
        // The error starts out as an unrelated one, so success has to clear it and failure has to
        // replace it. Starting from an empty error would hide a flush that never touches it.
        error = std::make_error_code(std::errc::io_error);
        EXPECT_EQ(DVPlatform::FlushFolderTree(c.path, error), c.flushed) << c.path;
        if (c.flushed)
            EXPECT_FALSE(error) << c.path << ": " << error.message();
        else
            EXPECT_EQ(error, std::make_error_code(c.failure)) << c.path;
    }
}

// Several copied trees are flushed together; one that is not there fails the whole flush, wherever
// it stands in the list. Starting the writing of a missing tree is no error: the flush reports it.
// The folder holding the trees (whose entries name them) may be reached through a link, as a data
// folder moved elsewhere is.
TEST(LocalFileOps, FlushingSeveralTreesNeedsEachOfThem)
{
    VelmoorTest::TempDir dir;
    std::vector<std::string> trees;
    std::error_code error;
    ASSERT_TRUE(DVPlatform::CreatePrivateFolder(dir.Path().string() + "/real", error));
    ASSERT_EQ(::symlink((dir.Path().string() + "/real").c_str(), (dir.Path().string() + "/linked").c_str()), 0);
    for (const char* name : {"one", "two", "three"}) {
        const std::string tree = dir.Path().string() + "/linked/" + name;
        ASSERT_TRUE(DVPlatform::CreatePrivateFolderTree(tree + "/inner", error));
        // Twelve files in each of three trees give the joint flush 36 files to get through, not
        // just one per tree.
        for (int i = 0; i < 12; ++i) {
            FILE* out = std::fopen((tree + "/inner/data-" + std::to_string(i)).c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fputs(name, out);
            std::fclose(out);
        }
        DVPlatform::StartFolderTreeWriteback(tree);
        trees.push_back(tree);
    }
    DVPlatform::StartFolderTreeWriteback(dir.Path().string() + "/missing");
    // A stale error again, which the successful flush must clear.
    error = std::make_error_code(std::errc::io_error);
    EXPECT_TRUE(DVPlatform::FlushFolderTrees(trees, error));
    EXPECT_FALSE(error) << error.message();
    // With no trees there is nothing that could be missing, so an empty list succeeds.
    EXPECT_TRUE(DVPlatform::FlushFolderTrees({}, error));
    // The bound is inclusive: with three trees the missing path goes in at 0, 1, 2 and finally 3,
    // behind the last one.
    for (size_t at = 0; at <= trees.size(); ++at) {
        // A fresh copy each round keeps exactly one missing entry in the list.
        std::vector<std::string> withMissing = trees;
        withMissing.insert(withMissing.begin() + static_cast<std::ptrdiff_t>(at), dir.Path().string() + "/missing");
        EXPECT_FALSE(DVPlatform::FlushFolderTrees(withMissing, error)) << at;
        EXPECT_EQ(error, std::make_error_code(std::errc::no_such_file_or_directory)) << at;
    }
}
