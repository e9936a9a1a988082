// The start-up controller as the application object sees it: brought up on the start-up thread,
// taken down when the application quits. The full controller installs itself with
// SetStartupController; until then the shell's own start-up (ShellStartup) stands in.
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
};

std::shared_ptr<IStartupController> GetStartupController();
void SetStartupController(std::shared_ptr<IStartupController> controller);

// The shell's steps of the start-up: application information, data folder, crash reports,
// preferences, command line, instance lock, log file and the autostart entry.
class ShellStartup : public IStartupController {
public:
    bool Initialize(int argc, char** argv) override;
    void Terminate() override;
    bool IsAutostart() const override { return autostart_; }

private:
    bool autostart_ = false;
};

}  // namespace VMRAppCommon
