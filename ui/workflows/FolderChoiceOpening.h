// The steps shared by the workflows that open sources in the background and then let the user
// choose folders from them: what was opened is closed once, an attempt that was cancelled or
// opened nothing ends on the right page, and a new choice starts with every folder ticked.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DVWorkflowViewModel;
class ProgressViewModel;
class StoreContentViewModel;
class StoreFolderInfo;

namespace DraveneMIMEEngineCommon {
class IAssetStore;
}

namespace VMRAppCommon {

class IVMRProfile;

// The stores and profiles one attempt opened; each is closed once, when the folder choice goes
// or, without one, when the attempt ends.
class OpenedForChoice {
public:
    ~OpenedForChoice();
    void AddStore(std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store);
    void AddProfile(std::shared_ptr<IVMRProfile> profile);
    void CloseAll();

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>> stores_;
    std::vector<std::shared_ptr<IVMRProfile>> profiles_;
};

// After the opening: true when `choice` can be shown. Otherwise everything opened is closed and
// false comes back: a cancelled attempt takes its progress page away; one that opened nothing
// (no choice) replaces it with a message whose button steps back.
bool ReadyForFolderChoice(const std::shared_ptr<DVWorkflowViewModel>& workflow,
                          const std::shared_ptr<ProgressViewModel>& progress, OpenedForChoice& opened,
                          const std::shared_ptr<StoreContentViewModel>& choice);

// Ticks the folders of the choice for which `ticked` answers true and clears the others. The rows
// are the GUI thread's, which rebuilds them when the store changes and reads the marks at any
// time, so the walk and the marks are made there; a caller off that thread waits for them, so the
// choice it shows next already carries them.
void TickFolders(const std::shared_ptr<StoreContentViewModel>& choice,
                 const std::function<bool(StoreFolderInfo*)>& ticked);
void TickAllFolders(const std::shared_ptr<StoreContentViewModel>& choice);

}  // namespace VMRAppCommon
