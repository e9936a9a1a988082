// The commands of "My Backup Profiles": the buttons of the cards and the list's ribbon. Each runs
// on the GUI thread; what may block runs on a worker, and the windows the commands open are pushed
// on the main window's workflow stack.
#include <QMetaObject>

#include "agents/IVMRAgentManager.h"
#include "agents/security/AppSecurityManager.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "agents/usb/SnapshotAgent.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/dashboard/ProfileCommandPages.h"
#include "ui/dashboard/ProfileDataOpening.h"
#include "ui/dashboard/ProfileInfoItem.h"
#include "ui/dashboard/ProfileKeyExport.h"
#include "ui/dashboard/ProfileKeyFile.h"
#include "ui/dashboard/ProfilesListViewModel.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/AddBackupWorkflow.h"
#include "ui/workflows/AssetResolveWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/dashboard/SidebarContentViewModel.h"
#include "ui/workflows/DashboardWorkflow.h"
#include "ui/workflows/ImportDataWorkflow.h"
#include "ui/workflows/OpenArchiveWorkflow.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/SecuritySetupWorkflow.h"
#include "ui/workflows/UIActivityHandler.h"

namespace VMRAppCommon {

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;

constexpr int kCommandBackupStoreRole = 1;
constexpr uint64_t kCommandArchivedFlag = 2;
constexpr char kCommandMessageView[] = "qrc:/SingleMessageView.qml";
constexpr char kCommandProgressView[] = "qrc:/ProgressView.qml";
constexpr char kCommandTrashIcon[] = "qrc:/Common/Resources/trash_red_64.png";
struct FoundProfile {
    std::shared_ptr<IVMRAgent> agent;
    std::shared_ptr<IVMRProfileManager> manager;
    std::shared_ptr<IVMRProfile> profile;
};

// Agent, its profile manager, the profile; false when any of them is missing.
bool FindProfile(const QString& agentuid, const QString& profileuid, FoundProfile& found)
{
    auto agents = GetAgentManager();
    found.agent = agents ? agents->GetAgent(Utf8Text(agentuid)) : nullptr;
    found.manager = found.agent ? found.agent->GetProfileManager() : nullptr;
    found.profile = found.manager ? found.manager->GetProfile(Utf8Text(profileuid)) : nullptr;
    return found.profile != nullptr;
}

std::string NameOf(const std::shared_ptr<IVMRProfile>& profile)
{
    return profile ? DraveneStringUtilities::UTF16ToUTF8(profile->GetProfileName()) : std::string();
}

// Decorated, gone when it ends.
bool PushOnMain(const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    auto shell = GetActivityShell();
    auto main = shell ? shell->GetWorkflowViewModel() : nullptr;
    return main && main->PushWorkflow(workflow, true, true);
}

// The delete and archive steps: a progress page that cannot be cancelled, the work on a worker,
// the window ended with its outcome.
void RunRemoval(const std::weak_ptr<DVWorkflowViewModel>& weakWorkflow, const std::string& text,
                std::function<bool()> work)
{
    auto workflow = weakWorkflow.lock();
    if (!workflow)
        return;
    auto progress = MakeViewModel<ProgressViewModel>(false);
    progress->SetDetailText(DraveneStringUtilities::UTF8ToUTF16(text));
    workflow->PushView(kCommandProgressView, progress);
    DraveneCommon::RunDetached([workflow, progress, work] {
        workflow->EndWorkflow(work() ? Status::Completed : Status::Failed);
    });
}

// Archived profiles keep their data and leave the backups; their name says so, made unique.
int ArchiveProfile(IVMRProfileManager& manager, const std::string& uid)
{
    const int result = manager.RemoveProfile(uid, false);
    if (result != 0)
        return result;
    auto profile = manager.GetProfile(uid);
    if (!profile)
        return 2;
    return manager.RenameProfile(uid, manager.MakeUniqueProfileName(profile->GetProfileName() + u" - Archived"));
}

// A message page with "Ok" that ends the window.
std::shared_ptr<DVWorkflowViewModel> MessageWindow(const std::string& title,
                                                   const std::shared_ptr<SingleMessageViewModel>& message, Status status)
{
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    std::weak_ptr<DVWorkflowViewModel> weak = workflow;
    message->SetAction("Ok", [weak, status] {
        if (auto window = weak.lock())
            window->EndWorkflow(status);
    });
    workflow->SetTitle(title);
    workflow->SetShowRibbon(true);
    workflow->PushView(kCommandMessageView, message);
    return workflow;
}

// On the list's thread, while it exists: every card reads its profile's data again.
void RefreshCardsLater(const std::weak_ptr<ProfilesListViewModel>& weakList)
{
    auto list = weakList.lock();
    if (!list)
        return;
    QMetaObject::invokeMethod(list.get(), [weakList] {
        auto shown = weakList.lock();
        if (!shown)
            return;
        for (qint64 at = 0; at < shown->ProfileItems()->GetCount(); ++at) {
            if (auto* item = qobject_cast<ProfileInfoItem*>(shown->ProfileItems()->getObjectAtIndex(at)))
                item->profileDataChanged();
        }
    }, Qt::QueuedConnection);
}

}  // namespace

void ProfilesListViewModel::handleBackupNow(QString agentuid, QString profileuid)
{
    FoundProfile found;
    if (FindProfile(agentuid, profileuid, found))
        QueueProfileSync(found.profile, true);
}

void ProfilesListViewModel::handleBackupNowMultiple(QList<QObject*> profiles)
{
    for (QObject* object : profiles) {
        auto* item = qobject_cast<ProfileInfoItem*>(object);
        if (item && item->GetProfile())
            QueueProfileSync(item->GetProfile(), true);
    }
}

void ProfilesListViewModel::handleBackupAllNow()
{
    for (qint64 at = 0; at < profileList_->GetCount(); ++at) {
        auto* item = qobject_cast<ProfileInfoItem*>(profileList_->getObjectAtIndex(at));
        const auto& profile = item ? item->GetProfile() : nullptr;
        // Archived profiles take no part in backups any more.
        if (profile && profile->GetProfileType() == ProfileKindBackup && !(profile->GetFlags() & kCommandArchivedFlag))
            QueueProfileSync(profile, true);
    }
}

void ProfilesListViewModel::handleBackupStop(QString agentuid, QString profileuid)
{
    FoundProfile found;
    if (FindProfile(agentuid, profileuid, found))
        found.profile->CancelSync(false);
}

void ProfilesListViewModel::handleDelete(QString agentuid, QString profileuid)
{
    FoundProfile found;
    if (!FindProfile(agentuid, profileuid, found))
        return;
    const bool offerArchive = found.profile->GetProfileType() == ProfileKindBackup &&
                              !(found.profile->GetFlags() & kCommandArchivedFlag);
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto message = MakeDeleteConfirmation(offerArchive);
    std::weak_ptr<DVWorkflowViewModel> weak = workflow;
    const std::string uid = found.profile->GetProfileUID();
    auto manager = found.manager;
    message->SetAction("Delete", [weak, manager, uid] {
        RunRemoval(weak, "Deleting profile, please wait ...", [manager, uid] { return manager->RemoveProfile(uid, true) == 0; });
    });
    if (offerArchive) {
        message->SetAuxAction("Archive", [weak, manager, uid] {
            RunRemoval(weak, "Archiving profile, please wait ...", [manager, uid] { return ArchiveProfile(*manager, uid) == 0; });
        });
    }
    workflow->SetTitle("Deleting profile : " + NameOf(found.profile));
    workflow->SetShowRibbon(true);
    // The rename of an archived profile sends no notification of its own: its card is told.
    if (offerArchive) {
        std::weak_ptr<ProfilesListViewModel> weakList =
            std::static_pointer_cast<ProfilesListViewModel>(shared_from_this());
        workflow->OnWorkflowEnded([weakList](Status status) {
            if (status == Status::Completed)
                RefreshCardsLater(weakList);
        });
    }
    workflow->PushView(kCommandMessageView, message);
    PushOnMain(workflow);
}

void ProfilesListViewModel::handleDeleteMultiple(QList<QObject*> profiles)
{
    struct Removal {
        std::shared_ptr<IVMRAgent> agent;
        std::string uid;
    };
    std::vector<Removal> removals;
    std::string firstName;
    for (QObject* object : profiles) {
        auto* item = qobject_cast<ProfileInfoItem*>(object);
        if (!item || !item->GetProfile())
            continue;
        if (removals.empty())
            firstName = NameOf(item->GetProfile());
        removals.push_back({item->GetAgent(), item->GetProfile()->GetProfileUID()});
    }
    if (removals.empty())
        return;
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto message = MakeSelectionDeleteConfirmation(removals.size());
    std::weak_ptr<DVWorkflowViewModel> weak = workflow;
    message->SetAction("Delete", [weak, removals] {
        RunRemoval(weak, "Deleting profile, please wait ...", [removals] {
            // Those removed before a failure stay removed.
            for (const auto& one : removals) {
                auto manager = one.agent ? one.agent->GetProfileManager() : nullptr;
                if (!manager || manager->RemoveProfile(one.uid, true) != 0)
                    return false;
            }
            return true;
        });
    });
    workflow->SetTitle(removals.size() == 1 ? "Deleting profile : " + firstName
                                            : "Deleting profiles : " + firstName + " + others");
    workflow->SetShowRibbon(true);
    workflow->PushView(kCommandMessageView, message);
    PushOnMain(workflow);
}

// The card's "View Data": the profile's backup opened in the finder, in place of this page.
void ProfilesListViewModel::handleProfileDoubleClicked(QString agentuid, QString profileuid)
{
    FoundProfile found;
    if (!FindProfile(agentuid, profileuid, found))
        return;
    if (profileOpenHandler_) {
        profileOpenHandler_(found.profile);
        return;
    }
    auto list = std::static_pointer_cast<ProfilesListViewModel>(shared_from_this());
    // The dashboard is asked for on the notification thread, never on this one.
    auto inSidebar = [](std::function<void(const std::shared_ptr<SidebarContentViewModel>&)> change) {
        DraveneCommon::PostToNotificationThread([change] {
            auto centre = UIActivityHandler::GetInstance();
            auto dashboard = centre ? centre->GetDashboard() : nullptr;
            if (auto content = dashboard ? dashboard->GetSidebarViewModel() : nullptr)
                QMetaObject::invokeMethod(content.get(), [content, change] { change(content); }, Qt::QueuedConnection);
        });
    };
    OpenProfileData(
        found.profile,
        [inSidebar](const std::shared_ptr<DatabaseFinderViewModel>& finder) {
            inSidebar([finder](const std::shared_ptr<SidebarContentViewModel>& content) {
                content->SetContent("qrc:/DatabaseFinderView.qml", finder);
            });
        },
        [inSidebar, list] {
            inSidebar([list](const std::shared_ptr<SidebarContentViewModel>& content) {
                content->SetContent("qrc:/LocalProfilesView.qml", list);
            });
        });
}

void ProfilesListViewModel::handleLogClicked(QString agentuid, QString profileuid)
{
    FoundProfile found;
    if (!FindProfile(agentuid, profileuid, found))
        return;
    if (logHandler_) {
        logHandler_(found.profile);
        return;
    }
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto log = MakeViewModel<LogViewModel>(found.profile->GetLogger());
    std::weak_ptr<LogViewModel> weakLog = log;
    workflow->SetShowRibbon(true);
    workflow->SetRibbonButtons({{kCommandTrashIcon, "Clear Log", [weakLog] {
                                     if (auto shown = weakLog.lock())
                                         shown->ClearLog();
                                 }}});
    workflow->SetTitle("Velmoor Profile Log - " + NameOf(found.profile));
    workflow->PushView(LogViewModel::kView, log);
    PushOnMain(workflow);
}

void ProfilesListViewModel::handleSettingsClicked(QString agentuid, QString profileuid)
{
    FoundProfile found;
    if (!FindProfile(agentuid, profileuid, found))
        return;
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto settings = MakeViewModel<ProfileSettingsViewModel>(false, found.agent, found.profile);
    // The window owns both; the handlers must not keep them alive.
    std::weak_ptr<DVWorkflowViewModel> weak = workflow;
    std::weak_ptr<ProfileSettingsViewModel> weakSettings = settings;
    settings->doneHandler = [weak, weakSettings] {
        auto shown = weakSettings.lock();
        if (!shown)
            return;
        shown->CommitChanges([weak](bool saved) {
            auto window = weak.lock();
            if (saved && window)
                window->EndWorkflow(Status::Completed);
        });
    };
    workflow->SetTitle("Backup Profile Settings");
    workflow->PushView(ProfileSettingsViewModel::kView, settings);
    std::weak_ptr<ProfilesListViewModel> weakList = std::static_pointer_cast<ProfilesListViewModel>(shared_from_this());
    workflow->OnWorkflowEnded([weakList](Status status) {
        if (status == Status::Completed)
            RefreshCardsLater(weakList);
    });
    workflow->SetShowRibbon(true);
    PushOnMain(workflow);
}

void ProfilesListViewModel::handleUnlock(QString agentuid, QString profileuid)
{
    auto security = std::dynamic_pointer_cast<AppSecurityManager>(GetAppSecurityManager());
    if (!security || !security->IsSecured()) {
        auto workflow = MakeViewModel<DVWorkflowViewModel>();
        auto message = MakeSecuritySetupMessage();
        std::weak_ptr<DVWorkflowViewModel> weak = workflow;
        // The restart may come after the list has gone: it is dropped then.
        std::weak_ptr<ProfilesListViewModel> weakList =
            std::static_pointer_cast<ProfilesListViewModel>(shared_from_this());
        message->SetAction("Continue", [weak, weakList, agentuid, profileuid] {
            auto window = weak.lock();
            if (!window)
                return;
            auto setup = SecuritySetupWorkflow::Create();
            auto inner = setup->GetWorkflowViewModel();
            inner->SetShowRibbon(false);
            inner->OnWorkflowEnded([weak, weakList, agentuid, profileuid](Status status) {
                if (auto outer = weak.lock())
                    outer->EndWorkflow(status);
                if (status != Status::Completed)
                    return;
                auto list = weakList.lock();
                if (!list)
                    return;
                QMetaObject::invokeMethod(list.get(), [weakList, agentuid, profileuid] {
                    if (auto shown = weakList.lock())
                        shown->handleUnlock(agentuid, profileuid);
                }, Qt::QueuedConnection);
            });
            window->PushWorkflow(setup, false);
        });
        workflow->SetTitle("Unlock Profile");
        workflow->SetShowRibbon(true);
        workflow->PushView(kCommandMessageView, message);
        PushOnMain(workflow);
        return;
    }
    FoundProfile found;
    if (!FindProfile(agentuid, profileuid, found))
        return;
    const auto stores = found.profile->GetStores(kCommandBackupStoreRole);
    if (stores.empty() || !stores.front())
        return;
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto prompt = MakeUnlockPrompt();
    auto dialog = MakeViewModel<DVFileDialogWrapperModel>(kCommandMessageView, prompt);
    auto profile = found.profile;
    auto store = stores.front();
    std::weak_ptr<DVWorkflowViewModel> weak = workflow;
    // The key file's check: the reading and the store's test run on a worker.
    auto keyStep = [weak, profile, store](const std::u16string& path) {
        auto window = weak.lock();
        if (!window)
            return;
        // Nothing in the check looks at a cancel: the page offers none.
        auto progress = MakeViewModel<ProgressViewModel>(false);
        progress->SetDetailText(u"Opening profile data, please wait ...");
        window->PushView(kCommandProgressView, progress);
        DraveneCommon::RunDetached([window, progress, profile, store, path] {
            if (ApplyProfileKeyFile(profile, store, path)) {
                window->EndWorkflow(Status::Completed);
                return;
            }
            // The page is made whole on the GUI thread before it enters the stack: set from here,
            // its action would reach the page only after the page was already on top.
            std::weak_ptr<DVWorkflowViewModel> weakWindow = window;
            DraveneCommon::PostToGuiThread([weakWindow] {
                auto shown = weakWindow.lock();
                if (!shown)
                    return;
                auto error = MakeUnlockError();
                error->SetAction("Ok", [weakWindow] {
                    if (auto alive = weakWindow.lock())
                        alive->PopView(alive->GetActiveView());
                });
                shown->ReplaceView(kCommandMessageView, error);
            });
        });
    };
    std::weak_ptr<DVFileDialogWrapperModel> weakDialog = dialog;
    auto browse = [weakDialog, keyStep](const std::string& title) {
        auto shown = weakDialog.lock();
        if (!shown)
            return;
        shown->SetTitle(title);
        shown->SetAcceptedCallback(keyStep);
        shown->OpenDialog();
    };
    prompt->SetAction("Browse", [browse] { browse("Open Profile Key"); });
    prompt->SetAuxAction("Use Recovery Key", [browse] { browse("Open Recovery Key"); });
    workflow->SetTitle("Unlock Profile");
    workflow->SetShowRibbon(true);
    workflow->PushView("qrc:/DVFileDialogWrapper.qml", dialog);
    PushOnMain(workflow);
}

void ProfilesListViewModel::handleExportKey(QString agentuid, QString profileuid, QUrl saveurl)
{
    FoundProfile found;
    if (!FindProfile(agentuid, profileuid, found))
        return;
    const std::string path = saveurl.toLocalFile().toStdString();
    auto profile = found.profile;
    // The key is written on a worker; the user learns the outcome either way.
    DraveneCommon::RunDetached([profile, path] {
        std::string why;
        const KeyExportResult result = ExportProfileKeyFile(profile, path, why);
        auto window = MessageWindow("Export Profile Key", MakeKeyExportResult(result, path, why),
                                    result == KeyExportResult::Saved ? Status::Completed : Status::Failed);
        PushOnMain(window);
    });
}

void ProfilesListViewModel::handleUSBCopy(QString snapshotAgentUID)
{
    const std::string uid = Utf8Text(snapshotAgentUID);
    // The copy reports through the snapshot agent's own notifications.
    DraveneCommon::RunDetached([uid] {
        auto usb = GetAutoSnapshotUSBManager();
        if (auto agent = usb ? usb->GetSnapshotAgent(uid) : nullptr)
            agent->CopyProfileSnapshot();
    });
}

void ProfilesListViewModel::handleOpenArchive()
{
    auto shell = GetActivityShell();
    auto main = shell ? shell->GetWorkflowViewModel() : nullptr;
    if (main)
        main->PushWorkflow(OpenArchiveWorkflow::Make(), true);
}

// The add-backup workflow comes with its own views.
void ProfilesListViewModel::handleAddBackup()
{
    PushAddBackupWorkflow();
}

void ProfilesListViewModel::handleImportData()
{
    auto shell = GetActivityShell();
    auto main = shell ? shell->GetWorkflowViewModel() : nullptr;
    if (main)
        main->PushWorkflow(ImportDataWorkflow::Make(), true);
}

void ProfilesListViewModel::handleResolveUncached(QString agentuid, QString profileuid)
{
    FoundProfile found;
    if (!FindProfile(agentuid, profileuid, found))
        return;
    auto shell = GetActivityShell();
    auto main = shell ? shell->GetWorkflowViewModel() : nullptr;
    if (main)
        main->PushWorkflow(AssetResolveWorkflow::Create(found.profile), true);
}

}  // namespace VMRAppCommon
