// What the activity centre reads of the running engine: the local agent and its profiles through
// the agent manager, and the application security.
#pragma once

#include <memory>

#include "ui/workflows/ActivitySources.h"

namespace VMRAppCommon {

std::shared_ptr<IActivitySources> MakeEngineActivitySources();

}  // namespace VMRAppCommon
