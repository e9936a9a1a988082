#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/log/GlobalLog.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace DraveneCommon;

namespace {

// True when text has the shape of pattern, where '#' stands for any digit and '@' for "AM" or "PM".
bool MatchesShape(const std::string& text, const std::string& pattern)
{
    size_t t = 0;
    for (char p : pattern) {
        if (p == '@') {
            if (text.compare(t, 2, "AM") != 0 && text.compare(t, 2, "PM") != 0)
                return false;
            t += 2;
        } else if (p == '#') {
            if (t >= text.size() || !std::isdigit(static_cast<unsigned char>(text[t])))
                return false;
            ++t;
        } else {
            if (t >= text.size() || text[t] != p)
                return false;
            ++t;
        }
    }
    return t == text.size();
}

}  // namespace

TEST(GlobalLog, LevelDecidesWhichSeveritiesAreWritten)
{
    struct Case {
        int32_t level;
        bool verbose, diagnostic, error, always;
    };
    const Case cases[] = {
        {500, false, false, true, true},
        {300, false, true, true, true},
        {600, false, false, false, true},
        {200, true, true, true, true},
    };
    for (const auto& c : cases) {
        VelmoorTest::LogCapture log;
        LogLevel = c.level;
        DV_LOG(LogVerbose, "%s v\n");
        DV_LOG(LogDiagnostic, "%s d\n");
        DV_LOG(LogError, "%s ERROR: Where::What - e\n");
        DV_LOG(LogAlways, "%s a\n");
        const std::string text = log.Text();
        SCOPED_TRACE(c.level);
        EXPECT_EQ(text.find(" v\n") != std::string::npos, c.verbose);
        EXPECT_EQ(text.find(" d\n") != std::string::npos, c.diagnostic);
        EXPECT_EQ(text.find(" e\n") != std::string::npos, c.error);
        EXPECT_EQ(text.find(" a\n") != std::string::npos, c.always);
    }
}

TEST(GlobalLog, CapturesComeAndGoWhileOtherThreadsLog)
{
    // A worker that took the stream just before a capture ended still writes its line there.
    FILE* taken = nullptr;
    {
        VelmoorTest::LogCapture log;
        taken = GlobalLogStream;
    }
    EXPECT_NE(taken, GlobalLogStream.load());
    EXPECT_GT(std::fprintf(taken, "late line\n"), 0);  // into freed memory, before
    EXPECT_EQ(std::fflush(taken), 0);

    // Level and stream change under a thread that keeps logging; each capture sees its own line.
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop)
            DV_LOG(LogVerbose, "%s worker line\n");
    });
    for (int i = 0; i < 50; ++i) {
        VelmoorTest::LogCapture log(LogVerbose);
        DV_LOG(LogError, "%s ERROR: Capture::Round - %d\n", i);
        EXPECT_NE(log.Text().find("ERROR: Capture::Round - " + std::to_string(i) + "\n"), std::string::npos);
    }
    stop = true;
    worker.join();
}

TEST(GlobalLog, LineStartsWithTimeStampInTwelveHourForm)
{
    VelmoorTest::LogCapture log;
    LogLevel = 500;
    DV_LOG(LogError, "%s ERROR: DVFileData - fopen failed to open file - %s, reason: %s\n", "x.txt", "gone");
    EXPECT_TRUE(MatchesShape(log.Text(),
        "####-##-## ##:##:## @ ERROR: DVFileData - fopen failed to open file - x.txt, reason: gone\n")) << log.Text();
}

TEST(GlobalLog, TimeStampIgnoresTheProcessLocale)
{
    // A locale that spells AM/PM differently must not change the log's form.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
    std::string stamp = GetLogTimestamp();
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(MatchesShape(stamp, "####-##-## ##:##:## @")) << stamp;
}
