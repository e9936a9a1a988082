// A small program the shell's tests start as a separate process: it takes the instance lock,
// crashes with a planted secret in memory, or parses a command line with a password, and reports
// on standard output. Modes:
//   lock <folder>                    prints "owned" or "already running", then holds until stdin ends
//   crash <folder> <secret> segv|terminate
//   password <log file> <args...>    scrubs and parses the arguments, prints "ready", holds
#include "app/CommandLine.h"
#include "app/ShellServices.h"
#include "core/log/GlobalLog.h"
#include "platform/CrashReports.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void HoldUntilStdinEnds()
{
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

// Not null: the undefined-behaviour sanitizer would stop a null store before it faults.
volatile int* gNowhere = reinterpret_cast<volatile int*>(uintptr_t {16});

[[noreturn]] void ThrowThrough() noexcept(false)
{
    throw std::runtime_error("unhandled");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    if (mode == "lock") {
        const auto result = VMRAppCommon::TakeInstanceLock(argv[2]);
        std::cout << (result == VMRAppCommon::InstanceLockResult::Owned ? "owned" : "already running") << std::endl;
        HoldUntilStdinEnds();
        VMRAppCommon::ReleaseInstanceLock();
        return 0;
    }
    if (mode == "crash" && argc >= 5) {
        // The secret sits in the heap and on the stack, where a memory dump would carry it.
        const size_t length = std::strlen(argv[3]);
        char* heapCopy = static_cast<char*>(std::malloc(length + 1));
        std::memcpy(heapCopy, argv[3], length + 1);
        char stackCopy[256] = {};
        std::strncpy(stackCopy, argv[3], sizeof(stackCopy) - 1);
        std::memset(argv[3], 0, length);  // only the planted copies remain
        VMRAppCommon::InstallTopLevelExceptionFilter(argv[2]);
        std::cout << "ready " << static_cast<const void*>(heapCopy) << static_cast<const void*>(stackCopy) << std::endl;
        if (std::string(argv[4]) == "terminate") {
            [] () noexcept { ThrowThrough(); }();
        }
        *gNowhere = stackCopy[0];
        return 0;
    }
    if (mode == "password") {
        if (FILE* log = std::fopen(argv[2], "a"))
            DraveneCommon::GlobalLogStream = log;
        VMRAppCommon::ScrubPasswordArguments(argc, argv);
        VMRAppCommon::StartOptions options;
        VMRAppCommon::ParseCommandLine(argc, argv, options, {});
        DV_LOG(DraveneCommon::LogAlways, "%s probe parsed, password given: %d\n", options.passwordGiven ? 1 : 0);
        std::cout << "ready" << std::endl;
        HoldUntilStdinEnds();
        return 0;
    }
    return 2;
}
