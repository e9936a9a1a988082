// The restore branch of the retrieve workflow: the account, the receiving folder, and the restore
// task started and followed until it ends or the user goes on working.
#include "ui/workflows/RetrieveWorkflow.h"

#include <QCoreApplication>
#include <QObject>

#include <list>
#include <stdexcept>

#include "agents/IVMRAgentManager.h"
#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "assets/AssetStore.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/factories/StoreFactories.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "tasks/AppTaskManager.h"
#include "tasks/AssetRestoreTask.h"
#include "tasks/TaskText.h"
#include "ui/dashboard/TaskDetailViewModel.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/framework/DestFolderSelectViewModel.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/RestoreTargets.h"
#include "ui/workflows/ServerSourceSelectionWorkflow.h"
#include "ui/workflows/TaskRunWatch.h"

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::IAssetFolder;
using DraveneMIMEEngineCommon::ServerConfiguration;
using RestoreStatus = DVWorkflowViewModel::WorkflowResultStatus;

constexpr char kRestoreErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kTargetAccessError[] = "An error occurred while accessing profile to import into.";
constexpr char kTargetSignInError[] = "Login Failed. Please check authentication details and retry.";
constexpr char kDestinationError[] = "An error occurred while determining the folder to restore into.";

// The account of a restore target: empty when the text is not an account XML.
std::shared_ptr<ServerConfiguration> RestoreAccountOf(const std::string& id, const std::string& targetArgument)
{
    const std::string key = id.substr(std::min(id.size(), std::char_traits<char>::length(kRestorePrefix)));
    if (key.rfind(kRestoreUploadKey, 0) != 0)
        return nullptr;
    try {
        return ServerConfiguration::FromXML(targetArgument, kRestoreAccountElement);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string LocalAgentUID()
{
    auto agents = GetAgentManager();
    auto agent = agents ? agents->GetLocalAgent() : nullptr;
    return agent ? agent->GetUID() : std::string();
}

std::vector<std::shared_ptr<IVMRProfile>> LocalBackupProfiles()
{
    auto agents = GetAgentManager();
    auto agent = agents ? agents->GetLocalAgent() : nullptr;
    auto manager = agent ? agent->GetProfileManager() : nullptr;
    if (!manager)
        return {};
    return manager->GetProfiles([](std::shared_ptr<IVMRProfile> profile) { return profile && profile->GetProfileType() == 0; });
}

// Walks the picker's tree from the root along the start folder's parents; the root node when
// the walk does not find its way.
DVFolderSelectModel* StartNodeOf(IFolderSelectModel* root, const std::shared_ptr<IAssetFolder>& rootFolder,
                                 const std::shared_ptr<IAssetFolder>& start)
{
    std::list<std::u16string> names;
    // A folder tree deeper than this is not a tree but a loop.
    constexpr int kMaxDepth = 256;
    auto folder = start;
    for (int depth = 0; folder && depth < kMaxDepth; ++depth) {
        if (folder->GetFolderId() == rootFolder->GetFolderId())
            break;
        names.push_front(folder->GetName());
        folder = folder->GetParentFolder();
    }
    if (!folder)
        return root;
    DVFolderSelectModel* node = root;
    for (const auto& name : names) {
        node->loadChildren();
        auto* child = qobject_cast<DVFolderSelectModel*>(node->getSubFolder(QString::fromStdU16String(name)));
        if (child == nullptr)
            return root;
        node = child;
    }
    return node;
}

// A supervisor's hold on the workflow ends on the GUI thread, like the export workers'.
void LetGoOfWorkflowOnGui(std::shared_ptr<RetrieveWorkflow> workflow)
{
    DraveneCommon::PostToGuiThread([workflow = std::move(workflow)]() mutable { workflow.reset(); });
}

}  // namespace

void RetrieveWorkflow::ShowFailure(const std::string& text, bool replace)
{
    auto message = MakeViewModel<SingleMessageViewModel>(text, kRestoreErrorIcon);
    std::weak_ptr<DVWorkflowViewModel> workflow = workflow_;
    message->SetAction("Ok", [workflow] {
        if (auto alive = workflow.lock())
            alive->EndWorkflow(RestoreStatus::Failed);
    });
    if (replace)
        workflow_->ReplaceView("qrc:/SingleMessageView.qml", message);
    else
        workflow_->PushView("qrc:/SingleMessageView.qml", message);
}

void RetrieveWorkflow::ShowRestoreTargets()
{
    targetList_ = MakeViewModel<SelectionViewModel>(0, "", "");
    targetList_->SetItems(RestoreAccountItems(LocalBackupProfiles()));
    std::weak_ptr<RetrieveWorkflow> weak = weak_from_this();
    targetList_->SetSelectionHandler([weak](const std::string& chosen) {
        auto self = weak.lock();
        if (!self)
            return;
        const size_t bar = chosen.find('|');
        if (bar == std::string::npos || bar + 1 == chosen.size())
            self->LoadRestoreTargetDetails(chosen.substr(0, bar));
        else
            self->OnTargetSelected(chosen.substr(0, bar), chosen.substr(bar + 1));
    });
    dialog_ = MakeViewModel<DVFileDialogWrapperModel>("qrc:/ListSelectionView.qml", targetList_);
    workflow_->PushView("qrc:/DVFileDialogWrapper.qml", dialog_);
}

void RetrieveWorkflow::LoadRestoreTargetDetails(std::string id)
{
    if (id != std::string(kRestorePrefix) + kRestoreUploadKey) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: RetrieveWorkflow::LoadRestoreTargetDetails - Unhandled restore target [%s]\n",
               id.c_str());
        return;
    }
    auto accountXML = std::make_shared<std::string>();
    auto step = ServerSourceSelectionWorkflow::Create(
        [accountXML](ServerSourceSelectionWorkflow::Configuration configuration, const std::string& user,
                     const std::string& password, std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>,
                     std::u16string&) {
            if (!configuration)
                return DraveneCommon::OperationFailed;
            std::string xml;
            const auto result = AcceptRestoreAccount(*configuration, user, password, xml);
            if (result == DraveneCommon::OperationSuccess)
                *accountXML = xml;
            return result;
        },
        {}, {});
    serverAccountStep_ = step;
    auto stepView = step->GetWorkflowViewModel();
    stepView->SetShowRibbon(false);
    std::weak_ptr<RetrieveWorkflow> weak = weak_from_this();
    stepView->OnWorkflowEnded([weak, id, accountXML](DVWorkflowViewModel::WorkflowResultStatus status) {
        if (status != RestoreStatus::Completed)
            return;
        if (auto self = weak.lock())
            self->OnTargetSelected(id, *accountXML);
    });
    workflow_->PushWorkflow(stepView, false, false);
}

void RetrieveWorkflow::ConfirmDestinationFolder(std::string id, std::string targetArgument)
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Loading restore target, please wait ...");
    workflow_->PushView("qrc:/ProgressView.qml", progress);
    progress->BeginProgress();
    DraveneCommon::RunDetached([self = shared_from_this(), progress, id, targetArgument]() mutable {
        self->OpenRestoreTarget(progress, id, targetArgument);
        LetGoOfWorkflowOnGui(std::move(self));
    });
}

void RetrieveWorkflow::OpenRestoreTarget(std::shared_ptr<ProgressViewModel> progress, std::string id,
                                         std::string targetArgument)
{
    auto configuration = RestoreAccountOf(id, targetArgument);
    std::shared_ptr<DraveneMIMEEngineCommon::ServerAssetStoreBase> store;
    if (!configuration ||
        DraveneMIMEEngineCommon::CreateServerStore(configuration->ServerType, u"Test EWS Source", configuration,
                                                   u":memory:", store) != 0 ||
        !store) {
        // Without an account there is nothing to open: the same page as an account that fails.
        progress->EndProgress();
        workflow_->PopView(std::static_pointer_cast<QObject>(std::static_pointer_cast<DVBaseQMLModel>(progress)));
        ShowFailure(kTargetAccessError, false);
        return;
    }
    const int opened = OpenRestoreTargetStore(*store, progress, progress, nullptr);
    progress->EndProgress();
    if (opened != 0) {
        store->CloseStore(nullptr, nullptr);
        workflow_->PopView(std::static_pointer_cast<QObject>(std::static_pointer_cast<DVBaseQMLModel>(progress)));
        // A refused password is the user's to mend: said as such, not as an unreachable account.
        if (opened == DraveneCommon::OperationSecurityError)
            ShowFailure(kTargetSignInError, false);
        else if (opened != DraveneCommon::OperationCancelled)
            ShowFailure(kTargetAccessError, false);
        return;
    }

    auto rootFolder = store->GetRootFolder(DraveneMIMEEngineCommon::FolderTypeRoot);
    auto* root = new IFolderSelectModel(nullptr, rootFolder);
    std::shared_ptr<IAssetFolder> start;
    {
        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> writable;
        if (store->GetDefaultFolderMutable(2, false, progress, nullptr, writable) == 0 && writable)
            start = writable;
    }
    DVFolderSelectModel* startNode = root;
    if (!start || !rootFolder) {
        start = rootFolder;
    } else if (start->GetFolderId() != rootFolder->GetFolderId()) {
        startNode = StartNodeOf(root, rootFolder, start);
        if (startNode == root)
            start = rootFolder;
    }
    std::u16string proposed;
    if (start) {
        const std::u16string name = ProposeRestoredFolderName(*start);
        startNode->createSubFolder(QString::fromStdU16String(name));
        proposed = ProposedRestorePath(start->GetFullName(), name);
    }
    const std::string targetName = RestoreAccountUserName(*configuration);
    auto picker = MakeViewModel<DestFolderSelectViewModel>(GetSourceTypeIconPath(store->GetStoreType()), targetName, root,
                                                           DraveneStringUtilities::WideToUTF8(proposed));
    picker->SetTitle("Confirm the folder the data should be restored into:");
    picker->SetDestInfo("Data will be restored inside the folder - ");
    std::weak_ptr<RetrieveWorkflow> weak = weak_from_this();
    picker->SetDoneCallback([weak, id, targetArgument](DVFolderSelectModel* chosen) {
        if (auto self = weak.lock())
            self->OnDestinationChosen(id, targetArgument, chosen);
    });
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> opened_store = store;
    QObject::connect(picker.get(), &QObject::destroyed, [opened_store] {
        DraveneCommon::RunDetached([opened_store] { opened_store->CloseStore(nullptr, nullptr); });
    });
    workflow_->ReplaceView("qrc:/DestFolderSelectView.qml", picker);
}

void RetrieveWorkflow::OnDestinationChosen(std::string id, std::string targetArgument, DVFolderSelectModel* chosen)
{
    // The nodes are read here, on their thread; the server is asked on a worker, so that a slow
    // account does not hold the window still.
    NewRestoreFolders folders = ReadChosenRestoreFolder(chosen);
    DraveneCommon::RunDetached([self = shared_from_this(), id, targetArgument, folders]() mutable {
        std::string folderId;
        if (CreateRestoreFolders(folders, folderId) != DraveneCommon::OperationSuccess)
            self->ShowFailure(kDestinationError, false);
        else
            self->DoRestore(std::move(id), std::move(targetArgument), std::move(folderId));
        LetGoOfWorkflowOnGui(std::move(self));
    });
}

void RetrieveWorkflow::DoRestore(std::string, std::string targetArgument, std::string folderId)
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Initializing restore process ...");
    progress->BeginProgress();
    workflow_->SetShowRibbon(false);
    workflow_->PushView("qrc:/ProgressView.qml", progress);
    DraveneCommon::RunDetached([self = shared_from_this(), progress, targetArgument, folderId]() mutable {
        self->RunRestore(progress, targetArgument, folderId);
        LetGoOfWorkflowOnGui(std::move(self));
    });
}

void RetrieveWorkflow::RunRestore(std::shared_ptr<ProgressViewModel> progress, std::string targetArgument,
                                  std::string folderId)
{
    auto configuration = RestoreAccountOf(std::string(kRestorePrefix) + kRestoreUploadKey, targetArgument);
    if (!configuration) {
        progress->EndProgress();
        ShowFailure(kTargetAccessError, true);
        return;
    }
    const std::string targetName = RestoreAccountUserName(*configuration);
    const std::string agentUID = LocalAgentUID();

    // The work list, read once: nothing of the workflow is used by the run after this.
    std::vector<AssetListEntry> rows;
    bool preserve = false;
    bool folderRows = false;
    int64_t snapshotTime = snapshotTime_;
    auto choice = GetFolderChoice();
    if (!selection_.empty() || !choice) {
        for (const auto& [key, entry] : selection_) {
            for (const auto& folder : entry.folders) {
                auto iterator = folder ? folder->GetAssetIterator(2, progress, progress, nullptr) : nullptr;
                if (!iterator || iterator->Initialize() != 0)
                    continue;
                for (; iterator->IsValid(); iterator->Increment())
                    rows.push_back({agentUID, key, folder->GetFolderId(), iterator->GetMetaInfo().itemId});
            }
        }
    } else {
        folderRows = true;
        const ContentSelection chosen = choice->TakeSelection();
        snapshotTime = choice->GetSnapshotTime();
        preserve = chosen.selectionOption;
        std::map<std::string, std::vector<std::string>> folders;
        for (const auto& store : chosen.stores) {
            const std::string key = store.profile ? store.profile->GetProfileUID() : store.title;
            std::vector<std::string>& ids = folders[key];
            // Rows with the same key replace each other: the last one wins.
            ids.clear();
            for (const auto& folder : store.folders) {
                if (folder.folder && folder.folder->GetFolderType() != DraveneMIMEEngineCommon::FolderTypeRoot)
                    ids.push_back(folder.folder->GetFolderId());
            }
        }
        for (const auto& [key, ids] : folders) {
            for (const auto& folder : ids)
                rows.push_back({agentUID, key, folder, ""});
        }
    }

    auto manager = std::dynamic_pointer_cast<AppTaskManager>(GetAppTaskManager());
    std::shared_ptr<AppTaskBase> created;
    const std::wstring title = TaskTitleFromUTF8("Restoring data to " + targetName);
    if (!manager || manager->AddTask(kRestoreTaskClassId, title, nullptr, 0, created) != 0 || !created) {
        progress->EndProgress();
        ShowFailure("Unable to create the restore task.", true);
        return;
    }
    auto task = std::dynamic_pointer_cast<AssetRestoreTask>(created);
    if (task) {
        task->SetRestoreTarget(configuration->ServerType, {configuration}, folderId, preserve);
        task->SetFolderSnapshotTime(snapshotTime);
        if (folderRows)
            task->SetFolderList(rows, true);
        else
            task->SetAssetList(rows, true);
    }

    auto watch = std::make_shared<TaskRunWatch>(created);
    // The GUI thread never waits for the run: the end of the run wakes the supervisor.
    progress->OnCancelChanged([watch] { watch->StopTask(); });
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow_;
    if (!exportOnly_) {
        progress->SetAuxAction("Continue Working", [watch, weakWorkflow] {
            watch->MarkUnattended();
            watch->Wake();
            if (auto alive = weakWorkflow.lock())
                alive->EndWorkflow(RestoreStatus::Completed);
        });
    }
    progress->SetPercentTotal();
    std::weak_ptr<ProgressViewModel> weakProgress = progress;
    watch->Follow([weakProgress](int percent) {
        if (auto shown = weakProgress.lock())
            shown->SetProgress(static_cast<int64_t>(percent));
    });
    progress->SetDetailText(u"Task: " + TaskTitleToUTF16(created->GetTitle()));
    manager->ScheduleTask(created->GetTaskId());
    watch->WaitForRunEnd();
    progress->EndProgress();
    watch->Unfollow();
    if (watch->IsUnattended())
        return;

    workflow_->EndWorkflow(RestoreStatus::Completed);
    auto host = taskWindowHost;
    DraveneCommon::PostToGuiThread([created, host] {
        std::shared_ptr<DVWorkflowViewModel> root;
        if (host)
            root = host();
        else if (auto shell = GetActivityShell())
            root = shell->GetWorkflowViewModel();
        if (!root)
            return;
        auto window = MakeViewModel<DVWorkflowViewModel>();
        auto details = MakeViewModel<TaskDetailViewModel>(created);
        std::weak_ptr<DVWorkflowViewModel> weakWindow = window;
        details->CloseHandler = [weakWindow] {
            if (auto alive = weakWindow.lock())
                alive->handleBackClicked();
        };
        window->SetTitle("Task Log: " + TaskTitleToUTF8(created->GetTitle()));
        window->PushView(TaskDetailViewModel::kView, details);
        root->PushWorkflow(window, true, true);
    });
}

}  // namespace VMRAppCommon
