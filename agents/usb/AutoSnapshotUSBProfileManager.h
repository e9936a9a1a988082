// One attached USB drive as the auto-copy sees it: the configuration file this installation keeps
// in the drive's "__VelmoorProfile__" folder, and the snapshot agents of the profiles it lists
// that the agent database also registers.
//
// The file comes from the drive, so it is outside data: a snapshot folder it names is accepted
// only strictly inside the profile folder, and the file is replaced whole (a temporary file beside
// it, flushed, then renamed), so an unplugged drive keeps the previous file.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agents/usb/SnapshotAgent.h"
#include "agents/usb/USBConfigInfo.h"

namespace DraveneMIMEEngineCommon {
class USBDriveWatcher;
}

namespace VMRAppCommon {

class AutoSnapshotUSBProfileManager {
public:
    // The watcher gives the drive's root; the process's watcher when none is given.
    AutoSnapshotUSBProfileManager(std::string driveName, std::shared_ptr<IUSBSnapshotConfigProvider> provider,
                                  DraveneMIMEEngineCommon::USBDriveWatcher* watcher = nullptr);

    // Empty when the watcher has no root path for the drive.
    std::u16string GetProfileFolderPath();
    std::u16string GetConfigurationFilePath();
    // 0 when the drive now has at least one agent, 2 otherwise.
    int LoadConfiguration();
    // 0 when written; 2 when the drive has no root path or the file could not be replaced.
    int SaveConfiguration();
    // The existing agent of the profile or a new one with a new snapshot folder; empty when the
    // profile cannot be found or the drive has no root path. Throws the file layer's error when
    // the drive refuses the folder.
    std::shared_ptr<AutoSnapshotAgent> AddSnapshotAgent(const std::string& agentUID, const std::string& profileUID);
    std::shared_ptr<AutoSnapshotAgent> RemoveSnapshotAgent(const std::string& agentUID, const std::string& profileUID);
    std::vector<std::shared_ptr<AutoSnapshotAgent>> GetSnapshotAgents();
    std::string GetConfigurationUID();
    const std::string& GetDriveName() const { return driveName; }

    static constexpr const char* kProfileFolderName = "__VelmoorProfile__";
    static constexpr const char* kFileNamePrefix = "Config-";

    // The snapshot folder that a "ProfileExportPath" text names inside the profile folder, or
    // empty when the text does not lead strictly inside it (an empty text is the folder itself).
    static std::u16string ResolveExportPath(const std::u16string& profileFolder, const std::u16string& exportPath);

private:
    std::shared_ptr<AutoSnapshotAgent> FindAgent(const std::string& agentUID, const std::string& profileUID);
    std::u16string DriveRoot();
    // False when the profile folder is a link that leads off the drive.
    bool ProfileFolderOnDrive(const std::u16string& profileFolder);

    std::recursive_mutex driveLock;
    std::string configurationUID;
    std::vector<std::shared_ptr<AutoSnapshotAgent>> agents;
    std::string driveName;
    std::shared_ptr<IUSBSnapshotConfigProvider> provider;
    DraveneMIMEEngineCommon::USBDriveWatcher* watcher;
};

}  // namespace VMRAppCommon
