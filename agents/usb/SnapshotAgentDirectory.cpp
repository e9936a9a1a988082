#include "agents/usb/SnapshotAgentDirectory.h"

#include <atomic>

namespace VMRAppCommon {

namespace {
std::atomic<std::shared_ptr<ISnapshotAgentDirectory>> snapshotAgentDirectory;
}

std::shared_ptr<ISnapshotAgentDirectory> GetSnapshotAgentDirectory()
{
    return snapshotAgentDirectory.load();
}

void SetSnapshotAgentDirectory(std::shared_ptr<ISnapshotAgentDirectory> directory)
{
    snapshotAgentDirectory.store(std::move(directory));
}

}  // namespace VMRAppCommon
