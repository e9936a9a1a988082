/*
 * Passes registry reads to a replaceable function, kept in one process-wide slot that a mutex
 * guards for both reading and swapping.
 */
#include "platform/LocalMachineRegistry.h"

#include <mutex>

namespace DVPlatform {

namespace {

std::mutex readerLock;

LocalMachineReader& InstalledReader()
{
    static LocalMachineReader reader;
    return reader;
}

}  // namespace

HostStoreStatus ReadLocalMachineValue(WStringView subKey, WStringView name, std::vector<uint8_t>& data, uint32_t* type)
{
    data.clear();
    if (type)
        *type = 0;
    LocalMachineReader reader;
    {
        std::lock_guard<std::mutex> hold(readerLock);
        // The copy lets the reader run without the mutex, so it may itself read or install, and a
        // swap meanwhile does not disturb it.
        reader = InstalledReader();
    }
    if (!reader)
        return HostStoreStatus::Absent;
    return reader(subKey, name, data, type);
}

LocalMachineReader InstallLocalMachineReader(LocalMachineReader reader)
{
    std::lock_guard<std::mutex> hold(readerLock);
    LocalMachineReader previous = std::move(InstalledReader());
    InstalledReader() = std::move(reader);
    return previous;
}

}  // namespace DVPlatform
