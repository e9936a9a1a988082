// The add-backup workflow up to a created source store: the source cards, the mail clients'
// profiles, Outlook's profiles and the nested server-account step.
#include "ui/workflows/AddBackupWorkflow.h"

#include <filesystem>

#include "agents/IVMRAgentManager.h"
#include "assets/AssetStore.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "platform/HostPath.h"
#include "platform/KnownFolders.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "sources/mapi/MAPIInit.h"
#include "sources/mapi/MAPIProfiles.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/MailClientProfiles.h"
#include "ui/workflows/ServerSourceSelectionWorkflow.h"

namespace VMRAppCommon {

namespace fs = std::filesystem;

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;

constexpr char kChoiceErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kChoiceWarningIcon[] = "qrc:/Common/Resources/warning_64.png";
constexpr char kChoiceMessageView[] = "qrc:/SingleMessageView.qml";
constexpr char kChoiceListView[] = "qrc:/ListSelectionView.qml";
constexpr char kChoiceUnknownError[] = "Unknown error occurred.";
constexpr char kChoiceNotConfigured[] = "It seems that %app% is not configured on your system.";
constexpr int kChoiceThunderbirdStore = 3;
constexpr int kChoicePostboxStore = 4;
constexpr int kChoiceMAPIStore = 16;
constexpr int kChoiceSourceCodePage = 20127;

// Puts the name in for every %app%, five characters at a time, and searches on behind the inserted
// name. In "No %app% profiles detected on your system." the word is found at 3; with "PostBox" the
// next search starts at 3 + 7 = 10. A name containing %app% itself would therefore not loop for
// ever.
std::string ReplaceBackupAppWord(std::string text, const std::string& app)
{
    for (size_t at = text.find("%app%"); at != std::string::npos; at = text.find("%app%", at + app.size()))
        text.replace(at, 5, app);
    return text;
}

// Makes a store for one local source; opening it is left to StoreSelectionCompleted. Exceptions
// are logged and become 2, so callers have a single number to test.
int MakeBackupSourceStore(int storeType, const std::u16string& path,
                    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& store)
{
    DraveneMIMEEngineCommon::LocationList locations {
        DraveneMIMEEngineCommon::MakeLocalStorageLocation(path, 0, 0, 0, "", 0)};
    try {
        const int result = DraveneMIMEEngineCommon::CreateSourceStore(storeType, u"Backup Source", Utilities::GetUUID(),
                                                                     locations, u":memory:", store, 0, kChoiceSourceCodePage);
        // A call that reports 0 but hands back no store counts as 2, so callers that get 0 can use
        // the store without testing it.
        return store ? result : 2;
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: AddBackupWorkflow - unable to create the source - %s\n",
               error.what());
        return 2;
    }
}

}  // namespace

// The way to create a workflow. The handlers need a weak pointer to it, and weak_from_this() is
// still empty inside the constructor, so they are attached here once a shared pointer owns the
// object.
std::shared_ptr<AddBackupWorkflow> AddBackupWorkflow::Make()
{
    auto workflow = std::make_shared<AddBackupWorkflow>();
    std::weak_ptr<AddBackupWorkflow> weak = workflow;
    // QML may keep the page a while after the workflow is gone.
    workflow->sourceSelectionModel->SetSelectionHandler([weak](const std::string& id) {
        if (auto self = weak.lock())
            self->SourceSelectionCompleted(id);
    });
    // The secret of an account that made no profile goes when the workflow ends, not only when
    // its last holder lets go of the workflow.
    workflow->workflowViewModel->OnWorkflowEnded([weak](Status) {
        // The handler holds the workflow weakly: the workflow owns this view model, and a strong
        // hold stored in it would keep both alive for ever.
        if (auto self = weak.lock())
            self->ForgetUnusedSecret();
    });
    return workflow;
}

// Builds the first page with the four source cards. The cards do nothing until Make has attached
// the selection handler.
AddBackupWorkflow::AddBackupWorkflow()
{
    workflowViewModel = MakeViewModel<DVWorkflowViewModel>();
    workflowViewModel->SetShowRibbon(true);
    workflowViewModel->SetTitle("Add New Backup");
    sourceSelectionModel = MakeViewModel<SelectionViewModel>(0, "", "");
    // The first value of each card is the id the selection handler receives;
    // SourceSelectionCompleted has to know every one of them.
    sourceSelectionModel->SetItems({
        // The mail clients' own logos are flat stand-ins in the resources: the clients show the
        // icon theme's picture the import's tiles show, the server its server picture.
        {kOutlook, "qrc:/Common/Resources/other_email_64.png", "Microsoft Outlook", "", false},
        {kThunderbird, "qrc:/Common/Resources/other_email_64.png", "Mozilla Thunderbird", "", false},
        {kPostbox, "qrc:/Common/Resources/other_email_64.png", "Postbox", "", false},
        {kServer, "qrc:/Common/Resources/ftp_64.png", "Email Server", "", false},
    });
    sourceSelectionModel->SetShowDescriptions(false);
    workflowViewModel->PushView("qrc:/IconSelectionView.qml", sourceSelectionModel);
}

AddBackupWorkflow::~AddBackupWorkflow()
{
    // Covers a workflow destroyed without having been ended. If the end was reported before, the
    // key is already empty and this call does nothing.
    ForgetUnusedSecret();
}

std::shared_ptr<StoreContentViewModel> AddBackupWorkflow::GetFolderChooser() const
{
    // The chooser is set by the worker that opens the store, so it is read under the lock. The
    // shared pointer returned keeps it alive for the caller, even if a later source replaces the
    // member.
    std::lock_guard<std::mutex> hold(lock_);
    return folderSelectionModel_;
}

ServerAccountRecord AddBackupWorkflow::GetServerAccount() const
{
    // Returns a copy made under the lock, so the caller works with one consistent record even if
    // another account is signed in meanwhile.
    std::lock_guard<std::mutex> hold(lock_);
    return account_;
}

// Sends the picked card to the step for its kind of source. The steps for Outlook, Thunderbird,
// Postbox and the server end in StoreSelectionCompleted when they succeed; an unknown id gets an
// error page.
void AddBackupWorkflow::SourceSelectionCompleted(const std::string& id)
{
    if (id == kThunderbird || id == kPostbox)
        ShowMozillaProfiles(id == kPostbox);
    else if (id == kOutlook)
        ShowOutlookProfiles();
    else if (id == kServer)
        StartServerStep();
    else
        PushError(kChoiceUnknownError, kChoiceErrorIcon);
}

// Puts the message on top of the current page, so its button leads back to that page and the user
// can pick another source.
void AddBackupWorkflow::PushError(const std::string& text, const char* icon)
{
    auto message = MakeViewModel<SingleMessageViewModel>(text, icon);
    std::weak_ptr<DVWorkflowViewModel> owner = workflowViewModel;
    message->SetAction("Ok", [owner] {
        if (auto model = owner.lock())
            model->handleBackClicked();
    });
    workflowViewModel->PushView(kChoiceMessageView, message);
}

// Finds the client's profile folder and acts on the number of profiles: none is an error, a single
// one is opened at once, several are offered as a list.
void AddBackupWorkflow::ShowMozillaProfiles(bool postbox)
{
    const std::string word = postbox ? "PostBox" : "Thunderbird";
    const int storeType = postbox ? kChoicePostboxStore : kChoiceThunderbirdStore;
    const std::u16string root = FindMozillaProfileRoot(postbox ? MozillaClient::Postbox : MozillaClient::Thunderbird,
                                                       DVPlatform::HomeFolder().u16string());
    DV_LOG(DraveneCommon::LogDiagnostic, "%s Thunderbird profile dir path is %s\n",
           DraveneStringUtilities::UTF16ToUTF8(root).c_str());

    std::vector<DraveneMIMEEngineCommon::MozillaProfileEntry> profiles;
    // A missing root folder and an unreadable profile list are handled alike. Only Thunderbird
    // goes on to offer a portable profile; Postbox ends with the message.
    if (root.empty() || !ReadMozillaProfiles(root, profiles)) {
        if (postbox)
            PushError(ReplaceBackupAppWord(kChoiceNotConfigured, word), kChoiceErrorIcon);
        else
            ShowPortableProfileChoice();
        return;
    }
    if (profiles.empty()) {
        PushError(ReplaceBackupAppWord("No %app% profiles detected on your system.", word), kChoiceErrorIcon);
        return;
    }
    // A profile entry is either relative to the root or complete in itself. With the root
    // /home/u/tb, the relative path p1 gives /home/u/tb/p1, while an entry that is not relative is
    // used as written.
    auto folderOf = [&root](const DraveneMIMEEngineCommon::MozillaProfileEntry& profile) {
        return profile.IsRelative ? fs::path(root) / profile.Path : fs::path(profile.Path);
    };
    if (profiles.size() == 1) {
        // There is no list to return to here, so a failure has to be reported; the list below
        // ignores the same result.
        if (CreateMozillaStore(folderOf(profiles.front()).u16string(), storeType) != 0)
            PushError(kChoiceUnknownError, kChoiceErrorIcon);
        return;
    }
    listPage_ = MakeViewModel<SelectionViewModel>(0, "", "");
    listPage_->SetTitle(ReplaceBackupAppWord("Please select your desired %app% profile:", word));
    std::vector<SelectionItemInfo> rows;
    // The folder itself serves as the row's id, so the selection handler gets the path directly
    // and does not need the profile entries, which are gone by then.
    for (const auto& profile : profiles)
        rows.push_back({folderOf(profile).string(), GetSourceTypeIconPath(storeType), profile.Name, "", false});
    listPage_->SetItems(std::move(rows));
    listPage_->SetShowDescriptions(false);
    std::weak_ptr<AddBackupWorkflow> weak = weak_from_this();
    // A profile that makes no store leaves the list as it is.
    listPage_->SetSelectionHandler([weak, storeType](const std::string& row) {
        if (auto self = weak.lock())
            self->CreateMozillaStore(fs::path(row).u16string(), storeType);
    });
    workflowViewModel->PushView(kChoiceListView, listPage_);
}

// Shows the "not configured" message wrapped in a model that can open a folder dialog. The user
// goes back with one button or picks a profile folder with the other.
void AddBackupWorkflow::ShowPortableProfileChoice()
{
    auto message = MakeViewModel<SingleMessageViewModel>(ReplaceBackupAppWord(kChoiceNotConfigured, "Thunderbird"), kChoiceErrorIcon);
    auto dialog = MakeViewModel<DVFileDialogWrapperModel>(kChoiceMessageView, message);
    std::weak_ptr<DVWorkflowViewModel> owner = workflowViewModel;
    message->SetAction("Ok", [owner] {
        if (auto model = owner.lock())
            model->handleBackClicked();
    });
    // The message's button holds the dialog weakly, so it does not keep the dialog alive, and a
    // press after the dialog has gone does nothing.
    std::weak_ptr<DVFileDialogWrapperModel> weakDialog = dialog;
    message->SetAuxAction("Browse Portable Profile", [weakDialog] {
        if (auto shown = weakDialog.lock())
            shown->OpenDialog();
    });
    dialog->SetSelectFolder(true);
    // The folder dialog says what it is for, as every other dialog of the program does.
    dialog->SetTitle("Browse Portable Profile");
    std::weak_ptr<AddBackupWorkflow> weak = weak_from_this();
    dialog->SetAcceptedCallback([weak, weakDialog](const std::u16string& folder) {
        auto self = weak.lock();
        if (!self)
            return;
        // The folder has to look like a portable profile and also yield a store. If either fails,
        // control falls through to the same error page below.
        if (IsPortableThunderbirdProfile(folder)) {
            std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
            const std::u16string path = DVPlatform::FromHostPath(DraveneStringUtilities::UTF16ToUTF8(folder));
            if (MakeBackupSourceStore(kChoiceThunderbirdStore, path, store) == 0) {
                // The dialog page is taken off before StoreSelectionCompleted pushes its progress
                // page. In the other order the dialog would stay in the stack beneath the pages
                // that follow.
                if (auto shown = weakDialog.lock())
                    self->workflowViewModel->PopView(std::static_pointer_cast<QObject>(shown));
                self->StoreSelectionCompleted(store);
                return;
            }
        }
        auto error = MakeViewModel<SingleMessageViewModel>(
            "Unable to load a Thunderbird profile from the specified path.", kChoiceErrorIcon);
        std::weak_ptr<DVWorkflowViewModel> stack = self->workflowViewModel;
        error->SetAction("Ok", [stack] {
            if (auto model = stack.lock())
                model->handleBackClicked();
        });
        // The error takes the place of the dialog page, so its button leads back to the source
        // cards.
        self->workflowViewModel->ReplaceView(kChoiceMessageView, error);
    });
    workflowViewModel->PushView("qrc:/DVFileDialogWrapper.qml", dialog);
}

// Creates the store and, on success, goes straight on to open it. The result is returned and not
// shown, because the two callers differ in what they do with a failure.
int AddBackupWorkflow::CreateMozillaStore(const std::u16string& profileFolder, int storeType)
{
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
    const std::u16string path = DVPlatform::FromHostPath(DraveneStringUtilities::UTF16ToUTF8(profileFolder));
    const int result = MakeBackupSourceStore(storeType, path, store);
    if (result == 0)
        StoreSelectionCompleted(store);
    return result;
}

// Works like the Mozilla step but takes its profiles from MAPI. The check for an installed Outlook
// comes first, and its own text is shown as a warning, not as an error.
void AddBackupWorkflow::ShowOutlookProfiles()
{
    std::u16string missing;
    if (DraveneMIMEEngineCommon::CheckOutlookInstalled(missing) != 0) {
        PushError(DraveneStringUtilities::UTF16ToUTF8(missing), kChoiceWarningIcon);
        return;
    }
    std::vector<DraveneMIMEEngineCommon::MAPIProfileInfo> profiles;
    DraveneMIMEEngineCommon::EnumerateProfiles(profiles);
    // The list alone is looked at, so a failed enumeration that leaves it empty also reads as
    // Outlook not being configured.
    if (profiles.empty()) {
        PushError(ReplaceBackupAppWord(kChoiceNotConfigured, "Microsoft Outlook"), kChoiceErrorIcon);
        return;
    }
    // The lambda captures nothing and gets the workflow as an argument. It can therefore be copied
    // into the selection handler, which runs after this method has returned. It answers 2 when the
    // workflow is gone.
    auto open = [](const std::weak_ptr<AddBackupWorkflow>& weak, const std::string& id) {
        auto self = weak.lock();
        if (!self)
            return 2;
        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
        // A MAPI source has no folder: the profile's id is handed over where the Mozilla clients
        // pass their path.
        const int result = MakeBackupSourceStore(kChoiceMAPIStore, DraveneStringUtilities::UTF8ToUTF16(id), store);
        if (result == 0)
            self->StoreSelectionCompleted(store);
        return result;
    };
    std::weak_ptr<AddBackupWorkflow> weak = weak_from_this();
    if (profiles.size() == 1) {
        if (open(weak, profiles.front().id) != 0)
            PushError(kChoiceUnknownError, kChoiceErrorIcon);
        return;
    }
    listPage_ = MakeViewModel<SelectionViewModel>(0, "", "");
    listPage_->SetTitle(ReplaceBackupAppWord("Please select your desired %app% profile:", "Microsoft Outlook"));
    std::vector<SelectionItemInfo> rows;
    for (const auto& profile : profiles)
        rows.push_back({profile.id, GetSourceTypeIconPath(kChoiceMAPIStore), DraveneStringUtilities::UTF16ToUTF8(profile.name),
                        "", false});
    listPage_->SetItems(std::move(rows));
    listPage_->SetShowDescriptions(false);
    listPage_->SetSelectionHandler([weak, open](const std::string& row) { open(weak, row); });
    workflowViewModel->PushView(kChoiceListView, listPage_);
}

// Runs the server login as a nested workflow with two callbacks. The first checks and keeps the
// account while the user is still on the login page; the second, at the end of the step, makes the
// store from the account that was kept.
void AddBackupWorkflow::StartServerStep()
{
    std::weak_ptr<AddBackupWorkflow> weak = weak_from_this();
    serverSourceWorkflow = ServerSourceSelectionWorkflow::Create(
        [weak](ServerSourceSelectionWorkflow::Configuration configuration, const std::string& account,
               const std::string& secret, std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>,
               std::u16string& error) {
            auto self = weak.lock();
            if (!self) {
                // With the workflow gone there is nowhere to keep the account, so the login is
                // told that it failed and does not go on.
                error = DraveneStringUtilities::UTF8ToUTF16(kChoiceUnknownError);
                return DraveneCommon::OperationFailed;
            }
            return self->ServerAccountCompleted(std::move(configuration), account, secret, error);
        },
        {}, {});
    auto step = serverSourceWorkflow->GetWorkflowViewModel();
    step->SetShowRibbon(false);
    step->OnWorkflowEnded([weak](Status status) {
        auto self = weak.lock();
        // A step that ends in any other way, such as by a cancel, makes no store and shows no
        // message.
        if (!self || status != Status::Completed)
            return;
        const ServerAccountRecord account = self->GetServerAccount();
        std::shared_ptr<DraveneMIMEEngineCommon::ServerAssetStoreBase> store;
        // Starts as a failure, so a missing configuration or an exception during creation ends at
        // the error page without further tests.
        int result = 2;
        if (account.configuration) {
            try {
                result = DraveneMIMEEngineCommon::CreateServerStore(account.configuration->ServerType, u"Backup Source",
                                                                   account.configuration, u":memory:", store);
            } catch (const std::exception& error) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: AddBackupWorkflow - unable to create the server source - %s\n",
                       error.what());
            }
        }
        if (result == 0 && store)
            self->StoreSelectionCompleted(store);
        else
            self->PushError(kChoiceUnknownError, kChoiceErrorIcon);
    });
    workflowViewModel->PushWorkflow(step, false, false);
}

// Keeps the account that has just signed in and drops the secret of the one it replaces. When
// keeping fails, the error goes back to the login step and the account held before stays as it
// was.
DraveneCommon::OperationResultCode AddBackupWorkflow::ServerAccountCompleted(
    std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> configuration, const std::string& account,
    const std::string& secret, std::u16string& error)
{
    ServerAccountRecord record;
    const auto result = KeepServerAccount(configuration, account, secret, record, error);
    if (result != DraveneCommon::OperationSuccess)
        return result;
    std::string replaced;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A secret is marked for removal only if its key differs. Signing in under key a and then
        // b marks a; using a twice marks nothing, because the new record still needs it. On the
        // first login the old key is empty, and nothing is removed.
        if (account_.secretKey != record.secretKey)
            replaced = account_.secretKey;
        account_ = record;
    }
    // An account signed in before, and left for this one, keeps no secret behind.
    if (!replaced.empty()) {
        // This comes after the lock is released, so forgetting the secret does not hold up readers
        // of the account.
        auto agents = GetAgentManager();
        auto agent = agents ? agents->GetLocalAgent() : nullptr;
        ForgetUnusedServerAccountSecret(agent ? agent->GetProfileManager() : nullptr, replaced);
    }
    return result;
}

// Drops the stored secret of an account that ended up in no profile. Both the end of the workflow
// and the destructor call it; a finished profile, marked by profileMade_, keeps its secret.
void AddBackupWorkflow::ForgetUnusedSecret()
{
    if (profileMade_.load())
        return;
    std::string key;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The key is taken and cleared under one lock, so the secret is forgotten once however
        // often this is called: the next caller finds an empty key and returns.
        key = account_.secretKey;
        account_.secretKey.clear();
    }
    if (key.empty())
        return;
    auto agents = GetAgentManager();
    auto agent = agents ? agents->GetLocalAgent() : nullptr;
    ForgetUnusedServerAccountSecret(agent ? agent->GetProfileManager() : nullptr, key);
}

// Starts the workflow on top of the main window's one. Without a shell, or without a workflow
// model in it, there is nowhere to show it and the call does nothing.
void PushAddBackupWorkflow()
{
    auto shell = GetActivityShell();
    auto main = shell ? shell->GetWorkflowViewModel() : nullptr;
    if (!main)
        return;
    main->PushWorkflow(AddBackupWorkflow::Make(), true);
}

}  // namespace VMRAppCommon
