// Builds the folder tree of a profile for its store: accounts from "prefs.js" and mail folders
// from the folder cache, or, without those files, a walk of "ImapMail" and "Mail".
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "assets/AssetFolder.h"

namespace DraveneMIMEEngineCommon {

class TBAssetStore;
class TBMorkFolder;
struct TBProfileSettings;

class TBFolderDiscovery {
public:
    TBFolderDiscovery(TBAssetStore& store, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger);
    // 0 when the tree was built and set as the store's root, 2 otherwise.
    int Run();

    // The directory walk; true when something in the directory became a folder.
    bool ScanMailDirectory(const std::filesystem::path& directory, const std::shared_ptr<TBMorkFolder>& parent,
                           int kind, int depth);

private:
    int SettingsRoute(const std::shared_ptr<TBMorkFolder>& root);
    void ScanRoute(const std::shared_ptr<TBMorkFolder>& root);
    void AddAccounts(const TBProfileSettings& settings, const std::shared_ptr<TBMorkFolder>& root);
    std::shared_ptr<TBMorkFolder> FindOrCreateCacheFolder(const std::shared_ptr<TBMorkFolder>& account,
                                                          const std::filesystem::path& summary,
                                                          const std::filesystem::path& accountDirectory, int depth);
    // The sub-folder of exactly that name, or a new one linked under the parent (a name that
    // differs from a sibling's only in letter case gets a " (n)" suffix).
    std::shared_ptr<TBMorkFolder> MakeFolder(const std::shared_ptr<TBMorkFolder>& parent,
                                             const std::u16string& mboxPath, std::u16string name, int kind,
                                             bool link);
    std::filesystem::path SummaryPathOf(const std::string& key, bool atRecordedLocation) const;

    TBAssetStore& store_;
    ProgressPtr progress_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::map<std::filesystem::path, std::shared_ptr<TBMorkFolder>> accountFolders_;
};

// The sub-folder of exactly this name (letter case counts), when it is a Thunderbird folder.
std::shared_ptr<TBMorkFolder> ExactTBSubFolder(const std::shared_ptr<TBMorkFolder>& parent, const std::u16string& name);

}  // namespace DraveneMIMEEngineCommon
