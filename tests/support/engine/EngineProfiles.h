// A backup profile of a folder of mbox files set up as the program sets one up: every folder of
// the source selected (nested ones too), the source, an archive collection and a view cache, each
// on a location of the local-disk space (or, when asked, on a plain location outside any space).
// And a backup profile of an IMAP account, every folder of it backed up, new ones too.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/managers/SetupInfo.h"

namespace DraveneMIMEEngineCommon {
class ServerConfiguration;
}

namespace VelmoorTest {

struct MBOXProfileOptions {
    std::u16string name = u"Mail";
    std::string profileUID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    // True: the locations name no space (as tools that set profiles up directly did).
    bool outsideSpaces = false;
    // A folder of mbox files, or (StoreTypeEML) a folder tree of .eml files.
    int sourceType = 6;
    // Unique among the profiles of one data folder.
    std::string backupStoreUID = "3f2504e0-4f89-41d3-9a0c-0305e82c33aa";
};

// The source folder ids by their full name ("Inbox", "Projects/P0"), as the MBOX store (or the
// store of another local source type) gives them.
std::map<std::u16string, std::string> MBOXFolderIds(const std::filesystem::path& mail, int sourceType = 6);

// The set-up record; the stores' files go under `stores`.
std::shared_ptr<VMRAppCommon::VMRProfileSetupInfo> MBOXProfileSetup(const std::filesystem::path& mail,
                                                                    const std::filesystem::path& stores,
                                                                    const MBOXProfileOptions& options = {});

// The profile's own log file as text (its byte-order mark and any NUL bytes left out).
std::string ProfileLogText(const VMRAppCommon::ProfilePtr& profile);

// The set-up record of an IMAP backup profile of the account; the backup's files go under `stores`.
std::shared_ptr<VMRAppCommon::VMRProfileSetupInfo> IMAPProfileSetup(
    const std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>& account, const std::filesystem::path& stores,
    const MBOXProfileOptions& options = {});

}  // namespace VelmoorTest
