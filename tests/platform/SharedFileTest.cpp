/*
 * Checks SharedFile on real files in a temporary folder: opening and creating, the share modes
 * that keep two openers apart, opening only to commit, and reading a file that cannot be written.
 * Each test has a TempDir of its own, so no files pass from one test to another. Open and
 * OpenToCommit return false and leave the reason in errno, which has to be read before another
 * call can overwrite it, while CreateNew returns the error number itself. Rival openers are two
 * SharedFile objects in one process, so the refusals hold within a process too.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/HostPath.h"
#include "platform/SharedFile.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

using namespace DVPlatform;
using VelmoorTest::ReadFile;
using VelmoorTest::SystemPath;
using VelmoorTest::TempDir;

TEST(SharedFile, CreatesOnlyMissingFilesAndNeverTruncates)
{
    TempDir dir;
    SharedFile file;
    // The last argument says whether a missing file may be made: false leaves it missing, while
    // true makes "new" further down.
    EXPECT_FALSE(file.Open(SystemPath(dir / "missing"), FileShare::Secure, false));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    const auto existing = dir.WriteFile("existing", "keep me");
    // Permission to create must not empty a file that is there: the size stays 7, the length of
    // "keep me".
    ASSERT_TRUE(file.Open(SystemPath(existing), FileShare::Secure, true));
    EXPECT_EQ(file.Size(), 7);
    file.Close();
    EXPECT_EQ(ReadFile(existing), "keep me");

    ASSERT_TRUE(file.Open(SystemPath(dir / "new"), FileShare::Secure, true));
    EXPECT_EQ(file.WriteAt("abc", 3, 5), 3);  // past the end: the gap reads as zeros
    char back[8] = {};
    EXPECT_EQ(file.ReadAt(back, 8, 0), 8);
    // The length has to be given: built from the literal alone, the string would end at the first
    // zero byte and be empty.
    EXPECT_EQ(std::string(back, 8), std::string("\0\0\0\0\0abc", 8));
    EXPECT_TRUE(file.Commit());
}

TEST(SharedFile, CreateNewMakesOnlyAFreshFileAndKeepsItOpen)
{
    TempDir dir;
    const auto existing = dir.WriteFile("existing", "keep me");
    std::filesystem::create_symlink(existing, dir / "link");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    // A link's name counts as taken whether or not its target exists. Following the dangling one
    // would make "nowhere" instead of reporting EEXIST.
    struct Case {
        const char* name;
        int error;
    } cases[] = {{"fresh", 0}, {"existing", EEXIST}, {"link", EEXIST}, {"dangling", EEXIST}};
    for (const auto& c : cases) {
        SharedFile file;
        EXPECT_EQ(file.CreateNew(SystemPath(dir / c.name), FileShare::DenyReadWrite), c.error) << c.name;
        EXPECT_EQ(file.IsOpen(), c.error == 0) << c.name;
    }
    EXPECT_EQ(ReadFile(existing), "keep me");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

    // The new file is held exclusively while open: another opener is refused.
    SharedFile made;
    ASSERT_EQ(made.CreateNew(SystemPath(dir / "held"), FileShare::DenyReadWrite), 0);
    EXPECT_EQ(made.WriteAt("abc", 3, 0), 3);
    // This opener denies nothing itself, so the refusal comes from the holder's mode.
    SharedFile other;
    EXPECT_FALSE(other.Open(SystemPath(dir / "held"), FileShare::DenyNone, false));
    made.Close();
    EXPECT_EQ(ReadFile(dir / "held"), "abc");
}

TEST(SharedFile, ShareModesKeepOpenersApart)
{
    TempDir dir;
    const auto path = SystemPath(dir.WriteFile("f", "data"));
    struct Case {
        FileShare first;
        FileShare second;
        bool secondOpens;
    };
    // Of these pairs only two DenyNone openers get along. The second and third rows are one pair
    // in both orders, as it must not matter who came first.
    const Case cases[] = {
        {FileShare::DenyNone, FileShare::DenyNone, true},
        {FileShare::DenyNone, FileShare::Secure, false},
        {FileShare::Secure, FileShare::DenyNone, false},
        {FileShare::DenyReadWrite, FileShare::DenyNone, false},
        {FileShare::Secure, FileShare::DenyReadWrite, false},
    };
    for (const auto& c : cases) {
        SharedFile a;
        SharedFile b;
        ASSERT_TRUE(a.Open(path, c.first, false));
        EXPECT_EQ(b.Open(path, c.second, false), c.secondOpens)
            << static_cast<int>(c.first) << " then " << static_cast<int>(c.second);
        // EWOULDBLOCK means that the refused opener returned at once instead of waiting for the
        // holder.
        if (!c.secondOpens) {
            EXPECT_EQ(errno, EWOULDBLOCK);
        }
        // In the row where both opened, b is still open at this point, so the last check also
        // covers calling Open on an object already in use.
        a.Close();
        // Once the holder closes, the file is free again.
        EXPECT_TRUE(b.Open(path, c.second, false));
    }
}

// An opener that only commits takes no share lock: it opens beside any holder, and any holder
// opens beside it, whatever its share mode.
TEST(SharedFile, AnOpenerToCommitNeitherRefusesNorIsRefused)
{
    TempDir dir;
    const auto path = SystemPath(dir.WriteFile("f", "data"));
    for (const FileShare share : {FileShare::DenyNone, FileShare::Secure, FileShare::DenyReadWrite}) {
        SharedFile holder;
        SharedFile commit;
        ASSERT_TRUE(holder.Open(path, share, false));
        ASSERT_TRUE(commit.OpenToCommit(path)) << static_cast<int>(share);
        EXPECT_TRUE(commit.Commit());
        // The holder closes and opens again while the committing opener stays open, which covers
        // the other order of arrival.
        holder.Close();
        EXPECT_TRUE(holder.Open(path, share, false)) << static_cast<int>(share) << " beside a commit";
    }
    SharedFile commit;
    EXPECT_FALSE(commit.OpenToCommit(SystemPath(dir / "missing")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // A folder is refused with EISDIR, although it exists.
    EXPECT_FALSE(commit.OpenToCommit(SystemPath(dir.Path())));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(commit.IsOpen());
}

namespace {

// Makes a file unwritable even for the superuser while it lives.
class Unwritable {
public:
    // Mode 0400 is enough against an ordinary user, but the superuser bypasses mode bits, so for
    // root the file is also flagged immutable. That can fail, for instance on a file system
    // without such flags, hence Effective.
    explicit Unwritable(const std::filesystem::path& path) : path_(path)
    {
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        if (geteuid() == 0)
            immutable_ = SetImmutable(true);
    }
    // An immutable file cannot be deleted, so the flag has to go before the temporary folder is
    // removed. A guard must therefore be declared after its TempDir, to be destroyed first.
    ~Unwritable()
    {
        if (immutable_)
            SetImmutable(false);
    }
    // False only for root when the flag could not be set. The mode alone would then stop nothing,
    // and the test has to be skipped.
    bool Effective() const { return geteuid() != 0 || immutable_; }

private:
    // Reads the present flags and changes a single bit, so the file's other attributes survive. A
    // read-only descriptor is used because the file is already 0400, and once immutable it could
    // not be opened for writing even by root.
    bool SetImmutable(bool on)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path path_;
    bool immutable_ = false;
};

}  // namespace

TEST(SharedFile, FilesThatCannotBeWrittenCanStillBeRead)
{
    TempDir dir;
    const auto host = dir.WriteFile("ro", "content");
    Unwritable guard(host);
    if (!guard.Effective())
        GTEST_SKIP() << "cannot make a file unwritable here";
    SharedFile file;
    // Open succeeds even though writing is denied; the denial shows only in WriteAt, which reports
    // 0 bytes.
    ASSERT_TRUE(file.Open(SystemPath(host), FileShare::Secure, true));
    char buffer[7];
    EXPECT_EQ(file.ReadAt(buffer, 7, 0), 7);
    EXPECT_EQ(std::string(buffer, 7), "content");
    EXPECT_EQ(file.WriteAt("x", 1, 0), 0);
    file.Close();
    EXPECT_EQ(ReadFile(host), "content");
}
