// The asset tasks' view of the program's own agents and backup profiles: what start-up hands to
// SetTaskAgentManager. Each call looks the agent up afresh in the agent manager of the moment, so
// an agent or profile removed while a task waits is found gone, not kept alive.
#pragma once

#include <memory>

#include "tasks/TaskServices.h"

namespace VMRAppCommon {

std::shared_ptr<ITaskAgentManager> MakeAgentTaskServices();

}  // namespace VMRAppCommon
