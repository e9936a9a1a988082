/*
 * Feeds made-up argument lists to the command line parser and checks its result code, the options
 * it fills, its log lines and its stderr text. RunParse is the common path: it swaps the sleep and
 * the autostart preference for hooks that record their calls, so a delay costs no time and the
 * preference is whatever the test says. Tests that look at log lines or the level open a
 * LogCapture before they parse. The scrubbing test builds its own argv, because the scrubber
 * writes into the argument memory itself.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

#include <string>
#include <vector>

namespace {

using VMRAppCommon::CommandLineResult;

struct ParseRun {
    CommandLineResult result;
    VMRAppCommon::StartOptions options;
    std::vector<int> sleeps;
    std::string stderrText;
    int autostartQueries = 0;
};

ParseRun RunParse(std::vector<std::string> args, bool autostartAllowed = true)
{
    ParseRun run;
    std::vector<char*> argv;
    // By reference, because argv must point into the strings of args; pointers into a loop copy
    // would dangle before the parser reads them.
    for (auto& arg : args)
        argv.push_back(arg.data());
    VMRAppCommon::CommandLineHooks hooks;
    hooks.sleepSeconds = [&run](int seconds) { run.sleeps.push_back(seconds); };
    hooks.autostartAllowed = [&run, autostartAllowed] {
        ++run.autostartQueries;
        return autostartAllowed;
    };
    testing::internal::CaptureStderr();
    run.result = VMRAppCommon::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), run.options, hooks);
    run.stderrText = testing::internal::GetCapturedStderr();
    return run;
}

TEST(CommandLine, OptionTable)
{
    struct Case {
        std::vector<std::string> args;
        bool autostart;
        bool noMapi;
        bool password;
    };
    // An option takes one dash or slash and matches in any letter case. Whatever else turns up,
    // such as a bare word, an empty argument or a lone slash, is passed over silently.
    const Case cases[] = {
        {{"velmoor"}, false, false, false},
        {{"velmoor", "-autostart"}, true, false, false},
        {{"velmoor", "/AutoStart"}, true, false, false},
        {{"velmoor", "-AUTOSTART", "/nOmApI"}, true, true, false},
        {{"velmoor", "--autostart", "--nomapi"}, false, false, false},  // a second dash: unknown
        {{"velmoor", "autostart", "nomapi", "x-autostart"}, false, false, false},
        {{"velmoor", "-password", "-autostart"}, false, false, true},  // the value is taken whatever it is
        {{"-nomapi"}, false, true, false},  // the first argument is examined too
        {{"velmoor", "", "-unknown", "/"}, false, false, false},
    };
    for (const Case& c : cases) {
        const ParseRun run = RunParse(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(run.result, CommandLineResult::Proceed);
        EXPECT_EQ(run.options.autostart, c.autostart);
        EXPECT_EQ(run.options.noMapi, c.noMapi);
        EXPECT_EQ(run.options.passwordGiven, c.password);
        EXPECT_EQ(run.stderrText, "");
    }
}

TEST(CommandLine, MissingValuesWriteTheirUsageAndFail)
{
    const std::pair<std::string, std::string> cases[] = {
        {"-delay", "Invalid usage -delay: Provide an integer value in seconds.\n"},
        {"/Password", "Invalid usage -password: Provide a password.\n"},
        {"-LOGLEVEL", "Invalid usage -loglevel: Provide a level.\n"},
    };
    for (const auto& [option, usage] : cases) {
        // The option stands last, so its value is missing. The usage line spells it in lower case
        // with a dash, however it was typed: "/Password" is reported as "-password".
        const ParseRun run = RunParse({"velmoor", "-nomapi", option});
        EXPECT_EQ(run.result, CommandLineResult::UsageError) << option;
        EXPECT_EQ(run.stderrText, usage) << option;  // a whole line: the log that follows starts on its own
    }
}

TEST(CommandLine, ValidThenInvalidDelaySleepsOnceAndGoesOn)
{
    VelmoorTest::LogCapture log(600);
    // Only "5" sleeps. "5s" prints the usage but parsing goes on, unlike a missing value, which
    // ends it. "-3" and "+0" are valid integers, so they are logged as -3 and 0 seconds but never
    // reach the sleep hook.
    const ParseRun run = RunParse({"velmoor", "-delay", "5", "-delay", "5s", "-nomapi", "-delay", "-3", "/delay", "+0"});
    EXPECT_EQ(run.result, CommandLineResult::Proceed);
    EXPECT_EQ(run.sleeps, std::vector<int>({5}));
    EXPECT_TRUE(run.options.noMapi);
    EXPECT_EQ(run.stderrText, "Invalid usage -delay: Provide an integer value in seconds.\n");
    EXPECT_EQ(log.Count("VMRSoloApp::Initialize - Delaying launch by 5 seconds."), 1u);
    EXPECT_EQ(log.Count("Delaying launch by -3 seconds."), 1u);
    EXPECT_EQ(log.Count("Delaying launch by 0 seconds."), 1u);
}

TEST(CommandLine, LogLevelAcceptsOneToSixHundred)
{
    struct Case {
        const char* value;
        int32_t expected;
        bool logged;
    };
    // 0 and 601 lie just outside the range. Trailing letters refuse the whole value, so "600x" is
    // not read as 600. A refused value is silent and does not stop the start.
    const Case cases[] = {{"0", 500, false},   {"601", 500, false},   {"abc", 500, false}, {"200", 200, true},
                          {"600x", 500, false}, {"300abc", 500, false}, {"1", 1, true}};
    for (const Case& c : cases) {
        // A new capture for each case puts the level back to 500; otherwise the 200 set by one
        // case would still stand when "600x" expects 500.
        VelmoorTest::LogCapture log(500);
        const ParseRun run = RunParse({"velmoor", "-loglevel", c.value});
        EXPECT_EQ(run.result, CommandLineResult::Proceed);
        EXPECT_EQ(DraveneCommon::LogLevel.load(), c.expected) << c.value;
        EXPECT_EQ(log.Count("VMRAdmin::Initialize - Setting logLevel to"), c.logged ? 1u : 0u) << c.value;
        EXPECT_EQ(run.stderrText, "") << c.value;
    }
    // A level of 200 makes later severity-200 lines visible.
    VelmoorTest::LogCapture log(500);
    RunParse({"velmoor", "-loglevel", "200"});
    DV_LOG(DraveneCommon::LogVerbose, "%s verbose line\n");
    EXPECT_EQ(log.Count("verbose line"), 1u);
}

TEST(CommandLine, AutostartReadsThePreferenceWhenMet)
{
    const ParseRun off = RunParse({"velmoor", "/autostart", "-password"}, false);
    EXPECT_EQ(off.result, CommandLineResult::AutostartOff);
    EXPECT_EQ(off.stderrText, "");  // ended before the missing value was seen
    const ParseRun twice = RunParse({"velmoor", "-autostart", "-autostart"}, true);
    EXPECT_EQ(twice.result, CommandLineResult::Proceed);
    // The preference is asked once per occurrence, not remembered from the first.
    EXPECT_EQ(twice.autostartQueries, 2);
}

TEST(CommandLine, ScrubbingClearsEveryPasswordValueOnly)
{
    std::vector<std::string> args = {"velmoor", "-password", "first secret", "/PASSWORD", "second", "-nomapi", "-password"};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    VMRAppCommon::ScrubPasswordArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_STREQ(argv[2], "");
    // "first secret" has 12 characters and each must become zero. The check on argv[2] alone would
    // pass with just the first byte cleared.
    EXPECT_EQ(args[2], std::string(12, '\0'));
    EXPECT_STREQ(argv[4], "");
    EXPECT_STREQ(argv[5], "-nomapi");
    // This last option has no value. The argv built here has no closing null pointer, so the
    // scrubber must stop at argc.
    EXPECT_STREQ(argv[6], "-password");
}

}  // namespace
