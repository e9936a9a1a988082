// The process's peak resident size around one benchmark run (Linux): the peak is set back to
// what the process holds when a run starts, and read when it ended. Memory the allocator kept
// from earlier runs counts as held.
#pragma once

#include <fstream>
#include <string>

namespace VelmoorBench {

inline void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

}  // namespace VelmoorBench
