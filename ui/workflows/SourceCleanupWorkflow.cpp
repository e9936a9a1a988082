#include "ui/workflows/SourceCleanupWorkflow.h"

#include <QObject>

#include "agents/IVMRAgentManager.h"
#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "assets/AssetStore.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "tasks/AppTaskManager.h"
#include "tasks/AssetDeleteTask.h"
#include "tasks/TaskText.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/FolderChoiceOpening.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/TaskRunWatch.h"

namespace VMRAppCommon {

namespace {

using CleanupStatus = DVWorkflowViewModel::WorkflowResultStatus;

constexpr char kCleanupErrorIcon[] = "qrc:/Common/Resources/error_64.png";

std::string CleanupAgentUID()
{
    auto agents = GetAgentManager();
    auto agent = agents ? agents->GetLocalAgent() : nullptr;
    return agent ? agent->GetUID() : std::string();
}

// A supervisor's hold on the workflow ends on the GUI thread, where its view models live.
void LetGoOfCleanupOnGui(std::shared_ptr<SourceCleanupWorkflow> workflow)
{
    DraveneCommon::PostToGuiThread([workflow = std::move(workflow)]() mutable { workflow.reset(); });
}

}  // namespace

std::vector<AssetListEntry> CleanupFolderRows(const ProfileStoreFolders& folders, const std::string& agentUID)
{
    std::vector<AssetListEntry> rows;
    for (const auto& [key, list] : folders) {
        for (const auto& folder : list) {
            if (folder && folder->GetFolderType() != DraveneMIMEEngineCommon::FolderTypeRoot)
                rows.push_back({agentUID, key.first, folder->GetFolderId(), ""});
        }
    }
    return rows;
}

SourceCleanupWorkflow::SourceCleanupWorkflow() : self_(std::make_shared<SourceCleanupWorkflow*>(this))
{
    workflow_ = MakeViewModel<DVWorkflowViewModel>();
    workflow_->SetShowRibbon(true);
    workflow_->SetTitle("Source Cleaup");
    confirmation_ = MakeViewModel<SingleMessageViewModel>(
        "Do you really want to delete given items from source?\n\nVelmoor will verify each item's availability in "
        "backup before deleting from source.",
        "qrc:/Common/Resources/trash_red_64.png");
    std::weak_ptr<SourceCleanupWorkflow*> cell = self_;
    confirmation_->SetAction("Delete", [cell] {
        auto held = cell.lock();
        if (!held || *held == nullptr)
            return;
        if (auto self = (*held)->weak_from_this().lock())
            self->DeleteConfirmed();
    });
    confirmation_->SetActionDelay(5);
    workflow_->PushView("qrc:/SingleMessageView.qml", confirmation_);
}

SourceCleanupWorkflow::SourceCleanupWorkflow(ProfileStoreFolders selection) : SourceCleanupWorkflow()
{
    for (const auto& entry : selection)
        stores_.push_back(entry.first.second);
    selection_ = std::move(selection);
}

SourceCleanupWorkflow::SourceCleanupWorkflow(std::vector<std::shared_ptr<IVMRProfile>> profiles)
    : SourceCleanupWorkflow()
{
    profiles_ = std::move(profiles);
}

SourceCleanupWorkflow::~SourceCleanupWorkflow()
{
    *self_ = nullptr;
}

std::shared_ptr<StoreContentViewModel> SourceCleanupWorkflow::GetFolderChoice() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return folderChoice_;
}

std::shared_ptr<TaskRunWatch> SourceCleanupWorkflow::GetCleanupWatch() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return watch_;
}

void SourceCleanupWorkflow::DeleteConfirmed()
{
    if (!selection_.empty())
        FolderSelectionCompletedToCleanup();
    else
        LoadStoreContent();
}

void SourceCleanupWorkflow::LoadStoreContent()
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Opening source, please wait ...");
    workflow_->PushView("qrc:/ProgressView.qml", progress);
    {
        std::lock_guard<std::mutex> hold(lock_);
        folderChoice_.reset();
    }
    DraveneCommon::RunDetached([self = shared_from_this(), progress]() mutable {
        self->OpenForChoice(progress);
        LetGoOfCleanupOnGui(std::move(self));
    });
}

void SourceCleanupWorkflow::OpenForChoice(std::shared_ptr<ProgressViewModel> progress)
{
    progress->SetDetailText(u"Loading folders, please wait ...");
    auto opened = std::make_shared<OpenedForChoice>();
    std::shared_ptr<StoreContentViewModel> choice;
    if (stores_.empty()) {
        for (const auto& profile : profiles_) {
            if (!profile || profile->OpenStores(progress, progress, ProfileOpenAllButSource, true) != 0) {
                choice.reset();
                break;
            }
            opened->AddProfile(profile);
            if (!choice)
                choice = MakeViewModel<StoreContentViewModel>("", false);
            choice->AddProfileStores(profile, false);
            choice->SetSelectionOption("", false);
        }
    } else {
        for (const auto& store : stores_) {
            if (store->OpenStore({}, progress, progress, nullptr, false, false, {}, nullptr) != 0) {
                if (progress->IsCancelled())
                    break;
                continue;
            }
            opened->AddStore(store);
            if (!choice)
                choice = MakeViewModel<StoreContentViewModel>("", false);
            choice->AddStore(store, DraveneStringUtilities::WideToUTF8(store->GetStoreName()));
        }
    }
    if (!ReadyForFolderChoice(workflow_, progress, *opened, choice))
        return;
    progress->SetDetailText(u"Loading folder states, please wait ...");
    TickAllFolders(choice);
    std::weak_ptr<SourceCleanupWorkflow> weak = weak_from_this();
    choice->SetAction("Continue", [weak] {
        if (auto self = weak.lock())
            self->FolderSelectionCompletedToCleanup();
    });
    QObject::connect(choice.get(), &QObject::destroyed, [opened] { opened->CloseAll(); });
    {
        std::lock_guard<std::mutex> hold(lock_);
        folderChoice_ = choice;
    }
    workflow_->ReplaceView("qrc:/StoreContentView.qml", choice);
}

std::vector<AssetListEntry> SourceCleanupWorkflow::ItemRows(const ProfileStoreFolders& selection,
                                                            const std::string& agentUID,
                                                            const std::shared_ptr<ProgressViewModel>& progress)
{
    std::vector<AssetListEntry> rows;
    for (const auto& [key, folders] : selection) {
        for (const auto& folder : folders) {
            auto iterator = folder ? folder->GetAssetIterator(2, progress, progress, nullptr) : nullptr;
            if (!iterator || iterator->Initialize() != 0)
                continue;
            for (; iterator->IsValid(); iterator->Increment())
                rows.push_back({agentUID, key.first, folder->GetFolderId(), iterator->GetMetaInfo().itemId});
        }
    }
    return rows;
}

void SourceCleanupWorkflow::FolderSelectionCompletedToCleanup()
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Initializing asset cleanup process ...");
    progress->BeginProgress();
    workflow_->SetShowRibbon(false);
    workflow_->PushView("qrc:/ProgressView.qml", progress);
    DraveneCommon::RunDetached([self = shared_from_this(), progress, choice = GetFolderChoice()]() mutable {
        self->RunCleanup(progress, choice);
        LetGoOfCleanupOnGui(std::move(self));
    });
}

void SourceCleanupWorkflow::RunCleanup(std::shared_ptr<ProgressViewModel> progress,
                                       std::shared_ptr<StoreContentViewModel> choice)
{
    const std::string agentUID = CleanupAgentUID();
    std::vector<AssetListEntry> rows;
    const bool folderForm = choice && selection_.empty();
    if (folderForm) {
        // The chooser's rows are the GUI thread's: the user's choice is read as one snapshot.
        const ContentSelection chosen = choice->TakeSelection();
        ProfileStoreFolders folders;
        for (const auto& store : chosen.stores) {
            auto& list = folders[{store.profile ? store.profile->GetProfileUID() : std::string(), store.store}];
            list.clear();
            for (const auto& folder : store.folders) {
                if (folder.folder)
                    list.push_back(folder.folder);
            }
        }
        rows = CleanupFolderRows(folders, agentUID);
    } else {
        rows = ItemRows(selection_, agentUID, progress);
    }

    auto manager = std::dynamic_pointer_cast<AppTaskManager>(GetAppTaskManager());
    std::shared_ptr<AppTaskBase> task;
    if (!manager ||
        manager->AddTask(kDeleteTaskClassId, L"Cleaning up backed-up items from source. ", nullptr, 0, task) != 0 ||
        !task) {
        progress->EndProgress();
        auto message = MakeViewModel<SingleMessageViewModel>("Unable to create the clean-up task.", kCleanupErrorIcon);
        std::weak_ptr<DVWorkflowViewModel> workflow = workflow_;
        message->SetAction("Ok", [workflow] {
            if (auto alive = workflow.lock())
                alive->EndWorkflow(CleanupStatus::Failed);
        });
        workflow_->ReplaceView("qrc:/SingleMessageView.qml", message);
        return;
    }
    auto watch = std::make_shared<TaskRunWatch>(task);
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow_;
    progress->SetAuxAction("Continue Working", [watch, weakWorkflow] {
        watch->MarkUnattended();
        watch->Wake();
        if (auto alive = weakWorkflow.lock())
            alive->EndWorkflow(CleanupStatus::Completed);
    });
    progress->SetPercentTotal();
    if (auto lists = std::dynamic_pointer_cast<AssetTaskBase>(task)) {
        if (folderForm)
            lists->SetFolderList(rows, true);
        else
            lists->SetAssetList(rows, true);
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        watch_ = watch;
    }
    // The GUI thread never waits for the run: the end of the run wakes the supervisor.
    progress->OnCancelChanged([watch] { watch->StopTask(); });
    std::weak_ptr<ProgressViewModel> weakProgress = progress;
    watch->Follow([weakProgress](int percent) {
        if (auto shown = weakProgress.lock())
            shown->SetProgress(static_cast<int64_t>(percent));
    });
    progress->SetDetailText(u"Task: " + TaskTitleToUTF16(task->GetTitle()));
    manager->ScheduleTask(task->GetTaskId());
    watch->WaitForRunEnd();
    progress->EndProgress();
    watch->Unfollow();
    {
        std::lock_guard<std::mutex> hold(lock_);
        watch_.reset();
    }
    if (watch->IsUnattended())
        return;

    const bool flagsSet = task->GetFlags() != 0;
    auto logView = MakeViewModel<LogViewModel>(task->GetTaskLog());
    logView->SetAction("Continue", [weakWorkflow, flagsSet] {
        if (auto alive = weakWorkflow.lock())
            alive->EndWorkflow(flagsSet ? CleanupStatus::Completed : CleanupStatus::Failed);
    });
    workflow_->SetShowRibbon(false);
    workflow_->PushView("qrc:/LogView.qml", logView);
}

}  // namespace VMRAppCommon
