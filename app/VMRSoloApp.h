// The application controller: brings every engine manager up in a fixed order on the start-up
// thread and takes them down again when the application quits.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/StartupController.h"

namespace VMRAppCommon {

class IVMRProfileManager;

// For the start-up tests only: called with the local profile manager inside the agent
// initialisation savepoint, after the schema version is written and before the profiles are
// opened, so that a test can make a profile fail to open there.
void SetProfileOpenHook(std::function<void(const std::shared_ptr<IVMRProfileManager>&)> hook);

class VMRSoloApp : public IStartupController {
public:
    bool Initialize(int argc, char** argv) override;
    void Terminate() override;
    bool IsAutostart() const override { return autostart_; }
    int FailedStartStatus() const override { return failedStartStatus_; }

private:
    // The whole start; false ends it.
    bool Start(int argc, char** argv);
    // The steps from the agreement on; false ends the start.
    bool StartEngine(const std::u16string& dataFolder);
    bool UnlockApplication();
    bool UpgradeProfiles();

    bool autostart_ = false;
    bool nomapi_ = false;
    bool askedForPassword_ = false;
    int storedSchemaVersion_ = 0;
    int failedStartStatus_ = 0;
};

}  // namespace VMRAppCommon
