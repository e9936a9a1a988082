/*
 * Runs TrimLogFile on real files and compares what is left with the tail of the original text. A
 * trimmed log is a byte order mark followed by whole lines, so the tests skip three bytes before
 * comparing. The last two tests point TMPDIR elsewhere for the duration of the call, which changes
 * the whole process, and put it back before their first check of the result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

using namespace DraveneCommon;
using VelmoorTest::ReadFile;
using VelmoorTest::TempDir;

namespace {

using VelmoorTest::SystemPath;

// Each line starts with its index padded with x to the given width, so lines differ and a tail
// matches at one place only. Width excludes the ending: 9 plus a line feed makes 10 bytes.
std::string Lines(size_t count, size_t width, const char* ending)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        std::string line = std::to_string(i);
        line.resize(width, 'x');
        text += line + ending;
    }
    return text;
}

}  // namespace

TEST(TrimLogFile, LeavesFilesAloneWhenNothingIsToBeDone)
{
    TempDir dir;
    const std::string content(120, 'a');
    auto path = dir.WriteFile("log.txt", content);
    // A cap of zero or below turns trimming off.
    EXPECT_FALSE(TrimLogFile(SystemPath(path), 0));
    EXPECT_FALSE(TrimLogFile(SystemPath(path), -5));
    // Exactly 1.2 x cap stays.
    EXPECT_FALSE(TrimLogFile(SystemPath(path), 100));
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_FALSE(TrimLogFile(SystemPath(dir / "missing.txt"), 100));
}

TEST(TrimLogFile, CutsAtLineStartBehindByteOrderMark)
{
    TempDir dir;
    const std::string content = Lines(200, 9, "\n");  // 2000 bytes
    auto path = dir.WriteFile("log.txt", content);
    ASSERT_TRUE(TrimLogFile(SystemPath(path), 1000));
    const std::string trimmed = ReadFile(path);
    ASSERT_GE(trimmed.size(), 3u);
    EXPECT_EQ(trimmed.substr(0, 3), "\xEF\xBB\xBF");
    // The cap of 1000 applies to the kept text; the mark's 3 bytes come on top.
    EXPECT_LE(trimmed.size(), 1003u);
    const std::string body = trimmed.substr(3);
    // What is kept is a whole-line tail of the original.
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(content.substr(content.size() - body.size()), body);
    // The byte just before the kept part is a line feed, which proves the cut fell at a line
    // start.
    EXPECT_EQ(content[content.size() - body.size() - 1], '\n');
}

TEST(TrimLogFile, OneByteOverTheLimitIsTrimmed)
{
    TempDir dir;
    // These are 123 bytes against a limit of 120. A tail of 100 bytes begins among the a's, so
    // that broken line is dropped and only "b" remains.
    auto path = dir.WriteFile("log.txt", std::string(120, 'a') + "\nb\n");
    ASSERT_TRUE(TrimLogFile(SystemPath(path), 100));
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF" "b\n");
}

TEST(TrimLogFile, TurnsCarriageReturnLineFeedIntoLineFeed)
{
    TempDir dir;
    // 100 lines of 10 bytes make 1000, above the limit of 600 for a cap of 500.
    auto path = dir.WriteFile("log.txt", Lines(100, 8, "\r\n"));
    ASSERT_TRUE(TrimLogFile(SystemPath(path), 500));
    const std::string trimmed = ReadFile(path);
    EXPECT_EQ(trimmed.find('\r'), std::string::npos);
    EXPECT_NE(trimmed.find("99xxxxxx\n"), std::string::npos);
}

TEST(TrimLogFile, TailWithoutLineBreakLeavesOnlyTheMark)
{
    TempDir dir;
    // The tail holds no line start to cut at, so none of the text is kept.
    auto path = dir.WriteFile("log.txt", std::string(500, 'z'));
    ASSERT_TRUE(TrimLogFile(SystemPath(path), 100));
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF");
}

TEST(TrimLogFile, CopiesBesideTheLogForItsOwnerAlone)
{
    // The copy is made in the log's own folder, never in the temporary folder (missing here),
    // and the trimmed log is readable by its owner alone whatever the umask lets through.
    TempDir dir;
    const std::string content = Lines(300, 9, "\n");
    auto path = dir.WriteFile("log.txt", content);
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer getenv returned.
    std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", (dir / "no-such-folder").c_str(), 1);
    bool trimmed = false;
    {
        // This mask alone would let group and others read a new file, so the 0600 found below must
        // come from TrimLogFile itself.
        VelmoorTest::ScopedUmask mask(022);
        trimmed = TrimLogFile(SystemPath(path), 1000);
    }
    // Restored before the assertion, which leaves the test at once on failure and would leak the
    // changed variable into later tests.
    if (saved) setenv("TMPDIR", savedValue.c_str(), 1); else unsetenv("TMPDIR");
    ASSERT_TRUE(trimmed);
    const std::string text = ReadFile(path);
    EXPECT_EQ(content.substr(content.size() - (text.size() - 3)), text.substr(3));
    struct stat log {};
    // lstat does not follow links, so a symbolic link left in the log's place would fail the next
    // check.
    ASSERT_EQ(lstat(path.c_str(), &log), 0);
    EXPECT_TRUE(S_ISREG(log.st_mode));
    EXPECT_EQ(log.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) { (void)e; ++files; }
    // Only the log remains; a leftover working copy would make it two.
    EXPECT_EQ(files, 1u);
}

TEST(TrimLogFile, SurvivesTemporaryFolderOnAnotherFileSystem)
{
    // A temporary folder on another device than the log: the rename from there crosses file
    // systems. /dev/shm is a tmpfs; /var/tmp serves where the test folder itself is on a tmpfs.
    TempDir dir;
    struct stat logFolder {};
    ASSERT_EQ(stat(dir.Path().c_str(), &logFolder), 0);
    const char* otherDevice = nullptr;
    for (const char* candidate : {"/dev/shm", "/var/tmp"}) {
        struct stat folder {};
        // A differing device number is what makes a plain rename between the two folders fail, so
        // a folder on the log's own device would prove nothing.
        if (stat(candidate, &folder) == 0 && S_ISDIR(folder.st_mode) && access(candidate, W_OK) == 0 &&
            folder.st_dev != logFolder.st_dev) {
            otherDevice = candidate;
            break;
        }
    }
    if (otherDevice == nullptr)
        GTEST_SKIP() << "no writable folder on another file system";
    const std::string content = Lines(300, 9, "\n");
    auto path = dir.WriteFile("log.txt", content);
    const char* saved = std::getenv("TMPDIR");
    std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", otherDevice, 1);
    const bool trimmed = TrimLogFile(SystemPath(path), 1000);
    if (saved) setenv("TMPDIR", savedValue.c_str(), 1); else unsetenv("TMPDIR");
    ASSERT_TRUE(trimmed);
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // Subtracting the mark's 3 bytes gives the length of the original's tail to compare with.
    EXPECT_EQ(content.substr(content.size() - (text.size() - 3)), text.substr(3));
    // Nothing is left beside the log.
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) { (void)e; ++files; }
    EXPECT_EQ(files, 1u);
}
