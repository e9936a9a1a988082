#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "streams/log/DraveneLogger.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/log/GlobalLogger.h"
#include "platform/HostPath.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::ReadFile;
using VelmoorTest::TempDir;

namespace {

using VelmoorTest::SystemPath;

constexpr int64_t kCap = 10485760;
const std::string kBOM = "\xEF\xBB\xBF";

// Lines "<number>xxxx...\r\n" of `width` bytes each, up to at least `bytes` bytes.
std::string Lines(size_t bytes, size_t width)
{
    std::string text;
    text.reserve(bytes + width);
    for (size_t i = 0; text.size() < bytes; ++i) {
        std::string line = std::to_string(i);
        line.resize(width - 2, 'x');
        text += line + "\r\n";
    }
    return text;
}

// "YYYY-MM-DD HH:MM:SS AM" or "... PM": the time stamp of an entry.
bool IsTimeStamp(std::string_view text)
{
    const std::string_view shape = "dddd-dd-dd dd:dd:dd ";
    if (text.size() != shape.size() + 2)
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return false;
    }
    const std::string_view marker = text.substr(shape.size());
    return marker == "AM" || marker == "PM";
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST(DraveneLogger, NewFileStartsWithByteOrderMarkOnly)
{
    TempDir dir;
    DraveneLogger fresh(SystemPath(dir / "new.log"), true, kCap);
    EXPECT_EQ(ReadFile(dir / "new.log"), kBOM);
    EXPECT_EQ(fresh.GetLogPath(), SystemPath(dir / "new.log"));
    ASSERT_NE(fresh.GetDataStream(), nullptr);

    const auto existing = dir.WriteFile("old.log", "older entry\r\n");
    DraveneLogger reopened(SystemPath(existing), true, kCap);
    EXPECT_EQ(ReadFile(existing), "older entry\r\n");
}

// A logger whose folder is not there yet (a run's log opened before the run makes its output
// folder, or a folder made again after it was removed) loses no entry: what could not be written
// goes out ahead of the first entry that can be, after the byte-order mark of the new file.
TEST(DraveneLogger, EntriesLoggedBeforeTheFolderExistsAreWrittenOnceItDoes)
{
    TempDir dir;
    const auto folder = dir / "made later";
    DraveneLogger logger(SystemPath(folder / "run.log"), false, kCap);
    logger.Log(u"first", false, true);
    logger.Log(u"second", true, true);
    EXPECT_FALSE(std::filesystem::exists(folder));
    std::filesystem::create_directories(folder);
    logger.Log(u"third", false, true);
    EXPECT_EQ(ReadFile(folder / "run.log"), kBOM + "first\r\nsecond\r\nthird\r\n");
    logger.Log(u"fourth", false, true);
    EXPECT_EQ(ReadFile(folder / "run.log"), kBOM + "first\r\nsecond\r\nthird\r\nfourth\r\n");
    EXPECT_EQ(logger.MemoryText(), u"second\r\n");

    // Removed while the logger goes on, the file comes back whole from the next entry on.
    std::filesystem::remove_all(folder);
    logger.Log(u"gone", false, true);
    std::filesystem::create_directories(folder);
    logger.Log(u"back", false, true);
    EXPECT_EQ(ReadFile(folder / "run.log"), kBOM + "gone\r\nback\r\n");
}

TEST(DraveneLogger, EntryForms)
{
    struct Case {
        bool timeStamps;
        std::u16string message;
        std::string afterStamp;
    };
    const Case cases[] = {
        {true, u"x", "x\r\n"},
        {true, u"", "\r\n"},
        {false, u"x", "x\r\n"},
        // Every line of an entry ends as the file's lines do, with CR LF, never a bare LF.
        {false, u"[Error] caf\u00E9\nsecond line", "[Error] caf\xC3\xA9\r\nsecond line\r\n"},
        {false, u"\nx\r\ny\n", "\r\nx\r\ny\r\n\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        DraveneLogger logger(SystemPath(dir / "p.log"), c.timeStamps, kCap);
        logger.Log(c.message, false, true);
        const std::string content = ReadFile(dir / "p.log");
        ASSERT_EQ(content.substr(0, 3), kBOM);
        std::string entry = content.substr(3);
        if (c.timeStamps) {
            const size_t tab = entry.find('\t');
            ASSERT_NE(tab, std::string::npos) << entry;
            EXPECT_TRUE(IsTimeStamp(entry.substr(0, tab))) << entry;
            entry = entry.substr(tab + 1);
        }
        EXPECT_EQ(entry, c.afterStamp);
        EXPECT_EQ(logger.MemoryText(), u"");
    }
}

TEST(DraveneLogger, FlagsChooseMemoryAndFile)
{
    TempDir dir;
    DraveneLogger logger(SystemPath(dir / "m.log"), false, kCap);
    logger.Log(u"nowhere", false, false);
    logger.Log(u"memory only", true, false);
    EXPECT_EQ(ReadFile(dir / "m.log"), kBOM);
    logger.Log(u"both", true, true);
    EXPECT_EQ(ReadFile(dir / "m.log"), kBOM + "both\r\n");
    EXPECT_EQ(logger.MemoryText(), u"memory only\r\nboth\r\n");
}

TEST(DraveneLogger, TrimsPastTheCapToTheLastTenMebibytesAtALineStart)
{
    TempDir dir;
    const auto path = dir.WriteFile("big.log", kBOM + Lines(static_cast<size_t>(kCap * 1.2) + 1000, 100));
    DraveneLogger logger(SystemPath(path), false, kCap);
    logger.Log(u"after the trim", false, true);
    const std::string content = ReadFile(path);
    ASSERT_EQ(content.substr(0, 3), kBOM);
    const std::string entry = "after the trim\r\n";
    ASSERT_GE(content.size(), entry.size() + 3);
    EXPECT_EQ(content.substr(content.size() - entry.size()), entry);
    const std::string kept = content.substr(3, content.size() - 3 - entry.size());
    EXPECT_LE(kept.size(), static_cast<size_t>(kCap));
    EXPECT_GT(kept.size(), static_cast<size_t>(kCap) * 9 / 10);
    // Whole lines only, their CR LF turned into LF.
    const std::string firstLine = kept.substr(0, kept.find('\n') + 1);
    ASSERT_EQ(firstLine.size(), 99u) << firstLine;
    EXPECT_GE(firstLine[0], '0');
    EXPECT_LE(firstLine[0], '9');
    EXPECT_EQ(kept.find('\r'), std::string::npos);
    EXPECT_EQ(kept.back(), '\n');

    // A logger with cap 0 never trims.
    const auto huge = dir.WriteFile("huge.log", kBOM + Lines(static_cast<size_t>(kCap * 1.3), 100));
    const auto before = std::filesystem::file_size(huge);
    DraveneLogger untrimmed(SystemPath(huge), false, 0);
    untrimmed.Log(u"x", false, true);
    EXPECT_EQ(std::filesystem::file_size(huge), before + 3);
}

TEST(DraveneLogger, TrimSurvivesTemporaryFolderOnAnotherFileSystem)
{
    TempDir dir;
    struct stat logFs {};
    struct stat shmFs {};
    if (stat(dir.Path().c_str(), &logFs) != 0 || stat("/dev/shm", &shmFs) != 0 || logFs.st_dev == shmFs.st_dev)
        GTEST_SKIP() << "no second file system for temporary files";
    char pattern[] = "/dev/shm/velmoor-tmp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path otherTemp = pattern;
    const auto path = dir.WriteFile("cross.log", kBOM + Lines(13000, 100));
    {
        ScopedEnv tmp("TMPDIR", otherTemp.string());
        DraveneLogger logger(SystemPath(path), false, 10000);
        logger.Log(u"entry", false, true);
    }
    const std::string content = ReadFile(path);
    EXPECT_LE(content.size(), 10000u + 3 + 7);
    EXPECT_EQ(content.substr(0, 3), kBOM);
    EXPECT_EQ(content.substr(content.size() - 7), "entry\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(otherTemp));
    std::filesystem::remove_all(otherTemp);
}

// Leaves the process exactly one more file descriptor while it lives: every lower descriptor is
// taken and the limit sits right above them, so a second open at the same time fails.
class ScopedOneSpareDescriptor {
public:
    ScopedOneSpareDescriptor()
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int top = -1;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            top = std::max(top, std::stoi(entry.path().filename().string()));
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0 || fd > top) {
                if (fd >= 0)
                    ::close(fd);
                break;
            }
            fillers_.push_back(fd);
        }
        rlimit limited = saved_;
        limited.rlim_cur = static_cast<rlim_t>(top) + 2;
        setrlimit(RLIMIT_NOFILE, &limited);
    }
    ~ScopedOneSpareDescriptor()
    {
        setrlimit(RLIMIT_NOFILE, &saved_);
        for (int fd : fillers_)
            ::close(fd);
    }

private:
    rlimit saved_ {};
    std::vector<int> fillers_;
};

TEST(DraveneLogger, FailedTrimKeepsTheLogAndStillAppends)
{
    TempDir dir;
    const std::string content = kBOM + Lines(13000, 100);
    const auto path = dir.WriteFile("kept.log", content);
    {
        DraveneLogger logger(SystemPath(path), false, 10000);
        // The trim reads the log while it writes its copy: with one descriptor to spare the copy
        // cannot be made, and the entry still goes out through the log's own stream.
        ScopedOneSpareDescriptor squeeze;
        logger.Log(u"entry", false, true);
    }
    EXPECT_EQ(ReadFile(path), content + "entry\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1)
        << "no copy is left beside the log";
}

TEST(DraveneLogger, ReadTailGivesTheWholeLinesOfTheTail)
{
    struct Case {
        std::string content;
        uint64_t count;
        std::u16string expected;
    };
    const std::string three = kBOM + "one\r\ntwo\r\nthr\xC3\xA9\x65\r\n";  // "three" with é
    const Case cases[] = {
        {three, 0, u""},
        {three, 8, u""},                             // only the last line, which is dropped
        {three, 10, u"thr\u00E9e\r\n"},              // cut inside the line end of "two"
        {three, 13, u"thr\u00E9e\r\n"},              // "two" whole, but the first line is always dropped
        {three, 14, u"two\r\nthr\u00E9e\r\n"},
        {three, 1000, u"two\r\nthr\u00E9e\r\n"},     // from the start: the line with the mark goes
        {kBOM + "a\r\nb\r\nc", 100, u"b\r\n"},       // an unterminated last line is left out
        {kBOM + "abcdef", 3, u""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir.WriteFile("t.log", c.content);
        DraveneLogger logger(SystemPath(path), false, kCap);
        EXPECT_EQ(logger.ReadTail(c.count), c.expected) << c.count;
        // The file is not held after reading: another exclusive writer gets it.
        DraveneLogger other(SystemPath(path), false, kCap);
        other.Log(u"z", false, true);
        EXPECT_EQ(ReadFile(path), c.content + "z\r\n");
    }
}

TEST(DraveneLogger, EntriesFromSeveralThreadsStayWhole)
{
    TempDir dir;
    DraveneLogger logger(SystemPath(dir / "mt.log"), false, kCap);
    auto writer = [&](char16_t tag) {
        for (int i = 0; i < 100; ++i)
            logger.Log(std::u16string(50, tag), true, true);
    };
    std::thread a(writer, u'a');
    std::thread b(writer, u'b');
    a.join();
    b.join();
    const std::string content = ReadFile(dir / "mt.log");
    ASSERT_EQ(content.size(), 3u + 200 * 52);
    for (size_t at = 3; at < content.size(); at += 52) {
        const std::string entry = content.substr(at, 52);
        EXPECT_TRUE(entry == std::string(50, 'a') + "\r\n" || entry == std::string(50, 'b') + "\r\n") << entry;
    }
    const std::u16string memory = logger.MemoryText();
    EXPECT_EQ(memory.size(), 200u * 52);
}

TEST(DraveneLogger, ABurstOfEntriesIsReadableAtOnceAndTheLoggerGoingMakesNoFile)
{
    TempDir dir;
    {
        // Entries in quick succession are not each committed to the disk, but each is with the
        // system, for any reader, when Log returns.
        DraveneLogger logger(SystemPath(dir / "burst.log"), false, kCap);
        std::string expected = kBOM;
        for (int i = 0; i < 50; ++i) {
            const std::string entry = "entry " + std::to_string(i);
            logger.Log(DraveneStringUtilities::UTF8ToWide(entry), false, true);
            expected += entry + "\r\n";
            ASSERT_EQ(ReadFile(dir / "burst.log"), expected) << i;
        }
    }
    {
        // The commit when the logger goes never brings back a log removed in the meantime.
        DraveneLogger logger(SystemPath(dir / "gone.log"), false, kCap);
        logger.Log(u"first", false, true);
        logger.Log(u"second", false, true);
        std::filesystem::remove(dir / "gone.log");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.log"));
}

TEST(GlobalLogger, ForwardsIntoTheGlobalLog)
{
    auto logger = DraveneCommon::GlobalLogger::Instance();
    EXPECT_EQ(logger, DraveneCommon::GlobalLogger::Instance());
    EXPECT_EQ(logger->GetLogPath(), u"stdout");
    EXPECT_EQ(logger->GetDataStream(), nullptr);
    EXPECT_EQ(logger->ReadTail(100), u"");
    {
        VelmoorTest::LogCapture log;
        logger->Log(u"caf\u00E9", false, false);
        const std::string text = log.Text();
        const std::string tail = " GlobalLogger: caf\xC3\xA9\n";
        ASSERT_GT(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        EXPECT_TRUE(IsTimeStamp(text.substr(0, text.size() - tail.size()))) << text;
    }
    {
        VelmoorTest::LogCapture log(601);
        logger->Log(u"hidden", true, true);
        EXPECT_EQ(log.Text(), "");
    }
}
