// The start-up move of every profile of the legacy manager database into the team profiles of the
// agent. The start-up controller calls it once, before the agent's profiles open.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "profiles/managers/USBConfigInfo.h"

struct sqlite3;

namespace DraveneCommon {
class ILogger;
}

namespace DraveneMIMEEngineCommon {
class ISecureStorage;
}

namespace VMRAppCommon {

class IVMRProfileManager;

struct LegacyMigrationContext {
    // The agent database: the team profile rows are written inside one savepoint on it.
    sqlite3* agentDatabase = nullptr;
    // The agent's team profile manager, initialised, over that database.
    std::shared_ptr<IVMRProfileManager> teamManager;
    std::string agentUID;
    // The folder that holds "orvane.profile.mgr.legacy" and the legacy profiles' data folders.
    std::u16string applicationDataFolder;
    std::shared_ptr<DraveneCommon::ILogger> logger;
    // The USB auto-copy manager goes on under the legacy manager's UID (the configuration files on
    // registered drives are named after it) and takes the legacy registrations over.
    std::function<void(const std::string& managerUID)> setManagerUID;
    std::function<void(const USBConfigInfo& registration)> addProfileConfiguration;
    // Start-up progress ("Upgrading Legacy Profile: <name>").
    std::function<void(const std::string& text)> setSplashMessage;
    // Tells the user that the move failed; the text is the first line ("Failed to upgrade Legacy
    // Profiles." or "Failed to upgrade Velmoor."), the caller adds where to ask for help.
    std::function<void(const std::string& firstLine)> showFailure;
    // Account secrets of server stores move from the storage of older versions into the key chain.
    // Either empty: secrets stay where they are.
    std::shared_ptr<DraveneMIMEEngineCommon::ISecureStorage> legacySecureStorage;
    DraveneMIMEEngineCommon::ISecureStorage* keychain = nullptr;
    // Asked before each profile is set up ("profile") and before the commit ("commit"); false
    // abandons the migration there, as a crash would. Empty in the product.
    std::function<bool(const char* step)> proceed;
};

// 0 when there was nothing to migrate, or every listed profile is a team profile now and the
// legacy files are gone (those of profiles that could not be loaded are kept, the database under
// "orvane.profile.mgr.legacy.unmigrated"). 2 when the migration was abandoned: the agent database
// is as before, the legacy files are untouched, and the next start tries again.
int MigrateLegacyProfiles(const LegacyMigrationContext& context);

}  // namespace VMRAppCommon
