// The add-backup workflow from a created source store on: its folders opened and chosen, the new
// profile's settings, and the set-up of the profile by the manager with its first backup queued.
#include <QObject>

#include "agents/IVMRAgentManager.h"
#include "agents/security/AppSecurityManager.h"
#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/threads/ThreadHelpers.h"
#include "core/types/SourceTypeNames.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/managers/SetupInfo.h"
#include "streams/AESKeys.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/MessageModels.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/AddBackupWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/OpenFailureLines.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/SourceSelectionWorkflow.h"
#include "ui/workflows/TempStoreProfile.h"

namespace VMRAppCommon {

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;

constexpr char kBackupSetupErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kBackupSetupMessageView[] = "qrc:/SingleMessageView.qml";
// OpenStore's answer to a cancel. OpenAndShowFolders then goes back without a message, whereas any
// other result but 0 puts up an error page.
constexpr int kBackupSetupOpenCancelled = 1;
constexpr int kBackupSetupSourceUnreachable = 4;
// Folders with any of these attributes start unticked.
constexpr uint16_t kBackupSetupUntickedAttributes = 0x349;
constexpr int kBackupSetupCancelled = 1;
// The profile is set up and was announced: as good as 0.
constexpr int kBackupSetupAnnounced = 5;
constexpr int kBackupSetupArchiveStore = 21;
constexpr int kBackupSetupPreviewStore = 17;
constexpr int kBackupSetupPOPSource = 20;

DVFileSystem::DVPath BackupLocalPath(const std::u16string& text)
{
    return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), text);
}

// Describes one location of a store to be set up, under a new location UID. The source and the
// preview pass 0 as mode and size; the storage locations pass on what the settings page holds.
std::shared_ptr<StorageLocationSetupInfo> BackupLocationSetup(DVFileSystem::DVPath path, std::string spaceUID,
                                                        int replicationMode, uint64_t size)
{
    auto setup = std::make_shared<StorageLocationSetupInfo>();
    setup->path = std::move(path);
    setup->locationUID = Utilities::GetUUID();
    setup->spaceUID = std::move(spaceUID);
    setup->replicationModeOverride = replicationMode;
    setup->maxSize = size;
    return setup;
}

// Fills in what the stores of a new profile have in common; the caller adds locations or a server
// configuration. SetUpProfile uses role 0 for the source, 1 for storage and 2 for the preview, and
// asks for the source alone not to be opened at once.
std::shared_ptr<StoreSetupInfo> BackupStoreSetup(const std::u16string& name, int type, int role, bool openNow)
{
    auto store = std::make_shared<StoreSetupInfo>();
    store->storeName = name;
    store->storeType = type;
    store->storeRole = role;
    store->storeUID = Utilities::GetUUID();
    store->codePage = 0;
    store->storeFlags = 0;
    store->openNow = openNow;
    return store;
}

// Tells sources reached through an account from those kept in a folder. SetUpProfile gives the
// first kind a server configuration and the second a location on the local disk.
bool IsBackupServerSource(int type)
{
    return DraveneCommon::IsIMAPSourceType(type) || type == kBackupSetupPOPSource || DraveneCommon::IsEWSSourceType(type);
}

}  // namespace

// The way in for every kind of source: takes a store that is created but not yet opened, shows a
// progress page and opens the store in a detached run, so that a slow source does not block the
// caller.
void AddBackupWorkflow::StoreSelectionCompleted(const StorePtr& store)
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Opening source, please wait ...");
    workflowViewModel->PushView("qrc:/ProgressView.qml", progress);
    // The worker holds the workflow to its end; the last hold goes on the GUI thread, where the
    // workflow's view models were made.
    DraveneCommon::RunDetached([self = shared_from_this(), store, progress]() mutable {
        try {
            self->OpenAndShowFolders(store, progress);
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: AddBackupWorkflow - %s\n", error.what());
            // OpenAndShowFolders closes the store itself on a cancel or a failed open, but an
            // exception leaves it before those paths, so the store is closed here.
            store->CloseStore(nullptr, nullptr);
            auto message = MakeViewModel<SingleMessageViewModel>(
                "Failed to load content from source. Please retry or choose a different backup source.", kBackupSetupErrorIcon);
            // The button holds the workflow's view model weakly, so a message page that is kept
            // longer does not keep the model alive.
            std::weak_ptr<DVWorkflowViewModel> owner = self->workflowViewModel;
            message->SetAction("Ok", [owner] {
                if (auto model = owner.lock())
                    model->handleBackClicked();
            });
            self->workflowViewModel->ReplaceView(kBackupSetupMessageView, message);
        }
        // This stands after the try block so that success and failure both reach it. The hold is
        // moved, not copied: with a copy the worker would still have one, and the workflow could
        // be destroyed on the worker's thread.
        DraveneCommon::PostToGuiThread([held = std::move(self)]() mutable { held.reset(); });
    });
}

// Opens the store and replaces the progress page with the folder chooser or an error message. It
// has to run off the GUI thread: the blocking call further down waits for the chooser's thread and
// would deadlock if made from that thread.
void AddBackupWorkflow::OpenAndShowFolders(const StorePtr& store, const std::shared_ptr<ProgressViewModel>& progress)
{
    // Collects what the store says while it fails to open. The reasons are added to the general
    // message; a source that could not be reached gets the connectivity text without them.
    auto said = std::make_shared<OpenFailureLines>();
    const int result = store->OpenStore({}, progress, progress, said, false, false, nullptr, nullptr);
    if (result == kBackupSetupOpenCancelled) {
        store->CloseStore(nullptr, nullptr);
        // A cancel only takes the progress page away, which leaves the user on the page the source
        // was picked from.
        workflowViewModel->PopView(progress);
        return;
    }
    if (result != 0) {
        store->CloseStore(nullptr, nullptr);
        auto message = MakeViewModel<SingleMessageViewModel>(
            result == kBackupSetupSourceUnreachable
                ? "Unable to load content from source. Please check internet connectivity and try again later."
                : said->WithReasons("Failed to load content from source. Please retry or choose a different backup source."),
            kBackupSetupErrorIcon);
        std::weak_ptr<DVWorkflowViewModel> owner = workflowViewModel;
        message->SetAction("Ok", [owner] {
            if (auto model = owner.lock())
                model->handleBackClicked();
        });
        workflowViewModel->ReplaceView(kBackupSetupMessageView, message);
        return;
    }
    const std::string title = DraveneStringUtilities::UTF16ToUTF8(SourceStoreDisplayPath(*store));
    auto chooser = MakeViewModel<StoreContentViewModel>(title, false);
    progress->SetDetailText(u"Loading folders, please wait ...");
    chooser->AddStore(store, title);
    progress->SetDetailText(u"Loading folder states, please wait ...");
    std::weak_ptr<AddBackupWorkflow> weak = weak_from_this();
    std::weak_ptr<DraveneMIMEEngineCommon::IAssetStore> weakStore = store;
    // The rows are the GUI thread's: the page is made whole there before it is shown.
    QMetaObject::invokeMethod(
        chooser.get(),
        [raw = chooser.get(), weak, weakStore] {
            raw->IterateFoldersRecursive([](StoreFolderInfo* row) {
                auto folder = row->GetFolder();
                // A row is ticked when its attributes share no bit with the mask. Attributes 0x002
                // give 0x002 & 0x349 = 0 and a ticked row; 0x008 gives 0x008 and an unticked one.
                // A row without a folder starts ticked.
                row->SetSelected(!folder || (folder->GetAttributes() & kBackupSetupUntickedAttributes) == 0);
            });
            // The option starts switched on. SetUpProfile reads its state later as the profile's
            // newFolderMode.
            raw->SetSelectionOption(
                "(Recommended) Automatically backup newly detected sub-folders under selected folders.", true);
            // The button holds the workflow and the store weakly and does nothing once either is
            // gone. The strong hold that keeps the store for the chooser's lifetime is in the
            // destroyed handler below.
            raw->SetAction("Continue", [weak, weakStore] {
                auto self = weak.lock();
                auto opened = weakStore.lock();
                if (self && opened)
                    self->FolderSelectionComplete(opened);
            });
        },
        Qt::BlockingQueuedConnection);
    // The store stays open as long as its chooser: a later source or the workflow's end closes it.
    QObject::connect(chooser.get(), &QObject::destroyed,
                     [store] { DraveneCommon::RunDetached([store] { store->CloseStore(nullptr, nullptr); }); });
    {
        // This runs on the worker, while GetFolderChooser may read the member from another thread.
        // The assignment also lets go of the chooser of an earlier source; if nothing else holds
        // that one, its destruction closes the earlier store.
        std::lock_guard<std::mutex> hold(lock_);
        folderSelectionModel_ = chooser;
    }
    workflowViewModel->ReplaceView("qrc:/StoreContentView.qml", chooser);
}

// Goes from the ticked folders to the settings page. The agent manager, the local agent or its
// profile manager may be missing, and each of these cases ends in the set-up error.
void AddBackupWorkflow::FolderSelectionComplete(const StorePtr& store)
{
    auto agents = GetAgentManager();
    auto agent = agents ? agents->GetLocalAgent() : nullptr;
    auto manager = agent ? agent->GetProfileManager() : nullptr;
    if (!manager) {
        ShowSetupError();
        return;
    }
    const ServerAccountRecord account = GetServerAccount();
    const std::u16string name = manager->MakeUniqueProfileName(DraveneCommon::ProfileTypeDisplayName(
        0, store->GetStoreType(), DraveneStringUtilities::UTF8ToUTF16(account.accountName)));
    // The settings page needs a profile to edit before a real one exists. This temporary one wraps
    // the opened store, and SettingsAccepted gets the source back from it through GetStores(0).
    auto temporary = std::make_shared<TempStoreProfile>(
        std::dynamic_pointer_cast<DraveneMIMEEngineCommon::AssetStoreBase>(store), 0, name);
    auto settings = MakeViewModel<ProfileSettingsViewModel>(true, agent, temporary);
    temporary->UpdateServerConfiguration(std::string(), account.configuration);
    std::weak_ptr<AddBackupWorkflow> weak = weak_from_this();
    // The handler is stored in the settings model itself. A shared pointer to that model in it
    // would be a cycle, and the model would never be freed.
    std::weak_ptr<ProfileSettingsViewModel> weakSettings = settings;
    settings->doneHandler = [weak, weakSettings] {
        auto self = weak.lock();
        auto model = weakSettings.lock();
        if (self && model)
            self->SettingsAccepted(model);
    };
    workflowViewModel->PushView(ProfileSettingsViewModel::kView, settings);
}

// Runs when the settings page is done. It takes the source store back out of the temporary
// profile, then puts up a progress page and leaves the set-up to a detached run.
void AddBackupWorkflow::SettingsAccepted(const std::shared_ptr<ProfileSettingsViewModel>& settings)
{
    auto profile = settings->GetProfile();
    auto stores = profile ? profile->GetStores(0) : std::vector<std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>>();
    // Without a source store there is nothing to set up, so this is settled before the progress
    // page is pushed.
    if (stores.empty() || !stores.front()) {
        ShowSetupError();
        return;
    }
    StorePtr source = stores.front();
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Setting up your profile.");
    workflowViewModel->PushView("qrc:/ProgressView.qml", progress);
    progress->BeginProgress();
    DraveneCommon::RunDetached([self = shared_from_this(), settings, source, progress]() mutable {
        try {
            self->SetUpProfile(settings, source, progress);
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: AddBackupWorkflow - %s\n", error.what());
            // SetUpProfile ends the progress on its own return paths; an exception skips them, so
            // it is ended here before the error page takes over.
            progress->EndProgress();
            self->ShowSetupError();
        }
        DraveneCommon::PostToGuiThread([held = std::move(self), model = std::move(settings)]() mutable {
            held.reset();
            model.reset();
        });
    });
}

// Builds the description of the profile and its stores, has the manager create it, and then either
// completes the profile or takes back what was made. It runs on the worker, since collecting the
// folder rows blocks on the GUI thread.
void AddBackupWorkflow::SetUpProfile(const std::shared_ptr<ProfileSettingsViewModel>& settings, const StorePtr& source,
                                     const std::shared_ptr<ProgressViewModel>& progress)
{
    auto agent = settings->GetAgent();
    auto manager = agent ? agent->GetProfileManager() : nullptr;
    if (!manager) {
        progress->EndProgress();
        ShowSetupError();
        return;
    }
    const ServerAccountRecord account = GetServerAccount();
    const int sourceType = source->GetStoreType();
    // This one UID goes into the data folder's name, into the setup and into the removal of a
    // failed profile, so all three mean the same profile.
    const std::string profileUID = Utilities::GetUUID();
    const DVFileSystem::DVPath dataFolder = BackupLocalPath(manager->GetDataDirectory())
                                                .Combine(std::u16string_view(DraveneCommon::ProfileTypeName(0, sourceType, profileUID)));
    // The folder is created before the manager is called, which is why the failure branch below
    // removes it even when the manager made nothing.
    DVFileSystem::CreateFolderTree(dataFolder);

    auto setup = std::make_shared<VMRProfileSetupInfo>();
    setup->agentUID = agent->GetUID();
    setup->dataFolder = dataFolder.path;
    setup->profileUID = profileUID;
    setup->profileName = DraveneStringUtilities::UTF8ToUTF16(settings->GetEditedName());
    setup->profileType = 0;
    setup->sourceType = sourceType;
    setup->sourceInfo = account.serverDisplayName;
    std::shared_ptr<StoreContentViewModel> chooser = GetFolderChooser();
    // Without a chooser the mode is off, and the folder choices further down are left out as well.
    setup->newFolderMode = chooser && chooser->GetSelectionOptionState();
    setup->flags = 0;
    if (auto schedule = settings->GetScheduleSpec())
        setup->schedules.push_back(*schedule);

    auto sourceSetup = BackupStoreSetup(u"Backup Source", sourceType, 0, false);
    // A server source is described by its account's configuration and has no location; any other
    // source is described by its path on the local disk.
    if (IsBackupServerSource(sourceType))
        sourceSetup->serverConfiguration = account.configuration;
    else
        sourceSetup->locations.push_back(BackupLocationSetup(BackupLocalPath(source->GetStorePath()), kLocalDiskSpaceUID, 0, 0));
    setup->stores.push_back(sourceSetup);

    std::string publicKeyPEM;
    if (settings->GetSecurityMode() == 1) {
        if (auto security = std::dynamic_pointer_cast<AppSecurityManager>(GetAppSecurityManager()))
            security->GetPublicKey(publicKeyPEM);
    }
    const int replicationMode = settings->GetReplicationMode();
    // Every group of locations on the settings page becomes a storage store of its own, holding
    // all the locations of that group that are not null.
    for (const auto& [ignored, locations] : settings->GetStoreLocations()) {
        auto storage = BackupStoreSetup(u"Backup Storage", kBackupSetupArchiveStore, 1, true);
        for (const auto& location : locations) {
            if (!location)
                continue;
            std::string spaceUID = kLocalDiskSpaceUID;
            int ownMode = 0;
            // A location inside a storage space brings the space's UID and its own replication
            // mode. Any other location counts as local disk with mode 0.
            if (auto inSpace = std::dynamic_pointer_cast<SpaceStorageLocation>(location)) {
                spaceUID = inSpace->GetSpaceUID();
                ownMode = inSpace->GetReplicationModeOverride();
            }
            // A profile-wide mode of -1 leaves the choice to the location. With -1 and a
            // location's own mode of 2 the result is 2; with a profile-wide mode of 1 the same
            // location gets 1.
            storage->locations.push_back(BackupLocationSetup(location->GetPath(), spaceUID,
                                                       replicationMode == -1 ? ownMode : replicationMode,
                                                       location->maxSize));
        }
        // In security mode 1 each storage store gets its own copy of the public key, a newly
        // generated random key and flag bit 1. Two storage stores of one profile thus have
        // different random keys.
        if (settings->GetSecurityMode() == 1) {
            storage->publicKey = std::make_shared<std::string>(publicKeyPEM);
            storage->securityData = DraveneMIMEEngineCommon::GenerateRandomKey();
            storage->storeFlags |= 1;
        }
        setup->stores.push_back(storage);
    }

    auto preview = BackupStoreSetup(u"Preview Store", kBackupSetupPreviewStore, 2, true);
    // The preview lies inside the data folder, in a subfolder named after its store UID, so
    // removing the data folder after a failure takes the preview with it.
    preview->locations.push_back(BackupLocationSetup(dataFolder.Combine(preview->storeUID).Combine("orvane.previewcache"),
                                               kLocalDiskSpaceUID, 0, 0));
    setup->stores.push_back(preview);

    if (chooser) {
        // The rows are the GUI thread's; the chooser's page is covered by the progress page.
        QMetaObject::invokeMethod(
            chooser.get(),
            [raw = chooser.get(), setup] {
                // Ticked and unticked folders are both recorded, as 1 and 0, so the setup also
                // knows which folders were declined. Rows without a folder have no id to record
                // and are skipped.
                raw->IterateFoldersRecursive([&setup](StoreFolderInfo* row) {
                    if (auto folder = row->GetFolder())
                        setup->folderQueryStatuses.emplace_back(folder->GetFolderId(), row->IsSelected() ? 1 : 0);
                });
            },
            Qt::BlockingQueuedConnection);
    }

    ProfilePtr made;
    int result = manager->SetupProfile(setup, nullptr, nullptr, nullptr, false, made);
    // 5: made, and already announced by the manager.
    const bool announced = result == kBackupSetupAnnounced;
    // From here on 0 alone stands for success; whether the manager has already announced the
    // profile is kept apart in the flag.
    if (announced)
        result = 0;
    auto profile = std::dynamic_pointer_cast<VMRProfileBase>(made);
    // A reported success without a usable profile becomes an ordinary failure, so the success
    // branch below can use the profile without testing it.
    if (result == 0 && !profile)
        result = 2;
    // The cancel button reaches only the marking: the manager's set-up runs to its end.
    if (result == 0 && settings->IsFromNowOnwards()) {
        // A cancel pressed during the manager's set-up is noticed here, before the marking starts.
        // If the marking stops with some other error while the progress is cancelled, the result
        // is changed to cancelled as well, so the user does not get an error page for it.
        result = progress->IsCancelled() ? kBackupSetupCancelled : profile->MarkSourceAsSynced(nullptr, progress, 0);
        if (result != 0 && progress->IsCancelled())
            result = kBackupSetupCancelled;
    }

    if (result == 0) {
        // A profile the manager has announced already, result 5, must not be announced a second
        // time.
        if (!announced)
            profile->AnnounceNewProfile();
        profile->SetSourceCleanupCriteria(settings->GetSourceCleanupFilter());
        if (auto usb = GetAutoSnapshotUSBManager()) {
            // The rows are copied, so the agent and profile ids, known only now, are written into
            // the copy and not into the settings.
            for (auto row : settings->GetUSBConfigurations()) {
                row.AgentUID = agent->GetUID();
                row.ProfileUID = profile->GetProfileUID();
                usb->AddProfileConfiguration(row);
            }
        }
        // This has to be set before EndWorkflow below. The end of the workflow calls
        // ForgetUnusedSecret, which would otherwise drop the secret the new profile's account
        // needs.
        profileMade_ = true;
    } else {
        // Nothing of a profile that was not made stays behind: its row, its data, its folder.
        if (made)
            manager->RemoveProfile(profileUID, true);
        DVFileSystem::RemoveAll(dataFolder);
    }
    progress->EndProgress();
    if (result == 0) {
        // The schedule starts and the first backup is queued only once the profile is complete,
        // with its cleanup criteria and USB rows in place.
        profile->StartSchedule();
        QueueProfileSync(profile, false);
        workflowViewModel->EndWorkflow(Status::Completed);
    } else if (result == kBackupSetupCancelled) {
        // A cancel ends the workflow without a message. As no profile was made, ending it also
        // forgets the account's secret.
        workflowViewModel->EndWorkflow(Status::Cancelled);
    } else {
        ShowSetupError();
    }
}

// Replaces the top page with the set-up error. Its button ends the workflow as cancelled, unlike
// the messages for a source that fails to open, whose button goes back a page.
void AddBackupWorkflow::ShowSetupError()
{
    auto message = MakeViewModel<SingleMessageViewModel>(
        "An error occurred while setting up new profile. Please check for network issues or backup-locations "
        "accessible.",
        kBackupSetupErrorIcon);
    std::weak_ptr<DVWorkflowViewModel> owner = workflowViewModel;
    message->SetAction("Ok", [owner] {
        if (auto model = owner.lock())
            model->EndWorkflow(Status::Cancelled);
    });
    workflowViewModel->ReplaceView(kBackupSetupMessageView, message);
}

}  // namespace VMRAppCommon
