// Test build: the "cleanup" factory of the control socket's show request.
#pragma once

#include <QString>

#include <memory>

class DVWorkflowViewModel;

namespace VMRAppCommon {

// "cleanup\t<profile uid>\t<folder id>": the source clean-up as the finder starts it, with every
// backed-up item of that folder of the profile's backup chosen.
std::shared_ptr<DVWorkflowViewModel> MakeTestCleanupWorkflow(const QString& arguments);

}  // namespace VMRAppCommon
