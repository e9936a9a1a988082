// Test build: the "server" factory of the control socket's show request.
#pragma once

#include <QString>

#include <memory>

class DVWorkflowViewModel;

namespace VMRAppCommon {

// "server\t<file>": the server account step as its owners nest it. Its completion function
// writes what it is handed to standard output as one "SERVER" line: host, port, security,
// authentication and source type, the account, and whether the secret equals the text of <file>
// (the secret itself is never written).
std::shared_ptr<DVWorkflowViewModel> MakeTestServerWorkflow(const QString& arguments);

}  // namespace VMRAppCommon
