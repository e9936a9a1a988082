// Files the program keeps for itself are 0600 whatever the umask, and a file of ours left with
// another mode is given 0600 again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/HostConfigFolder.h"
#include "platform/HostRegistry.h"
#include "platform/PrivateFile.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/TempDir.h"

using namespace DVPlatform;
using VelmoorTest::ScopedUmask;

namespace {

// Uses lstat, so a link shows its own mode and not its target's. The mask keeps the set-user-ID
// bit, so 04600 is not taken for 0600. A path that cannot be examined gives 0.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct ModeCase {
    mode_t umask;
    mode_t before;  // 0: no file yet
};

// New files under restrictive umasks, and files an earlier session left unreadable, unwritable
// or too open.
const ModeCase kModeCases[] = {
    {0022, 0}, {0077, 0}, {0277, 0}, {0377, 0}, {0777, 0},
    {0022, 0400}, {0077, 0644}, {0277, 0200}, {0022, 0000}, {0022, 04600},
};

std::string Trace(const ModeCase& c)
{
    char text[64];
    std::snprintf(text, sizeof text, "umask %04o, file mode %04o", c.umask, c.before);
    return text;
}

}  // namespace

TEST(PrivateFile, IsOwnerOnlyAndWritableWhateverTheUmask)
{
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(Trace(c));
        VelmoorTest::TempDir dir;
        const auto file = c.before != 0 ? dir.WriteFile("db", "content") : dir / "db";
        if (c.before != 0)
            ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        // Set only once the folder and file exist, since a mask such as 0777 would leave the new
        // folder unusable. The mask matters because a file created with 0600 under umask 0277 ends
        // up as 0400, which its owner cannot write; the mode has to be set explicitly as well.
        ScopedUmask mask(c.umask);
        std::string why;
        EXPECT_TRUE(PreparePrivateFile(file, &why)) << why;
        EXPECT_EQ(ModeOf(file), 0600u);
        // Mending the mode must not truncate a file that was already there.
        EXPECT_EQ(VelmoorTest::ReadFile(file), c.before != 0 ? "content" : "");
    }
}

TEST(PrivateFile, RefusesWhatIsNotARegularFileOfOurs)
{
    VelmoorTest::TempDir dir;
    const auto target = dir.WriteFile("target", "x");
    // Differs from 0600, so a mode change made through the link would show in the check below.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    std::filesystem::create_symlink(target, dir / "link");
    std::filesystem::create_directory(dir / "folder");
    for (const char* name : {"link", "folder"}) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_FALSE(PreparePrivateFile(dir / name, &why));
        EXPECT_FALSE(why.empty());
    }
    // The link's target is left alone.
    EXPECT_EQ(ModeOf(target), 0644u);
    // A file in a folder that is not there cannot be made.
    std::string why;
    EXPECT_FALSE(PreparePrivateFile(dir / "missing" / "db", &why));
    // The wording is part of what is tested, so the message cannot be changed without this line.
    EXPECT_NE(why.find("cannot be opened"), std::string::npos) << why;
}

TEST(PrivateFile, AReplacementIsOwnerOnlyFromTheStartAndLeavesNothingBehind)
{
    VelmoorTest::TempDir dir;
    // Longer than its replacement, so overwriting in place without truncating would leave a tail
    // behind.
    const auto existing = dir.WriteFile("old.key", "the old key, longer than the new one");
    ASSERT_EQ(::chmod(existing.c_str(), 0644), 0);
    for (const auto& file : {dir / "new.key", existing}) {
        SCOPED_TRACE(file.filename().string());
        // With no bits masked, 0600 can only come from the mode the code asks for.
        ScopedUmask mask(0);
        std::string why;
        EXPECT_TRUE(ReplacePrivateFile(file, "new key", &why)) << why;
        EXPECT_EQ(ModeOf(file), 0600u);
        EXPECT_EQ(VelmoorTest::ReadFile(file), "new key");
    }
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++entries;
    }
    // One entry each for new.key and old.key.
    EXPECT_EQ(entries, 2u) << "a temporary file was left in the folder";

    // A folder that is not there, or a file where the folder should be: nothing is written.
    for (const auto& file : {dir / "missing" / "x.key", existing / "x.key"}) {
        std::string why;
        EXPECT_FALSE(ReplacePrivateFile(file, "new key", &why));
        EXPECT_NE(why.find("cannot be created"), std::string::npos) << why;
    }
    EXPECT_EQ(VelmoorTest::ReadFile(existing), "new key");
}

TEST(PrivateFile, AWriterKilledAtAnyPointLeavesTheOldFileOrTheWholeNewOne)
{
    VelmoorTest::TempDir dir;
    const auto file = dir / "recovery.key";
    // Each content is a single repeated letter, so a cut or mixed file equals neither. The size
    // makes it likelier that the kill lands in the middle of a write.
    const std::string first(256 * 1024, 'a'), second(256 * 1024, 'b');
    // The fixed seed repeats the same series of delays in every run, though where the kill lands
    // still depends on scheduling.
    std::mt19937 random(20261218);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child rewrites the file in turn with both contents and never leaves this loop, so it
        // cannot run on into the rest of the test. SIGKILL cannot be caught, so it ends without
        // any cleanup.
        if (child == 0) {
            for (int i = 0;; ++i)
                ReplacePrivateFile(file, i % 2 ? second : first);
        }
        // Between 0 and 19999 microseconds, to hit different points of the replacement.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure that it is gone before the file is examined.
        int status = 0;
        ::waitpid(child, &status, 0);
        // The kill may come before the first replacement is finished. Once a file exists, later
        // rounds start from it.
        if (!std::filesystem::exists(file))
            continue;
        const std::string text = VelmoorTest::ReadFile(file);
        EXPECT_TRUE(text == first || text == second) << "a partial key of " << text.size() << " bytes";
        EXPECT_EQ(ModeOf(file), 0600u);
    }
}

TEST(HostRegistry, TheRegistryIsOwnerOnlyAndWritableInEverySessionWhateverTheUmask)
{
    const std::vector<uint8_t> value {1, 2};
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(Trace(c));
        VelmoorTest::ScopedConfigHome home;
        // The store is first written normally and only then given the odd mode, so it is a valid
        // database whose permissions alone are wrong.
        if (c.before != 0) {
            ASSERT_TRUE(WriteHostRegistryValue(RegistryRoot::CurrentUser, u"Software\\Test", RegBinary, u"old", value));
            ASSERT_EQ(::chmod(HostRegistryFile().c_str(), c.before), 0);
        }
        ScopedUmask mask(c.umask);
        // Two sessions: the file made in the first stays writable in the second.
        for (int session = 0; session < 2; ++session) {
            const std::u16string name = session == 0 ? u"first" : u"second";
            // The second round opens the file the first one left, so a mode of 0400 left by umask
            // 0277 would make this write fail.
            ASSERT_TRUE(WriteHostRegistryValue(RegistryRoot::CurrentUser, u"Software\\Test", RegBinary, name, value));
            EXPECT_EQ(ModeOf(HostRegistryFile()), 0600u);
        }
        std::vector<uint8_t> read;
        // The value from the first session must still be there after the second has written.
        EXPECT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, u"Software\\Test", u"first", read),
                  HostStoreStatus::Found);
        EXPECT_EQ(read, value);
    }
}
