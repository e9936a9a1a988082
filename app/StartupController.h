// The start-up controller as the application object sees it: brought up on the start-up thread,
// taken down when the application quits. The application controller (VMRSoloApp) is installed
// unless a test program installs another with SetStartupController.
#pragma once

#include <memory>

namespace VMRAppCommon {

class IStartupController {
public:
    virtual ~IStartupController() = default;
    // False: the application must end (the controller has shown or logged why).
    virtual bool Initialize(int argc, char** argv) = 0;
    virtual void Terminate() = 0;
    // The start was an automatic one ("autostart" on the command line).
    virtual bool IsAutostart() const = 0;
    // The process's exit status after Initialize returned false: non-zero when the start was
    // refused (a usage error, another copy running), 0 when it ended as the user or the settings
    // asked.
    virtual int FailedStartStatus() const { return 0; }
};

std::shared_ptr<IStartupController> GetStartupController();
void SetStartupController(std::shared_ptr<IStartupController> controller);

}  // namespace VMRAppCommon
