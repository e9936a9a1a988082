#include "app/CommandLine.h"

#include "core/log/GlobalLog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace VMRAppCommon {

namespace {

// The option name of an argument ("" when the argument is no option), upper-cased.
std::string CommandLineOptionName(const char* argument)
{
    if (!argument || (argument[0] != '-' && argument[0] != '/'))
        return {};
    std::string name(argument + 1);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool IsWholeDecimal(const char* text, long& value)
{
    const char* digits = text;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    for (const char* c = digits; *c; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX;
}

void CommandLineUsage(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace

CommandLineResult ParseCommandLine(int argc, char** argv, StartOptions& options, const CommandLineHooks& hooks)
{
    static const char* const kDelayUsage = "Invalid usage -delay: Provide an integer value in seconds.\n";
    static const char* const kPasswordUsage = "Invalid usage -password: Provide a password.\n";
    static const char* const kLogLevelUsage = "Invalid usage -loglevel: Provide a level.\n";
    for (int index = 0; index < argc; ++index) {
        const std::string name = CommandLineOptionName(argv[index]);
        if (name == "AUTOSTART") {
            options.autostart = true;
            if (hooks.autostartAllowed && !hooks.autostartAllowed())
                return CommandLineResult::AutostartOff;
        } else if (name == "NOMAPI") {
            options.noMapi = true;
        } else if (name == "DELAY" || name == "PASSWORD" || name == "LOGLEVEL") {
            if (index + 1 >= argc || !argv[index + 1]) {
                CommandLineUsage(name == "DELAY" ? kDelayUsage : name == "PASSWORD" ? kPasswordUsage : kLogLevelUsage);
                return CommandLineResult::UsageError;
            }
            const char* value = argv[++index];
            if (name == "PASSWORD") {
                options.passwordGiven = true;
            } else if (name == "DELAY") {
                long seconds = 0;
                if (!IsWholeDecimal(value, seconds)) {
                    CommandLineUsage(kDelayUsage);
                    continue;
                }
                DV_LOG(DraveneCommon::LogAlways, "%s VMRSoloApp::Initialize - Delaying launch by %d seconds.\n",
                       static_cast<int>(seconds));
                if (seconds > 0 && hooks.sleepSeconds)
                    hooks.sleepSeconds(static_cast<int>(seconds));
            } else {
                // A level with anything after its digits ("300abc") is no level, as one out of range.
                long level = 0;
                if (IsWholeDecimal(value, level) && level >= 1 && level <= 600) {
                    DV_LOG(DraveneCommon::LogAlways, "%s VMRAdmin::Initialize - Setting logLevel to %d.\n",
                           static_cast<int>(level));
                    DraveneCommon::LogLevel.store(static_cast<int32_t>(level));
                }
            }
        }
    }
    return CommandLineResult::Proceed;
}

void ScrubPasswordArguments(int argc, char** argv)
{
    for (int index = 0; index + 1 < argc; ++index) {
        if (CommandLineOptionName(argv[index]) != "PASSWORD" || !argv[index + 1])
            continue;
        char* value = argv[++index];
        // volatile: the stores must happen although nothing reads the bytes afterwards.
        volatile char* bytes = value;
        for (size_t i = 0, length = std::strlen(value); i < length; ++i)
            bytes[i] = '\0';
    }
}

}  // namespace VMRAppCommon
