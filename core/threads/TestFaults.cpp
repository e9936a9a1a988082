#include "core/threads/TestFaults.h"

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>

namespace DraveneCommon {

namespace {

std::mutex& FaultLock()
{
    static std::mutex lock;
    return lock;
}

std::set<std::string>& ArmedFaults()
{
    static std::set<std::string> armed;
    return armed;
}

// Most checks find nothing armed: they pass without taking the lock.
std::atomic<bool> anyArmed {false};

}  // namespace

void ArmTestFault(const std::string& point)
{
    std::lock_guard<std::mutex> hold(FaultLock());
    ArmedFaults().insert(point);
    anyArmed.store(true);
}

void ThrowIfTestFaultArmed(const char* point)
{
    if (!anyArmed.load())
        return;
    {
        std::lock_guard<std::mutex> hold(FaultLock());
        if (ArmedFaults().erase(point) == 0)
            return;
        anyArmed.store(!ArmedFaults().empty());
    }
    throw std::runtime_error(std::string("test fault at ") + point);
}

}  // namespace DraveneCommon
