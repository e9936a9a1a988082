// Test build: the "chooser" factory of the control socket's show request.
#pragma once

#include <QString>

#include <memory>

class DVWorkflowViewModel;

namespace VMRAppCommon {

// "chooser\t<profile uid>[\t<profile uid>…]": the store and folder chooser over the profiles'
// backup stores, every folder ticked, with the snapshot control; its action writes the choice
// (snapshot time and ticked folders per store) to standard output as one "CHOOSER" line and ends.
std::shared_ptr<DVWorkflowViewModel> MakeTestChooserWorkflow(const QString& arguments);

}  // namespace VMRAppCommon
