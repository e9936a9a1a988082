#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/HostPath.h"
#include "streams/FileData.h"
#include "streams/LockedData.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::LogCapture;
using VelmoorTest::ReadFile;
using VelmoorTest::TempDir;

namespace {

using VelmoorTest::SystemPath;

uint64_t Write(DVFileData& data, std::string_view bytes)
{
    DVDataLock<DVLockable> lock(std::shared_ptr<DVLockable>(&data, [](DVLockable*) {}));
    return data.Write_UnLocked(bytes.data(), bytes.size());
}

std::string Read(DVFileData& data, uint64_t count)
{
    std::string out(count, '\0');
    data.Lock();
    out.resize(data.Read_UnLocked(out.data(), count));
    data.Unlock();
    return out;
}

// The access mode (O_RDONLY, O_WRONLY, O_RDWR) of this process's open descriptors of `host`.
std::set<int> AccessModesOf(const std::filesystem::path& host)
{
    std::set<int> modes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != host)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);)
            if (line.rfind("flags:", 0) == 0)
                modes.insert(static_cast<int>(std::stol(line.substr(6), nullptr, 8)) & O_ACCMODE);
    }
    return modes;
}

}  // namespace

// A file that is only read (a user's mail file) is opened for reading only; the first write opens
// it for writing, where it goes on.
TEST(DVFileData, ReadingInModeZeroOpensForReadingOnly)
{
    TempDir dir;
    const auto host = std::filesystem::canonical(dir.WriteFile("source", "read me"));
    DVFileData data(SystemPath(host), 0);
    ASSERT_EQ(Read(data, 4), "read");
    EXPECT_EQ(AccessModesOf(host), std::set<int>{O_RDONLY});
    EXPECT_EQ(Write(data, "!"), 1u);
    EXPECT_EQ(AccessModesOf(host), std::set<int>{O_RDWR});
    EXPECT_EQ(ReadFile(host), "read!me");
}

TEST(DVFileData, WritesCreateMissingFilesOnlyInModesOneAndTwo)
{
    TempDir dir;
    struct Case {
        int32_t mode;
        bool creates;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}}) {
        SCOPED_TRACE(c.mode);
        const auto host = dir / ("missing" + std::to_string(c.mode));
        LogCapture log;
        DVFileData data(SystemPath(host), c.mode);
        EXPECT_EQ(Write(data, "hello"), c.creates ? 5u : 0u);
        EXPECT_EQ(std::filesystem::exists(host), c.creates);
        if (!c.creates) {
            EXPECT_NE(log.Text().find("ERROR: DVFileData - fopen failed to open file - " +
                                      host.string() + ", reason: No such file or directory\n"),
                      std::string::npos)
                << log.Text();
        }
    }
    // Reading never creates.
    DVFileData reader(SystemPath(dir / "absent"), 1);
    LogCapture log;
    EXPECT_EQ(Read(reader, 4), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

TEST(DVFileData, PositionsSurviveClosingAndApplyAtOpen)
{
    TempDir dir;
    std::string content(300, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 26);
    const auto host = dir.WriteFile("data", content);
    DVFileData data(SystemPath(host), 0);
    data.Lock();
    EXPECT_EQ(data.GetSize_UnLocked(), 300u);  // closed: the file system answers
    EXPECT_EQ(data.Seek_UnLocked(200, DVSeekBegin), 200u);
    char buffer[4];
    ASSERT_EQ(data.Read_UnLocked(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), content.substr(200, 4));

    EXPECT_EQ(data.Seek_UnLocked(3, DVSeekBegin), 3u);
    EXPECT_EQ(data.Seek_UnLocked(-5, DVSeekCurrent), 0u);
    EXPECT_EQ(data.Seek_UnLocked(10, DVSeekBegin), 10u);
    EXPECT_EQ(data.Seek_UnLocked(7, 9), 0u);  // unknown origin
    EXPECT_EQ(data.Seek_UnLocked(-1, DVSeekEnd), 299u);

    data.Reset_UnLocked();
    ASSERT_EQ(data.Read_UnLocked(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");

    // Past the end a read gives nothing and a write extends the file.
    EXPECT_EQ(data.Seek_UnLocked(400, DVSeekBegin), 400u);
    EXPECT_EQ(data.Read_UnLocked(buffer, 4), 0u);
    EXPECT_EQ(data.Write_UnLocked("z", 1), 1u);
    EXPECT_EQ(data.GetSize_UnLocked(), 401u);
    EXPECT_TRUE(data.Flush_UnLocked());
    data.Unlock();
    EXPECT_EQ(std::filesystem::file_size(host), 401u);

    DVFileData missing(SystemPath(dir / "missing"), 0);
    missing.Lock();
    EXPECT_EQ(missing.GetSize_UnLocked(), 0u);
    missing.Unlock();
}

TEST(DVFileData, SharedReadersAreIndependentAndHoldNothingBetweenCalls)
{
    TempDir dir;
    const auto host = dir.WriteFile("shared", "0123456789");
    auto first = std::make_shared<DVFileDataShared>(SystemPath(host));
    auto second = std::make_shared<DVFileDataShared>(SystemPath(host));
    EXPECT_EQ(Read(*first, 3), "012");
    EXPECT_EQ(Read(*second, 5), "01234");
    EXPECT_EQ(Read(*first, 3), "345");
    // Between calls the file is free for an exclusive opener.
    DVFileData exclusive(SystemPath(host), 2);
    EXPECT_EQ(Read(exclusive, 2), "01");
    exclusive.Lock();
    exclusive.Reset_UnLocked();
    exclusive.Unlock();
    EXPECT_EQ(Read(*second, 5), "56789");
}

// A hold keeps one open file across reads (a file removed meanwhile is still read through it);
// the last release lets it go, and reads open the file anew each time again.
TEST(DVFileData, SharedReaderHeldOpenKeepsItsFileUntilTheLastRelease)
{
    TempDir dir;
    const auto host = dir.WriteFile("held-open", "0123456789");
    auto reader = std::make_shared<DVFileDataShared>(SystemPath(host));
    reader->Lock();
    reader->HoldOpen_UnLocked();
    reader->HoldOpen_UnLocked();
    reader->Unlock();
    EXPECT_EQ(Read(*reader, 3), "012");
    std::filesystem::remove(host);
    EXPECT_EQ(Read(*reader, 3), "345");
    reader->Lock();
    reader->ReleaseHold_UnLocked();
    reader->Unlock();
    EXPECT_EQ(Read(*reader, 2), "67");
    reader->Lock();
    reader->ReleaseHold_UnLocked();
    reader->ReleaseHold_UnLocked();  // one release too many changes nothing
    reader->Unlock();
    EXPECT_EQ(Read(*reader, 2), "");
    dir.WriteFile("held-open", "abcdefghij");
    // Released, the reader opens the file found at the path now, at its own position.
    EXPECT_EQ(Read(*reader, 2), "ij");
}

TEST(DVFileData, ExclusiveHolderKeepsOtherWritersAwayAndNothingIsTruncated)
{
    TempDir dir;
    const auto host = dir.WriteFile("held", "precious content");
    DVFileData holder(SystemPath(host), 1);
    ASSERT_EQ(Read(holder, 8), "precious");  // open and held

    {
        // A second writer in this process: its open fails and must not fall back to truncating.
        LogCapture log;
        DVFileData other(SystemPath(host), 1);
        EXPECT_EQ(Write(other, "x"), 0u);
        EXPECT_NE(log.Text().find("fopen failed"), std::string::npos);
    }

    // Another process cannot open it for writing either.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DraveneCommon::LogLevel = 600;
        DVFileData other(SystemPath(host), 1);
        _exit(Write(other, "x") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(host), "precious content");

    holder.Lock();
    holder.Reset_UnLocked();
    holder.Unlock();
    DVFileData after(SystemPath(host), 1);
    EXPECT_EQ(Write(after, "P"), 1u);
    EXPECT_EQ(ReadFile(host), "Precious content");
}

TEST(DVFileData, FailedWriteBlocksLaterWritesUntilReset)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    LogCapture log;
    DVFileData full(u"\\dev\\full", 0);
    full.Lock();
    EXPECT_EQ(full.Write_UnLocked("abc", 3), 0u);
    EXPECT_FALSE(full.Flush_UnLocked());
    EXPECT_EQ(full.Write_UnLocked("abc", 3), 0u);
    full.Reset_UnLocked();
    full.Unlock();
    // Log lines name the file as the host writes it.
    const std::string text = log.Text();
    EXPECT_NE(text.find("ERROR: DVFileData - fwrite wrote incomplete data to file - /dev/full, error: No space left on device\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ERROR: DVFileData - fwrite wrote 0 / 3 bytes at position 0\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR: DVFileData - write blocked on FILE pointer with error[28] - /dev/full\n"),
              std::string::npos);
}

TEST(ToWidePath, ReadsSystemCodePageText)
{
    EXPECT_EQ(ToWidePath(""), u"");
    EXPECT_EQ(ToWidePath("C:\\Users\\J\xC3\xBCrgen\\x.pst"), u"C:\\Users\\J\u00FCrgen\\x.pst");
}
