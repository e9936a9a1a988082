#include "ui/workflows/OpenArchiveWorkflow.h"

#include <map>
#include <string>

#include "agents/IVMRAgentManager.h"
#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "assets/StorageLocation.h"
#include "core/log/GlobalLog.h"
#include "core/text/UUID.h"
#include "core/threads/ThreadHelpers.h"
#include "core/types/SourceTypeNames.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/managers/SetupInfo.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "ui/dashboard/ArchiveStorageLocation.h"
#include "ui/dashboard/OpenArchiveViewModel.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;

constexpr int kOpenedArchiveProfile = 2;
constexpr int kOwnArchiveSource = 21;
constexpr int kArchiveCollectionStore = 21;
constexpr int kViewCacheStore = 17;
constexpr int kBackupRole = 1;
constexpr int kPreviewRole = 2;
constexpr int kSetupCancelled = 1;
// The profile is set up and was announced: as good as 0.
constexpr int kSetupAnnounced = 5;

std::shared_ptr<IVMRProfileManager> LocalProfileManager(std::string& agentUID)
{
    auto agents = GetAgentManager();
    auto agent = agents ? agents->GetLocalAgent() : nullptr;
    if (!agent)
        return nullptr;
    agentUID = agent->GetUID();
    return agent->GetProfileManager();
}

DVFileSystem::DVPath LocalPath(const std::u16string& text)
{
    return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), text);
}

std::shared_ptr<StorageLocationSetupInfo> ArchiveLocationSetup(
    const std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>& location)
{
    auto setup = std::make_shared<StorageLocationSetupInfo>();
    setup->path = location->GetPath();
    setup->maxSize = 0;
    setup->locationUID = location->GetLocationId();
    if (auto inSpace = std::dynamic_pointer_cast<SpaceStorageLocation>(location)) {
        setup->spaceUID = inSpace->GetSpaceUID();
        setup->replicationModeOverride = inSpace->GetReplicationModeOverride();
        setup->flags = inSpace->flags;
    } else {
        setup->spaceUID = kLocalDiskSpaceUID;
    }
    return setup;
}

// The profile of one collection: its archives at the rows' places, and a new view cache.
std::shared_ptr<VMRProfileSetupInfo> CollectionSetup(const std::vector<std::shared_ptr<ArchiveStorageLocation>>& rows,
                                                     const DVFileSystem::DVPath& dataFolder,
                                                     const std::string& profileUID, const std::u16string& name)
{
    auto setup = std::make_shared<VMRProfileSetupInfo>();
    setup->dataFolder = dataFolder.path;
    setup->profileUID = profileUID;
    setup->profileName = name;
    setup->profileType = kOpenedArchiveProfile;
    setup->sourceType = kOwnArchiveSource;
    setup->newFolderMode = false;
    setup->flags = 0;

    auto backup = std::make_shared<StoreSetupInfo>();
    backup->storeName = u"Backup Storage";
    backup->storeType = kArchiveCollectionStore;
    backup->storeRole = kBackupRole;
    backup->storeUID = Utilities::GetUUID();
    backup->codePage = 0;
    backup->openNow = true;
    bool locked = false;
    for (const auto& row : rows) {
        backup->locations.push_back(ArchiveLocationSetup(row->GetStorageLocation()));
        locked = locked || row->IsLocked();
    }
    backup->storeFlags = locked ? 1 : 0;

    auto preview = std::make_shared<StoreSetupInfo>();
    preview->storeName = u"Preview Store";
    preview->storeType = kViewCacheStore;
    preview->storeRole = kPreviewRole;
    preview->storeUID = Utilities::GetUUID();
    preview->codePage = 0;
    preview->openNow = true;
    auto cache = std::make_shared<StorageLocationSetupInfo>();
    cache->path = dataFolder.Combine(preview->storeUID).Combine("orvane.previewcache");
    cache->locationUID = Utilities::GetUUID();
    cache->spaceUID = kLocalDiskSpaceUID;
    preview->locations.push_back(cache);

    setup->stores = {backup, preview};
    return setup;
}

bool AnyLocked(const std::vector<std::shared_ptr<ArchiveStorageLocation>>& rows)
{
    for (const auto& row : rows)
        if (row->IsLocked())
            return true;
    return false;
}

}  // namespace

std::shared_ptr<OpenArchiveWorkflow> OpenArchiveWorkflow::Make()
{
    auto workflow = std::make_shared<OpenArchiveWorkflow>();
    std::weak_ptr<OpenArchiveWorkflow> weak = workflow;
    // QML may keep the page a while after the workflow is gone.
    workflow->page_->SetContinueHandler([weak] {
        if (auto alive = weak.lock())
            alive->ArchiveSelectionComplete();
    });
    return workflow;
}

OpenArchiveWorkflow::OpenArchiveWorkflow()
{
    workflowModel_ = MakeViewModel<DVWorkflowViewModel>();
    workflowModel_->SetShowRibbon(true);
    workflowModel_->SetTitle("Open VMR Archive");
    page_ = MakeViewModel<OpenArchiveViewModel>();
    workflowModel_->PushView(kView, page_);
}

void OpenArchiveWorkflow::ArchiveSelectionComplete()
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Opening archives, please wait ...");
    workflowModel_->PushView("qrc:/ProgressView.qml", progress);
    // The worker holds the workflow, and with it the page and the view stack, until it ends.
    auto self = shared_from_this();
    DraveneCommon::RunDetached([self, progress, rows = page_->GetArchiveLocations()] {
        try {
            self->OpenCollections(rows, progress);
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: OpenArchiveWorkflow - %s\n", error.what());
            self->ShowSetupError();
        }
    });
}

void OpenArchiveWorkflow::OpenCollections(const Rows& rows, const std::shared_ptr<ProgressViewModel>& progress)
{
    // Mirrors of one backup share a collection and become one profile.
    std::map<ArchivedStorage::UUIDBytes, Rows> collections;
    for (const auto& row : rows)
        collections[row->GetCollectionUUID()].push_back(row);

    for (const auto& [collection, group] : collections) {
        if (progress->IsCancelled()) {
            workflowModel_->EndWorkflow(Status::Cancelled);
            return;
        }
        std::string agentUID;
        auto manager = LocalProfileManager(agentUID);
        if (!manager) {
            // The agent is not ready yet: nothing can be set up.
            ShowSetupError();
            return;
        }
        const std::string profileUID = Utilities::GetUUID();
        const std::u16string name =
            manager->MakeUniqueProfileName(DraveneCommon::ProfileTypeDisplayName(kOpenedArchiveProfile, kOwnArchiveSource, u""));
        const DVFileSystem::DVPath dataFolder = LocalPath(manager->GetDataDirectory())
                                                    .Combine(std::u16string_view(DraveneCommon::ProfileTypeName(
                                                        kOpenedArchiveProfile, kOwnArchiveSource, profileUID)));
        DVFileSystem::CreateFolderTree(dataFolder);
        auto setup = CollectionSetup(group, dataFolder, profileUID, name);
        setup->agentUID = agentUID;

        ProfilePtr profile;
        const int result = manager->SetupProfile(setup, progress, progress, nullptr, true, profile);
        if (result == 0 || result == kSetupAnnounced) {
            auto indexed = std::dynamic_pointer_cast<VMRProfileBase>(profile);
            // An encrypted collection cannot be read before the user unlocks it.
            if (indexed && !AnyLocked(group))
                DraveneCommon::RunDetached([indexed] { indexed->ReIndex(false); });
            continue;
        }
        // Profiles of the collections before stay; only the half-made one goes, before the user
        // is shown the outcome.
        manager->RemoveProfile(profileUID, true);
        if (result == kSetupCancelled)
            workflowModel_->EndWorkflow(Status::Cancelled);
        else
            ShowSetupError();
        return;
    }
    workflowModel_->EndWorkflow(Status::Completed);
}

void OpenArchiveWorkflow::ShowSetupError()
{
    auto message = MakeViewModel<SingleMessageViewModel>("An error occurred while setting up new profile.",
                                                         "qrc:/Common/Resources/error_64.png");
    std::weak_ptr<DVWorkflowViewModel> owner = workflowModel_;
    message->SetAction("Ok", [owner] {
        if (auto model = owner.lock())
            model->EndWorkflow(Status::Failed);
    });
    workflowModel_->ReplaceView("qrc:/SingleMessageView.qml", message);
}

}  // namespace VMRAppCommon
