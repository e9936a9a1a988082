// Argument vectors: the bytes split at NUL into arguments.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "core/log/GlobalLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* sink = std::fopen("/dev/null", "w");
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size && arguments.size() < 256; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int32_t level = DraveneCommon::LogLevel.load();
    FILE* log = DraveneCommon::GlobalLogStream.exchange(sink);
    FILE* savedStderr = stderr;
    stderr = sink;
    VMRAppCommon::ScrubPasswordArguments(static_cast<int>(arguments.size()), argv.data());
    VMRAppCommon::StartOptions options;
    VMRAppCommon::CommandLineHooks hooks;
    hooks.sleepSeconds = [](int) {};
    hooks.autostartAllowed = [size] { return size % 2 == 0; };
    VMRAppCommon::ParseCommandLine(static_cast<int>(arguments.size()), argv.data(), options, hooks);
    stderr = savedStderr;
    DraveneCommon::GlobalLogStream.store(log);
    DraveneCommon::LogLevel.store(level);
    return 0;
}
