// The test build's own app tasks, started through the test control socket (app/TestControl.h):
// one that asks a sign-in presenter which waits for an answer in a window on the GUI thread, and
// one that runs until it is paused or stopped. They let the real-program tests quit while a task
// waits in a prompt or is still running. In the product the start's task manager makes only the
// product's tasks and the other calls do nothing.
#pragma once

#include <memory>
#include <string>

namespace VMRAppCommon {

class VMRAppTaskManager;

// The task manager the start opens: in the test build it also makes the test tasks.
std::shared_ptr<VMRAppTaskManager> MakeStartTaskManager();

// Test build: adds and starts a test task, kind "prompt", "slow" or "ask"; "OK <task id>" or
// "ERROR …". "prompt <service id> [account]" asks the sign-in window of that service (for that account)
// instead of the test's.
std::string StartTestControlTask(const std::string& kind);
// Test build: "OK" and a line per task: id, class id, run state, stored flags (hex), and for an
// "ask" task the answers it received (comma-separated), for a "prompt" task the SHA-256 (hex) of
// the secret it received (empty before).
std::string DescribeTestControlTasks();

}  // namespace VMRAppCommon
