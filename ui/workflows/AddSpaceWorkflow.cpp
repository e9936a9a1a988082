#include "ui/workflows/AddSpaceWorkflow.h"

#include <QDesktopServices>
#include <QUrl>

#include "agents/spaces/SpaceManager.h"
#include "assets/factories/CloudDriveFactory.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "core/log/GlobalLog.h"
#include "core/text/CRC32Identifier.h"
#include "core/text/UUID.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/WideString.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/SecureStorageKeys.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/settings/FileServerSettingsViewModel.h"
#include "ui/settings/SpaceSettingsViewModel.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/FileServerLoginError.h"
#include "ui/workflows/InlineOAuthFeedbackHandler.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/SpaceProviders.h"

namespace VMRAppCommon {

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;
using DVFileSystem::DVPath;

constexpr const char* kAddSpaceMessageView = "qrc:/SingleMessageView.qml";
constexpr const char* kAddSpaceErrorIcon = "qrc:/Common/Resources/error_64.png";

struct SpaceProviderTile {
    const char* id;
    unsigned provider;
    const char* title;
};

const SpaceProviderTile kSpaceProviderTiles[] = {
    {AddSpaceWorkflow::kGoogleDrive, 2, "Google Drive"}, {AddSpaceWorkflow::kDropbox, 3, "Dropbox"},
    {AddSpaceWorkflow::kOneDrive, 4, "OneDrive"},        {AddSpaceWorkflow::kPCloud, 5, "PCloud"},
    {AddSpaceWorkflow::kFileServer, 1, "File Server"},
};

int SpaceProviderOfItem(const std::string& itemId)
{
    if (itemId == AddSpaceWorkflow::kGoogleDrive)
        return 2;
    if (itemId == AddSpaceWorkflow::kDropbox)
        return 3;
    if (itemId == AddSpaceWorkflow::kOneDrive)
        return 4;
    return 5;
}

std::string NewSpaceUID()
{
    return "Space-" + Utilities::CRC32DecimalString(Utilities::GetUUID());
}

int FileServerPortOf(const std::string& text)
{
    try {
        size_t used = 0;
        const int port = std::stoi(text, &used);
        return used == text.size() && port >= 0 ? port : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

std::shared_ptr<AddSpaceWorkflow> AddSpaceWorkflow::Create(BrowserOpener openBrowser)
{
    if (!openBrowser)
        openBrowser = [](const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    auto workflow = std::make_shared<AddSpaceWorkflow>(std::move(openBrowser));
    workflow->BuildProviderPage();
    return workflow;
}

AddSpaceWorkflow::AddSpaceWorkflow(BrowserOpener openBrowser) : openBrowser_(std::move(openBrowser)) {}

std::shared_ptr<SpaceSettingsViewModel> AddSpaceWorkflow::GetSpaceSettings() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return spaceSettings_;
}

std::shared_ptr<FileServerSettingsViewModel> AddSpaceWorkflow::GetFileServerSettings() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return fileServerSettings_;
}

void AddSpaceWorkflow::BuildProviderPage()
{
    workflow_ = MakeViewModel<DVWorkflowViewModel>();
    workflow_->SetShowRibbon(true);
    workflow_->SetTitle("Add New Storage Space");
    providers_ = MakeViewModel<SelectionViewModel>(0, "", "");
    std::vector<SelectionItemInfo> items;
    for (const SpaceProviderTile& tile : kSpaceProviderTiles) {
        SelectionItemInfo item;
        item.uniqueId = tile.id;
        item.image = GetStorageProviderIconPath(tile.provider);
        item.title = tile.title;
        items.push_back(std::move(item));
    }
    providers_->SetItems(std::move(items));
    providers_->SetShowDescriptions(false);
    std::weak_ptr<AddSpaceWorkflow> weak = weak_from_this();
    providers_->SetSelectionHandler([weak](const std::string& itemId) {
        if (auto self = weak.lock())
            self->HandleProviderSelection(itemId);
    });
    workflow_->PushView("qrc:/IconSelectionView.qml", providers_);
    // Whatever the end, key-chain entries that no space took are not left behind; a sign-in or a
    // test that reports later finds the ledger closed.
    workflow_->OnWorkflowEnded([ledger = ledger_](Status) {
        std::vector<std::string> keys;
        {
            std::lock_guard<std::mutex> hold(ledger->lock);
            ledger->ended = true;
            keys.swap(ledger->keys);
        }
        if (!keys.empty())
            DraveneCommon::RunDetached([keys] { ForgetUnusedSpaceKeys(keys); });
    });
}

void AddSpaceWorkflow::HandleProviderSelection(const std::string& itemId)
{
    if (itemId == kFileServer) {
        auto page = MakeViewModel<FileServerSettingsViewModel>();
        {
            std::lock_guard<std::mutex> hold(lock_);
            fileServerSettings_ = page;
        }
        std::weak_ptr<AddSpaceWorkflow> weak = weak_from_this();
        std::weak_ptr<FileServerSettingsViewModel> weakPage = page;
        page->SetCompletionHandler([weak, weakPage] {
            auto self = weak.lock();
            auto form = weakPage.lock();
            if (!self || !form || form->GetLoading())
                return;
            form->SetLoading(true);
            // The worker owns the workflow while it runs: closing the window meanwhile frees
            // nothing under it, and its report then reaches only pages nobody shows.
            DraveneCommon::RunDetached([self, form] { self->TestFileServer(form); });
        });
        workflow_->PushView("qrc:/FileServerSettingsView.qml", page);
        return;
    }
    const int provider = SpaceProviderOfItem(itemId);
    {
        std::lock_guard<std::mutex> hold(lock_);
        providerId_ = provider;
    }
    ShowPermissionPage(provider);
}

void AddSpaceWorkflow::ShowPermissionPage(int provider)
{
    auto page = MakeViewModel<SingleMessageViewModel>(SpacePermissionText(provider), "");
    std::weak_ptr<AddSpaceWorkflow> weak = weak_from_this();
    page->SetAction("Sign In", [weak, provider] {
        if (auto self = weak.lock())
            self->SignIn(provider);
    });
    workflow_->PushView(kAddSpaceMessageView, page);
}

void AddSpaceWorkflow::SignIn(int provider)
{
    std::weak_ptr<AddSpaceWorkflow> weak = weak_from_this();
    InlineOAuthSteps steps;
    steps.onToken = [weak](const std::string& account, const std::string& access, const std::string& refresh) {
        if (auto self = weak.lock())
            self->HandleTokensReceived(account, access, refresh);
    };
    steps.onError = [weak](const std::string& message) {
        if (auto self = weak.lock())
            self->ShowErrorPage(message);
    };
    // Pops the waiting page (which replaced the permission page): back to the provider page.
    steps.onCancel = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard<std::mutex> hold(self->ledger_->lock);
            if (self->ledger_->ended)
                return;
        }
        self->workflow_->handleBackClicked();
    };
    OAuthHandlerMaker maker = makeHandler_ ? makeHandler_ : OAuthHandlerMaker(&MakeSpaceOAuthHandler);
    StartInlineOAuthSignIn(
        workflow_,
        [maker, provider](std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback) {
            return maker(provider, std::move(feedback));
        },
        std::move(steps), openBrowser_);
}

void AddSpaceWorkflow::ShowErrorPage(const std::string& text)
{
    {
        std::lock_guard<std::mutex> hold(ledger_->lock);
        if (ledger_->ended)
            return;
    }
    auto page = MakeViewModel<SingleMessageViewModel>(text, kAddSpaceErrorIcon);
    std::weak_ptr<DVWorkflowViewModel> workflow = workflow_;
    page->SetAction("Ok", [workflow] {
        if (auto stack = workflow.lock())
            stack->EndWorkflow(Status::Failed);
    });
    workflow_->ReplaceView(kAddSpaceMessageView, page);
}

void AddSpaceWorkflow::HandleTokensReceived(const std::string& account, const std::string& accessToken,
                                            const std::string& refreshToken)
{
    {
        std::lock_guard<std::mutex> hold(ledger_->lock);
        if (ledger_->ended)
            return;
    }
    if (auto shell = GetActivityShell())
        shell->ActivateMainWindow();
    int provider = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        provider = providerId_;
    }
    // Every account without an id would share the one key of the service and "|".
    if (account.empty()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: AddSpaceWorkflow - the sign-in named no account\n");
        ShowErrorPage("The sign-in did not name an account, please try again.");
        return;
    }
    const int driveKind = provider - 1;
    auto credentials = std::make_shared<CloudDriveCredentials>(driveKind, account);
    {
        std::lock_guard<std::mutex> hold(ledger_->lock);
        if (ledger_->ended)
            return;
        credentials->SaveUserTokenCredentials(accessToken, refreshToken);
        ledger_->keys.push_back(credentials->GetAccountKey());
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        credentials_ = credentials;
    }
    auto manager = GetSpaceManager();
    const std::u16string name =
        manager ? manager->MakeDefaultSpaceName(DVPlatform::FromUTF8(account), provider) : DVPlatform::FromUTF8(account);
    auto drive = DraveneMIMEEngineCommon::CreateCloudDriveClient(driveKind, credentials);
    DVPath location;
    if (drive)
        location = DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), u"/");
    ShowNamingPage(NewSpaceUID(), name, location);
}

void AddSpaceWorkflow::ShowNamingPage(const std::string& uid, const std::u16string& name, const DVPath& location)
{
    auto page = MakeViewModel<SpaceSettingsViewModel>(uid);
    page->SetName(name);
    page->SetCloudLocation(location);
    page->SetReplicationMode(1);
    std::weak_ptr<AddSpaceWorkflow> weak = weak_from_this();
    page->doneHandler = [weak] {
        if (auto self = weak.lock())
            self->HandleSpaceSettingsComplete();
    };
    {
        std::lock_guard<std::mutex> hold(lock_);
        spaceSettings_ = page;
    }
    workflow_->ReplaceView(SpaceSettingsViewModel::kView, page);
}

void AddSpaceWorkflow::TestFileServer(const std::shared_ptr<FileServerSettingsViewModel>& page)
{
    const std::string host = Utf8Text(page->GetHost());
    const int port = FileServerPortOf(Utf8Text(page->GetPort()));
    const std::string user = Utf8Text(page->GetUser());
    const std::string password = Utf8Text(page->GetPassword());
    const std::vector<int32_t> modes =
        page->GetAuthType() == 0 ? std::vector<int32_t> {FTPRequireTLS, FTPImplicitTLS} : std::vector<int32_t> {FTPPlainOrTLS};
    std::string firstError;
    for (int32_t mode : modes) {
        auto drive = std::make_shared<FTPServerDrive>(host, port, mode, user, password,
                                                      DraveneMIMEEngineCommon::SecureStorageServices::kFTPLogin);
        bool hasMLST = false;
        if (!drive->QueryFeatures(&hasMLST)) {
            // The first failure that has a reason of its own is the one said.
            if (firstError.empty() && !drive->GetLastErrorText().empty())
                firstError = FileServerLoginErrorText(*drive);
            continue;
        }
        if (!hasMLST) {
            page->SetErrorText("Server does not support required features, please use a different server.");
            page->SetLoading(false);
            return;
        }
        {
            std::lock_guard<std::mutex> hold(ledger_->lock);
            if (ledger_->ended) {
                page->SetLoading(false);
                return;
            }
            if (drive->SaveCredentials())
                ledger_->keys.push_back(drive->GetCredentialKey());
        }
        auto manager = GetSpaceManager();
        const std::u16string hostText = DVPlatform::FromUTF8(host);
        const std::u16string name = manager ? manager->MakeDefaultSpaceName(hostText, 1) : u"FTP Account " + hostText;
        page->SetErrorText("");
        ShowNamingPage(NewSpaceUID(), name, DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive), u"/"));
        page->SetLoading(false);
        return;
    }
    page->SetErrorText(firstError.empty() ? std::string("Unable to connect, please check your settings and try again.")
                                          : firstError);
    page->SetLoading(false);
}

void AddSpaceWorkflow::HandleSpaceSettingsComplete()
{
    auto settings = GetSpaceSettings();
    // A name of blanks only would make a space nobody can tell apart: the page stays.
    if (!settings || settings->GetName().empty())
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A second "Save" while the first is being made would make a second space.
        if (creating_)
            return;
        creating_ = true;
    }
    // Nothing watches a cancel while the space manager makes the space: the page offers none.
    auto progress = MakeViewModel<ProgressViewModel>(false);
    progress->SetDetailText(u"Setting up new space");
    workflow_->PushView("qrc:/ProgressView.qml", progress);
    progress->BeginProgress();
    auto self = shared_from_this();
    DraveneCommon::RunDetached([self, settings] { self->CreateSpace(); });
}

void AddSpaceWorkflow::CreateSpace()
{
    auto settings = GetSpaceSettings();
    auto manager = GetSpaceManager();
    std::shared_ptr<ISpace> space;
    if (settings && manager)
        space = manager->AddSpace(settings->GetUID(), settings->GetName(), settings->GetCloudLocation(),
                                  settings->GetLocalLocation(), settings->GetReplicationMode(), 0);
    if (space) {
        workflow_->EndWorkflow(Status::Completed);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        creating_ = false;
    }
    ShowErrorPage("An error occurred while setting up new space.");
}

void PushAddSpaceWorkflow(std::function<void(int status)> ended)
{
    auto shell = GetActivityShell();
    auto main = shell ? shell->GetWorkflowViewModel() : nullptr;
    if (!main)
        return;
    auto workflow = AddSpaceWorkflow::Create();
    if (ended)
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([ended](Status status) { ended(static_cast<int>(status)); });
    main->PushWorkflow(workflow, true);
}

}  // namespace VMRAppCommon
