/*
 * Keeps a process-wide set of armed point names, which passing runs consume. Arming adds a name
 * under the lock and a passing check erases it, so one arming fires once, on one thread. The
 * atomic flag mirrors whether the set has entries and changes only under that lock.
 */
#include "core/threads/TestFaults.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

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

bool IsTestFaultArmed(const std::string& point)
{
    std::lock_guard<std::mutex> hold(FaultLock());
    return ArmedFaults().count(point) != 0;
}

namespace {

// Disarms the point; true when it was armed.
bool TakeArmed(const char* point)
{
    if (!anyArmed.load())
        return false;
    std::lock_guard<std::mutex> hold(FaultLock());
    if (ArmedFaults().erase(point) == 0)
        return false;
    // Other points may still be armed, so the flag follows the set.
    anyArmed.store(!ArmedFaults().empty());
    return true;
}

}  // namespace

void ThrowIfTestFaultArmed(const char* point)
{
    if (TakeArmed(point))
        throw std::runtime_error(std::string("test fault at ") + point);
}

bool HoldIfTestFaultArmed(const char* point, const std::function<bool()>& released)
{
    // Disarmed before the wait, so a test can see from IsTestFaultArmed that the run has arrived.
    if (!TakeArmed(point))
        return false;
    while (released && !released())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

}  // namespace DraveneCommon
