#include "agents/IVMRAgentManager.h"

namespace VMRAppCommon {

namespace {

// Written only by the start-up controller, before other threads read it.
std::shared_ptr<IVMRAgentManager>& AgentManagerSlot()
{
    static std::shared_ptr<IVMRAgentManager> slot;
    return slot;
}

}  // namespace

std::shared_ptr<IVMRAgentManager> GetAgentManager()
{
    return AgentManagerSlot();
}

void SetAgentManager(std::shared_ptr<IVMRAgentManager> manager)
{
    auto& slot = AgentManagerSlot();
    if (slot) {
        slot->Terminate();
        slot.reset();
    }
    slot = std::move(manager);
}

}  // namespace VMRAppCommon
