#include "ui/workflows/ImportDataWorkflow.h"

#include <QObject>

#include "agents/IVMRAgentManager.h"
#include "agents/security/AppSecurityManager.h"
#include "assets/AssetStore.h"
#include "assets/AssetStoreBase.h"
#include "assets/SyncProgressData.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/threads/ThreadHelpers.h"
#include "core/types/SourceTypeNames.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "stores/archive/ArchiveStore.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/MessageModels.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/ImportProfileSetup.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/SourceSelectionWorkflow.h"
#include "ui/workflows/TempStoreProfile.h"
#include "ui/workflows/UnreachableSpaces.h"

namespace VMRAppCommon {

namespace {

using Status = ImportDataWorkflow::Status;

constexpr char kImportErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kImportMessageView[] = "qrc:/SingleMessageView.qml";
constexpr char kImportProgressView[] = "qrc:/ProgressView.qml";
constexpr char kImportListView[] = "qrc:/ListSelectionView.qml";
constexpr int kImportImportProfile = 1;
constexpr int kImportMountedArchive = 2;
constexpr int kImportProfileRunning = 7;
constexpr int kImportArchiveCollectionStore = 21;
constexpr int kImportSetupCancelled = 1;
// The profile is set up and was announced: as good as 0.
constexpr int kImportSetupAnnounced = 5;
constexpr int kImportRunFinished = DraveneMIMEEngineCommon::SyncProgressEnd;

std::shared_ptr<IVMRAgent> ImportLocalAgent()
{
    auto agents = GetAgentManager();
    return agents ? agents->GetLocalAgent() : nullptr;
}

std::shared_ptr<IVMRProfileManager> ImportLocalProfileManager()
{
    auto agent = ImportLocalAgent();
    return agent ? agent->GetProfileManager() : nullptr;
}

// Workers and relays let go of the workflow on the GUI thread, where its pages live.
void ImportLetGoOnGui(std::shared_ptr<ImportDataWorkflow> workflow)
{
    DraveneCommon::PostToGuiThread([workflow = std::move(workflow)]() mutable { workflow.reset(); });
}

std::u16string ImportBaseName(const ImportDataWorkflow::StorePtr& store)
{
    return DraveneCommon::ProfileTypeDisplayName(kImportImportProfile, store->GetStoreType(), u"");
}

}  // namespace

std::u16string ImportingMessage(IVMRProfile& profile, DraveneMIMEEngineCommon::IAssetStore& store)
{
    return profile.GetProfileName() + u" : " + u"Importing Data." + u" [From following source: " +
           SourceStoreDisplayPath(store) + u"]";
}

bool IsImportTarget(IVMRProfile& profile)
{
    const int type = profile.GetProfileType();
    if (type == kImportMountedArchive)
        return false;
    return !(type == kImportImportProfile && profile.GetStatus() == kImportProfileRunning);
}

std::vector<SelectionItemInfo> ImportTargetItems(const std::vector<std::shared_ptr<IVMRProfile>>& targets)
{
    std::vector<SelectionItemInfo> items;
    for (const auto& profile : targets) {
        if (!profile)
            continue;
        items.push_back({profile->GetProfileUID(), GetSourceTypeIconPath(profile->GetSourceType()),
                         DraveneStringUtilities::WideToUTF8(profile->GetProfileName()), "", false});
    }
    return items;
}

std::shared_ptr<ImportDataWorkflow> ImportDataWorkflow::Make()
{
    auto workflow = std::make_shared<ImportDataWorkflow>();
    std::weak_ptr<ImportDataWorkflow> weak = workflow;
    workflow->sourceSelection->completionHandler = [weak](const StorePtr& store) {
        if (auto self = weak.lock())
            self->SourceStoreReady(store);
    };
    workflow->sourceSelection->GetWorkflowViewModel()->OnWorkflowEnded([weak](Status status) {
        if (status != Status::Cancelled)
            return;
        if (auto self = weak.lock())
            self->EndOnce(Status::Cancelled);
    });
    return workflow;
}

ImportDataWorkflow::ImportDataWorkflow()
{
    workflowViewModel = MakeViewModel<DVWorkflowViewModel>();
    workflowViewModel->SetShowRibbon(true);
    workflowViewModel->SetTitle("Import Data");
    sourceSelection = SourceSelectionWorkflow::Make();
    workflowViewModel->PushWorkflow(sourceSelection->GetWorkflowViewModel(), false, false);
}

ImportDataWorkflow::~ImportDataWorkflow()
{
    // The relay names this workflow's pages; once removed it is never called again.
    if (progressHandler)
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(progressHandler);
}

void ImportDataWorkflow::EndOnce(Status status)
{
    if (ended_.exchange(true))
        return;
    workflowViewModel->EndWorkflow(status);
}

void ImportDataWorkflow::ShowError(const std::string& text, bool replace, bool hideRibbon)
{
    auto message = MakeViewModel<SingleMessageViewModel>(text, kImportErrorIcon);
    std::weak_ptr<ImportDataWorkflow> weak = weak_from_this();
    message->SetAction("Ok", [weak] {
        if (auto self = weak.lock())
            self->EndOnce(Status::Failed);
    });
    if (hideRibbon)
        workflowViewModel->SetShowRibbon(false);
    if (replace)
        workflowViewModel->ReplaceView(kImportMessageView, message);
    else
        workflowViewModel->PushView(kImportMessageView, message);
}

void ImportDataWorkflow::SourceStoreReady(const StorePtr& store)
{
    const std::vector<uint8_t> storeKey = sourceSelection->storeKey;
    const std::string publicKey = sourceSelection->storePublicKeyPem;
    const DateFilter dateFilter = sourceSelection->GetDateFilter();
    std::vector<std::shared_ptr<IVMRProfile>> targets;
    if (auto manager = ImportLocalProfileManager())
        targets = manager->GetProfiles([](const ProfilePtr& profile) { return profile && IsImportTarget(*profile); });
    if (targets.empty()) {
        DoImportInNewProfile(store, u"", storeKey, publicKey, dateFilter);
        return;
    }
    auto branches = MakeViewModel<SelectionViewModel>(0, "", "");
    branches->SetItems({{"profile.new", "qrc:/Common/Resources/backup_saved_64.png", "Create new profile",
                         "Choose this to create a new profile with the selected data.", false},
                        {"profile.existing", "qrc:/Common/Resources/upload_64.png", "Import into existing profile",
                         "Choose this to import the selected data into an already existing profile.", false}});
    std::weak_ptr<ImportDataWorkflow> weak = weak_from_this();
    const std::vector<SelectionItemInfo> profileItems = ImportTargetItems(targets);
    branches->SetSelectionHandler([weak, store, storeKey, publicKey, dateFilter, profileItems](const std::string& id) {
        auto self = weak.lock();
        if (!self)
            return;
        if (id == "profile.new") {
            self->DoImportInNewProfile(store, u"", storeKey, publicKey, dateFilter);
            return;
        }
        auto list = MakeViewModel<SelectionViewModel>(0, "", "");
        list->SetItems(profileItems);
        list->SetShowDescriptions(false);
        std::weak_ptr<ImportDataWorkflow> again = self;
        list->SetSelectionHandler([again, store](const std::string& uid) {
            if (auto alive = again.lock())
                alive->ExistingProfileChosen(store, uid);
        });
        self->workflowViewModel->PushView(kImportListView, list);
    });
    workflowViewModel->PushView(kImportListView, branches);
}

void ImportDataWorkflow::DoImportInNewProfile(const StorePtr& store, const std::u16string& sourceInfo,
                                              const std::vector<uint8_t>& storeKey, const std::string& publicKeyPem,
                                              const DateFilter& dateFilter)
{
    auto manager = ImportLocalProfileManager();
    const std::u16string base = ImportBaseName(store);
    const std::u16string name = manager ? manager->MakeUniqueProfileName(base) : base;
    auto temporary = std::make_shared<TempStoreProfile>(std::dynamic_pointer_cast<DraveneMIMEEngineCommon::AssetStoreBase>(store),
                                                        kImportImportProfile, name);
    auto settings = MakeViewModel<ProfileSettingsViewModel>(true, ImportLocalAgent(), temporary);
    std::weak_ptr<ImportDataWorkflow> weak = weak_from_this();
    std::weak_ptr<ProfileSettingsViewModel> weakSettings = settings;
    // A second "Save" before the progress page covers the settings sets up nothing more.
    auto started = std::make_shared<std::atomic<bool>>(false);
    settings->doneHandler = [weak, weakSettings, sourceInfo, storeKey, publicKeyPem, dateFilter, started] {
        auto self = weak.lock();
        auto page = weakSettings.lock();
        if (!self || !page || started->exchange(true))
            return;
        auto stores = page->GetProfile() ? page->GetProfile()->GetStores(0) : std::vector<std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>> {};
        if (stores.empty() || !stores.front())
            return;
        StorePtr source = stores.front();
        auto progress = MakeViewModel<ProgressViewModel>(true);
        progress->SetDetailText(u"Setting up your profile.");
        self->workflowViewModel->PushView(kImportProgressView, progress);
        self->workflowViewModel->SetShowRibbon(false);
        progress->BeginProgress();

        ImportSetupChoices choices;
        choices.source = source;
        choices.sourceInfo = sourceInfo;
        choices.storeKey = storeKey;
        choices.publicKeyPem = publicKeyPem;
        choices.profileFlags = self->sourceSelection->sourceProfileFlags;
        self->sourceSelection->ForEachSourceFolder([&choices](StoreFolderInfo* row) {
            if (row && row->GetFolder())
                choices.folderStates.emplace_back(row->GetUID().toStdString(), row->IsSelected() ? 1 : 0);
        });
        choices.profileName = DraveneStringUtilities::UTF8ToWide(page->GetEditedName());
        choices.schedule = page->GetScheduleSpec();
        for (auto& [uid, locations] : page->GetStoreLocations())
            choices.storage.push_back(std::move(locations));
        choices.replicationMode = page->GetReplicationMode();
        choices.securityMode = page->GetSecurityMode();
        if (choices.securityMode == 1) {
            if (auto security = std::dynamic_pointer_cast<AppSecurityManager>(GetAppSecurityManager()))
                security->GetPublicKey(choices.appPublicKeyPem);
        }
        auto agent = page->GetAgent();
        DraveneCommon::RunDetached([self, choices = std::move(choices), dateFilter, progress, agent]() mutable {
            try {
                self->SetUpNewProfile(choices, dateFilter, progress, agent);
            } catch (const std::exception& error) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: ImportDataWorkflow - %s\n", error.what());
                progress->EndProgress();
                self->ShowError(SetupFailureText("An error occurred while setting up new profile.", choices.storage), true);
            }
            ImportLetGoOnGui(std::move(self));
        });
    };
    workflowViewModel->PushView(ProfileSettingsViewModel::kView, settings);
}

void ImportDataWorkflow::SetUpNewProfile(ImportSetupChoices& choices, const DateFilter& dateFilter,
                                         const std::shared_ptr<ProgressViewModel>& progress,
                                         const std::shared_ptr<IVMRAgent>& agent)
{
    auto manager = agent ? agent->GetProfileManager() : nullptr;
    if (!manager) {
        progress->EndProgress();
        ShowError("An error occurred while setting up new profile.", true);
        return;
    }
    const StorePtr store = choices.source;
    const std::string profileUID = Utilities::GetUUID();
    const DVFileSystem::DVPath dataFolder =
        DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), manager->GetDataDirectory())
            .Combine(std::u16string_view(DraveneCommon::ProfileTypeName(kImportImportProfile, store->GetStoreType(), profileUID)));
    DVFileSystem::CreateFolderTree(dataFolder);
    auto setup = BuildImportProfileSetup(choices, dataFolder.path, profileUID);
    setup->agentUID = agent->GetUID();
    if (store->GetStoreType() == kImportArchiveCollectionStore) {
        // The set-up opens the collection again from its files.
        if (auto archives = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ArchiveStore>(store))
            archives->ClearArchiveCache();
    }

    ProfilePtr profile;
    const int result = manager->SetupProfile(setup, nullptr, progress, nullptr, true, profile);
    if (result != 0 && result != kImportSetupAnnounced) {
        progress->EndProgress();
        if (result == kImportSetupCancelled)
            EndOnce(Status::Cancelled);
        else
            ShowError(SetupFailureText("An error occurred while setting up new profile.", choices.storage), true);
        return;
    }
    auto engine = std::dynamic_pointer_cast<VMRProfileBase>(profile);
    if (!engine) {
        progress->EndProgress();
        ShowError("An error occurred while setting up new profile.", true);
        return;
    }
    if (!dateFilter.empty() && engine->SetSourceFilter(dateFilter) != 0)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ImportDataWorkflow - the date filter was not stored\n");
    progress->SetPercentTotal();
    progress->SetDetailText(ImportingMessage(*engine, *store));
    WatchProgress(engine, progress, true);
    // "Cancel" is live from the set-up on: its handler is in place before the run is queued, and
    // a cancel that came meanwhile withdraws the run it would have missed.
    WatchCancel(engine, progress);
    engine->StartSchedule();
    QueueProfileSync(engine, false);
    if (progress->IsCancelled()) {
        engine->CancelSync(false);
        EndOnce(Status::Cancelled);
        return;
    }
    std::weak_ptr<ImportDataWorkflow> weak = weak_from_this();
    progress->SetAuxAction("Continue Working", [weak] {
        if (auto self = weak.lock())
            self->EndOnce(Status::Completed);
    });
}

void ImportDataWorkflow::WatchProgress(const ProfilePtr& profile, const std::shared_ptr<ProgressViewModel>& progress,
                                       bool endsWorkflow)
{
    std::weak_ptr<ImportDataWorkflow> weak = weak_from_this();
    std::weak_ptr<ProgressViewModel> weakProgress = progress;
    const std::string uid = profile->GetProfileUID();
    auto handler = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
        [weak, weakProgress, uid, endsWorkflow](std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification) {
            auto sender = notification ? notification->GetSender() : nullptr;
            if (!sender || sender->GetSenderType() != IVMRProfile::SenderTypeId())
                return;
            auto profile = std::dynamic_pointer_cast<IVMRProfile>(sender);
            if (!profile || profile->GetProfileUID() != uid)
                return;
            auto record = profile->GetSyncProgress();
            if (record && record->phase != kImportRunFinished) {
                if (auto shown = weakProgress.lock())
                    shown->SetProgress(record->overallPercent);
                return;
            }
            if (!endsWorkflow)
                return;
            if (auto self = weak.lock()) {
                self->EndOnce(Status::Completed);
                ImportLetGoOnGui(std::move(self));
            }
        });
    auto* centre = DraveneMIMEEngineCommon::DVNotificationCenter::Instance();
    if (progressHandler)
        centre->RemoveHandler(progressHandler);
    progressHandler = handler;
    centre->AddHandler({DraveneMIMEEngineCommon::SyncProgressUpdateNotification::TypeId()}, handler);
}

void ImportDataWorkflow::WatchCancel(const ProfilePtr& profile, const std::shared_ptr<ProgressViewModel>& progress)
{
    std::weak_ptr<ImportDataWorkflow> weak = weak_from_this();
    std::weak_ptr<ProgressViewModel> weakProgress = progress;
    std::weak_ptr<IVMRProfile> weakProfile = profile;
    progress->OnCancelChanged([weak, weakProgress, weakProfile] {
        auto shown = weakProgress.lock();
        if (!shown || !shown->IsCancelled())
            return;
        if (auto running = weakProfile.lock())
            running->CancelSync(false);
        if (auto self = weak.lock())
            self->EndOnce(Status::Cancelled);
    });
}

}  // namespace VMRAppCommon
