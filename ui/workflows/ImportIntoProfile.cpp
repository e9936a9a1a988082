// The import into a folder of an existing profile: the profile's stores opened, the destination
// proposed in its view cache and made, the wait for the profile's run lock, and the import run.
#include <QObject>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "core/types/OperationResultCode.h"
#include "core/types/SourceTypeNames.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "agents/IVMRAgentManager.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/DestFolderSelectViewModel.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/ImportDataWorkflow.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/RestoreTargets.h"
#include "ui/workflows/SourceSelectionWorkflow.h"

namespace VMRAppCommon {

namespace {

using Status = ImportDataWorkflow::Status;

constexpr char kIntoProgressView[] = "qrc:/ProgressView.qml";
constexpr char kIntoMessageView[] = "qrc:/SingleMessageView.qml";
constexpr int kIntoImportProfile = 1;
constexpr int kIntoPreviewRole = 2;
constexpr int kIntoProfileReady = 2;
constexpr int kIntoProfileRunning = 7;
constexpr int kIntoImportCancelled = 1;
constexpr int kIntoImportFailed = 2;
constexpr char kIntoAccessError[] = "An error occurred while accessing profile to import into.";
constexpr char kIntoDestinationError[] = "An error occurred while determining the folder to import.";

std::shared_ptr<QObject> IntoAsObject(const std::shared_ptr<DVBaseQMLModel>& model)
{
    return std::static_pointer_cast<QObject>(model);
}

void IntoLetGoOnGui(std::shared_ptr<ImportDataWorkflow> workflow)
{
    DraveneCommon::PostToGuiThread([workflow = std::move(workflow)]() mutable { workflow.reset(); });
}

}  // namespace

void ImportDataWorkflow::ExistingProfileChosen(const StorePtr& store, const std::string& profileUID)
{
    auto agents = GetAgentManager();
    auto agent = agents ? agents->GetLocalAgent() : nullptr;
    auto manager = agent ? agent->GetProfileManager() : nullptr;
    ProfilePtr profile = manager ? manager->GetProfile(profileUID) : nullptr;
    destinationView.reset();
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Opening store");
    workflowViewModel->PushView(kIntoProgressView, progress);
    progress->BeginProgress();
    DraveneCommon::RunDetached([self = shared_from_this(), store, profile, progress]() mutable {
        try {
            self->OpenChosenProfile(store, profile, progress);
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: ImportDataWorkflow - %s\n", error.what());
            self->ShowError(kIntoAccessError, false);
        }
        IntoLetGoOnGui(std::move(self));
    });
}

void ImportDataWorkflow::OpenChosenProfile(const StorePtr& store, const ProfilePtr& profile,
                                           const std::shared_ptr<ProgressViewModel>& progress)
{
    const int result = profile ? profile->OpenStores(nullptr, progress, ProfileOpenAllButSource, true)
                               : int(DraveneCommon::OperationFailed);
    progress->EndProgress();
    if (result != 0) {
        if (profile)
            profile->CloseStores();
        workflowViewModel->PopView(IntoAsObject(progress));
        if (result != kIntoImportCancelled)
            ShowError(kIntoAccessError, false);
        return;
    }
    ShowDestination(store, profile);
}

void ImportDataWorkflow::ShowDestination(const StorePtr& store, const ProfilePtr& profile)
{
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> root;
    auto previews = profile->GetStores(kIntoPreviewRole);
    if (!previews.empty() && previews.front()) {
        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> folder;
        if (previews.front()->GetDefaultFolderMutable(2, false, nullptr, nullptr, folder) == 0)
            root = folder;
    }
    if (!root) {
        // Every profile the set-up makes has a view cache with a root; without one there is no place.
        profile->CloseStores();
        ShowError(kIntoDestinationError, true);
        return;
    }
    const std::u16string name =
        ProposeFreeFolderName(*root, DraveneCommon::ProfileTypeDisplayName(kIntoImportProfile, store->GetStoreType(), u""));
    const std::u16string path = ProposedRestorePath(root->GetFullName(), name);
    // The picker's nodes are QObjects of the GUI thread: they are made there, whole, before the
    // page is shown.
    std::weak_ptr<ImportDataWorkflow> weak = weak_from_this();
    DraveneCommon::PostToGuiThread([weak, store, profile, root, name, path] {
        auto self = weak.lock();
        if (!self) {
            DraveneCommon::RunDetached([profile] { profile->CloseStores(); });
            return;
        }
        auto* rootNode = new IFolderSelectModel(nullptr, root);
        rootNode->createSubFolder(QString::fromStdU16String(name));
        auto picker = MakeViewModel<DestFolderSelectViewModel>(
            GetSourceTypeIconPath(profile->GetSourceType()), DraveneStringUtilities::WideToUTF8(profile->GetProfileName()),
            rootNode, DraveneStringUtilities::WideToUTF8(path));
        picker->SetTitle("Confirm the folder the data should be imported into:");
        picker->SetDestInfo("Data will be imported inside the folder - ");
        std::weak_ptr<ImportDataWorkflow> again = self;
        picker->SetDoneCallback([again, store, profile](DVFolderSelectModel* chosen) {
            if (auto alive = again.lock())
                alive->DestinationChosen(store, profile, chosen);
        });
        // Balances the opening for the picker.
        QObject::connect(picker.get(), &QObject::destroyed,
                         [profile] { DraveneCommon::RunDetached([profile] { profile->CloseStores(); }); });
        self->destinationView = picker;
        self->workflowViewModel->ReplaceView("qrc:/DestFolderSelectView.qml", picker);
    });
}

void ImportDataWorkflow::DestinationChosen(const StorePtr& store, const ProfilePtr& profile, DVFolderSelectModel* chosen)
{
    std::string folderId;
    if (CreateRestoreFolders(ReadChosenRestoreFolder(chosen), folderId, DraveneMIMEEngineCommon::FolderTypeFolder) !=
        DraveneCommon::OperationSuccess) {
        ShowError(kIntoDestinationError, false);
        return;
    }
    DoImportInExistingProfile(store, u"", {}, "", sourceSelection->GetDateFilter(), profile, folderId);
}

void ImportDataWorkflow::DoImportInExistingProfile(const StorePtr& store, const std::u16string&,
                                                   const std::vector<uint8_t>&, const std::string&,
                                                   const DateFilter& dateFilter, const ProfilePtr& profile,
                                                   const std::string& destinationFolderId)
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Initializing import process ...");
    progress->BeginProgress();
    workflowViewModel->SetShowRibbon(false);
    WatchCancel(profile, progress);
    progress->SetPercentTotal();
    progress->SetDetailText(ImportingMessage(*profile, *store));
    workflowViewModel->PushView(kIntoProgressView, progress);
    DraveneCommon::RunDetached([self = shared_from_this(), store, dateFilter, profile, destinationFolderId, progress]() mutable {
        try {
            self->RunImport(store, dateFilter, profile, destinationFolderId, progress);
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: ImportDataWorkflow - %s\n", error.what());
            self->EndOnce(Status::Failed);
        }
        IntoLetGoOnGui(std::move(self));
    });
}

void ImportDataWorkflow::RunImport(const StorePtr& store, const DateFilter& dateFilter, const ProfilePtr& profile,
                                   const std::string& destinationFolderId,
                                   const std::shared_ptr<ProgressViewModel>& progress)
{
    // Shared with the waiting page's "Cancel", which may outlive this run.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<SingleMessageViewModel> waiting;
    const int status = profile->GetStatus();
    if (status != kIntoProfileReady) {
        waiting = MakeViewModel<SingleMessageViewModel>(
            status == kIntoProfileRunning ? "Backup is in progress, waiting for the profile to be ready to import."
                                      : "Waiting for the profile to be ready to import",
            "qrc:/Common/Resources/clock_orange_64.png");
        std::weak_ptr<ImportDataWorkflow> weak = weak_from_this();
        waiting->SetAction("Cancel", [weak, cancelled] {
            cancelled->store(true);
            if (auto self = weak.lock())
                self->EndOnce(Status::Cancelled);
        });
        if (status == kIntoProfileRunning) {
            std::weak_ptr<IVMRProfile> weakProfile = profile;
            waiting->SetAuxAction("Stop Running Backup", [weakProfile] {
                if (auto running = weakProfile.lock())
                    running->CancelSync(false);
            });
        }
        workflowViewModel->PushView(kIntoMessageView, waiting);
    }
    profile->LockOperations(false);
    if (waiting)
        workflowViewModel->PopView(IntoAsObject(waiting));
    if (cancelled->load()) {
        profile->UnlockOperations();
        return;
    }
    WatchProgress(profile, progress, false);
    std::vector<std::string> folderIds;
    sourceSelection->ForEachSourceFolder([&folderIds](StoreFolderInfo* row) {
        if (row && row->GetFolder() && row->IsSelected())
            folderIds.push_back(row->GetUID().toStdString());
    });
    int result = kIntoImportFailed;
    if (auto engine = std::dynamic_pointer_cast<VMRProfileBase>(profile))
        result = engine->ImportFromSource(store, folderIds, destinationFolderId, dateFilter);
    profile->UnlockOperations();
    if (result == kIntoImportFailed) {
        ShowError("An error occured while importing data into following profile: " +
                      DraveneStringUtilities::WideToUTF8(profile->GetProfileName()) +
                      "\n\nPlease check profile log for details.",
                  false, true);
        return;
    }
    EndOnce(result == kIntoImportCancelled ? Status::Cancelled : Status::Completed);
}

}  // namespace VMRAppCommon
