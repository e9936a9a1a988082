// Adding a storage space: the provider page, then for a cloud provider the permission page, the
// sign-in in the browser and the naming page, or for a file server its sign-in form with the
// connection test and the naming page; "Save" asks the space manager for the space. A nested
// workflow: its owner pushes the view model and learns the end status (0 made, 1 backed out,
// 2 an error acknowledged).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "streams/fs/DVPath.h"

class CloudDriveCredentials;
class DVWorkflowViewModel;
class FileServerSettingsViewModel;
class SelectionViewModel;
class SpaceSettingsViewModel;

namespace DraveneMIMEEngineCommon {
class IOAuthHandler;
class IOAuthResponseFeedbackHandler;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class AddSpaceWorkflow : public std::enable_shared_from_this<AddSpaceWorkflow> {
public:
    static constexpr const char* kGoogleDrive = "storage.cloud.googledrive";
    static constexpr const char* kDropbox = "storage.cloud.dropbox";
    static constexpr const char* kOneDrive = "storage.cloud.onedrive";
    static constexpr const char* kPCloud = "storage.cloud.pcloud";
    static constexpr const char* kFileServer = "storage.server.file";

    // Opens the sign-in page in the user's browser; tests replace it.
    using BrowserOpener = std::function<bool(const std::string& url)>;
    // The OAuth handler of a space provider (2 to 5); the program's handlers unless replaced.
    using OAuthHandlerMaker = std::function<std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler>(
        int provider, std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback)>;

    static std::shared_ptr<AddSpaceWorkflow> Create(BrowserOpener openBrowser = {});

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflow_; }
    std::shared_ptr<SelectionViewModel> GetProviderPage() const { return providers_; }
    std::shared_ptr<SpaceSettingsViewModel> GetSpaceSettings() const;
    std::shared_ptr<FileServerSettingsViewModel> GetFileServerSettings() const;
    void SetOAuthHandlerMaker(OAuthHandlerMaker maker) { makeHandler_ = std::move(maker); }

    // GUI thread: a tile of the provider page.
    void HandleProviderSelection(const std::string& itemId);
    // The OAuth listener's thread: the signed-in account and its tokens.
    void HandleTokensReceived(const std::string& account, const std::string& accessToken,
                              const std::string& refreshToken);
    // GUI thread: "Save" on the naming page.
    void HandleSpaceSettingsComplete();

    // Constructed through Create only (the pages hold it weakly).
    explicit AddSpaceWorkflow(BrowserOpener openBrowser);

private:
    // The key-chain entries this workflow wrote, and whether it has ended: a report after the end
    // is dropped, and at the end the entries no space uses are removed.
    struct Ledger {
        std::mutex lock;
        bool ended = false;
        std::vector<std::string> keys;
    };

    void BuildProviderPage();
    void ShowPermissionPage(int provider);
    void SignIn(int provider);
    void ShowErrorPage(const std::string& text);
    void TestFileServer(const std::shared_ptr<FileServerSettingsViewModel>& page);
    void ShowNamingPage(const std::string& uid, const std::u16string& name, const DVFileSystem::DVPath& location);
    void CreateSpace();

    BrowserOpener openBrowser_;
    OAuthHandlerMaker makeHandler_;
    std::shared_ptr<DVWorkflowViewModel> workflow_;
    std::shared_ptr<SelectionViewModel> providers_;
    std::shared_ptr<Ledger> ledger_ = std::make_shared<Ledger>();
    mutable std::mutex lock_;
    // Written by the listener's thread and the workers, read on the GUI thread.
    std::shared_ptr<SpaceSettingsViewModel> spaceSettings_;
    std::shared_ptr<FileServerSettingsViewModel> fileServerSettings_;
    std::shared_ptr<CloudDriveCredentials> credentials_;
    int providerId_ = 0;
    bool creating_ = false;
};

// The workflow pushed, decorated, on the main window; `ended` gets its end status.
void PushAddSpaceWorkflow(std::function<void(int status)> ended = {});

}  // namespace VMRAppCommon
