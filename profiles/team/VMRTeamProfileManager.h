// The profile manager of every agent: its profiles are team profiles whose rows live in the
// profile tables of the agent database and whose data folders lie in the agent's folder.
#pragma once

#include <memory>
#include <string>

#include "profiles/managers/VMRProfileManagerBase.h"

struct sqlite3;

namespace VMRAppCommon {

class IVMRAgent;
class VMRTeamProfile;

class VMRTeamProfileManager : public VMRProfileManagerBase {
public:
    // The connection stays the agent's.
    VMRTeamProfileManager(sqlite3* db, std::shared_ptr<IVMRAgent> agent, std::u16string folder);
    ~VMRTeamProfileManager() override;

    int Initialize() override;
    int Terminate() override;
    int SetupProfile(std::shared_ptr<VMRProfileSetupInfo> setup,
                     std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                     std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                     bool notify, ProfilePtr& profile) override;
    int RenameProfile(std::string profileUID, std::u16string newName) override;
    std::u16string GetDataDirectory() override { return folder; }
    // "profilemanager-" followed by the agent's uid.
    std::string GetUID() override;

    // A team profile bound to the row; not initialised.
    virtual std::shared_ptr<VMRTeamProfile> CreateProfile(uint64_t rowId);

protected:
    std::shared_ptr<IVMRAgent> agent;
    sqlite3* database;
    std::u16string folder;
};

}  // namespace VMRAppCommon
