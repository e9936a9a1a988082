// Saving an existing profile's edited settings on a worker thread: stores and their locations,
// then the name, the schedule, the USB registrations and the source clean-up.
//
// The worker takes a copy of everything it writes when the save starts and holds the window's
// model only weakly: closing the window during a save frees the model, and the save still runs to
// its end, skipping only its updates of the window.
#include <map>
#include <set>
#include <stdexcept>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "assets/StorageLocation.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/legacy/VMRLegacyProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/managers/ProfileMirrorSetup.h"
#include "profiles/team/VMRTeamProfile.h"
#include "streams/security/RSAEncryption.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ProfileSaveSteps.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::ScheduleSpec;
using DraveneStringUtilities::UTF8ToUTF16;
using LocationList = std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>>;

constexpr int kSaveBackupRole = 1;
constexpr const char* kNameUsedMessage = "Profile name already used by some other profile. Please provide a new name.";
constexpr const char* kNewMirrorFailedMessage =
    "Failed to add new mirror locations. This may happen if backup locations are not accessible, network "
    "connectivity issue or there no sufficient space left on local drive.\nPlease check profile log for more "
    "details.";
constexpr const char* kMirrorSyncFailedMessage =
    "Failed to put mirrors in sync. This may happen if backup locations are not accessible, network connectivity "
    "issue or there no sufficient space left on local drive.\nPlease check profile log for more details.";
constexpr const char* kUpdateFailedMessage =
    "Failed to update mirror backups. This may happen if backup locations are not accessible, network connectivity "
    "issue or there no sufficient space left on local drive.\nPlease check profile log for more details.";

// What the save writes, read on the GUI thread when it starts.
struct SaveInput {
    std::shared_ptr<IVMRAgent> agent;
    std::shared_ptr<IVMRProfile> profile;
    std::string editedName;
    std::vector<BackupStoreEntry> stores;
    std::shared_ptr<ScheduleSpec> schedule;
    std::vector<USBConfigInfo> usbRows;
    CleanupFilter cleanup;
    ProfileSettingsViewModel::RelocateFunction relocate;
};

struct SaveContext {
    std::weak_ptr<ProfileSettingsViewModel> model;
    std::shared_ptr<ProgressViewModel> progress;
    std::function<void(bool)> done;
    SaveInput input;
    std::string message = kSaveFailedMessage;
};

void Detail(SaveContext& context, const char16_t* text)
{
    context.progress->SetDetailText(text);
}

// A location list as the profile stores it: the spaces looked up again, spanning order as
// priority, status 1; the locations' own UIDs kept unless fresh ones are asked for.
LocationList RebuildLocations(const std::vector<StorageLocationPtr>& locations, bool freshUIDs)
{
    LocationList rebuilt;
    auto spaces = GetSpaceManager();
    int order = 0;
    for (const auto& location : locations) {
        auto spaceLocation = std::dynamic_pointer_cast<SpaceStorageLocation>(location);
        if (!spaceLocation)
            continue;
        const std::string uid =
            freshUIDs || spaceLocation->locationId.empty() ? Utilities::GetUUID() : spaceLocation->locationId;
        auto space = spaces ? spaces->GetSpace(spaceLocation->GetSpaceUID()) : nullptr;
        if (space)
            rebuilt.push_back(std::make_shared<SpaceStorageLocation>(
                space, spaceLocation->GetRelativePath(), spaceLocation->maxSize, order, 1, uid,
                spaceLocation->GetReplicationModeOverride(), spaceLocation->flags));
        else
            rebuilt.push_back(std::make_shared<SpaceStorageLocation>(
                spaceLocation->GetSpaceUID(), spaceLocation->GetPath(), spaceLocation->GetRelativePath(),
                spaceLocation->maxSize, order, 1, uid, spaceLocation->GetReplicationModeOverride(),
                spaceLocation->flags));
        ++order;
    }
    return rebuilt;
}

std::vector<StorageLocationPtr> AsStorageLocations(const LocationList& locations)
{
    std::vector<StorageLocationPtr> converted;
    for (const auto& location : locations)
        if (auto storage = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::StorageLocation>(location))
            converted.push_back(std::move(storage));
    return converted;
}

bool SameLocations(const std::vector<StorageLocationPtr>& edited, const std::vector<StorageLocationPtr>& current)
{
    if (edited.size() != current.size())
        return false;
    for (size_t i = 0; i < edited.size(); ++i)
        if (!edited[i] || !current[i] || !edited[i]->IsEqual(*current[i]))
            return false;
    return true;
}

int UpdateLocations(VMRProfileBase& profile, const std::string& storeUID, const LocationList& locations,
                    const std::shared_ptr<ProgressViewModel>& progress)
{
    if (auto* team = dynamic_cast<VMRTeamProfile*>(&profile))
        return team->UpdateStoreLocations(storeUID, AsStorageLocations(locations), progress, progress);
    if (auto* legacy = dynamic_cast<VMRLegacyProfile*>(&profile))
        return legacy->UpdateStoreLocations(storeUID, AsStorageLocations(locations), progress, progress);
    // Only the team and legacy profiles keep store locations that can be changed.
    return 2;
}

// The store step: 0 done, 3 done with some archives only partly mounted (the later steps still
// run), otherwise the code that stops the save.
int SaveStores(SaveContext& context, const std::shared_ptr<VMRProfileBase>& profile)
{
    const auto& entries = context.input.stores;
    std::vector<const BackupStoreEntry*> newMirrors;
    std::vector<std::string> removed;
    std::vector<const BackupStoreEntry*> changed;
    std::vector<const BackupStoreEntry*> relocated;
    std::shared_ptr<std::vector<uint8_t>> securityData;
    std::string publicKeyPEM;

    std::set<std::string> editedUIDs;
    for (const auto& entry : entries)
        if (!entry.storeUID.empty())
            editedUIDs.insert(entry.storeUID);
    for (const auto& store : profile->GetStores(kSaveBackupRole)) {
        const std::string uid = profile->GetStoreUID(store);
        if (!securityData && publicKeyPEM.empty()) {
            std::shared_ptr<std::vector<uint8_t>> key;
            std::string pem;
            if (profile->GetStoreEncryption(uid, key, pem) == 0 && (key || !pem.empty())) {
                securityData = key;
                publicKeyPEM = pem;
            }
        }
        if (!editedUIDs.count(uid))
            removed.push_back(uid);
    }
    for (const auto& entry : entries) {
        if (entry.storeUID.empty())
            newMirrors.push_back(&entry);
        else if (entry.state == 2)
            relocated.push_back(&entry);
        else if (entry.state == 1 && !SameLocations(entry.locations, profile->GetStoreLocations(entry.storeUID)))
            changed.push_back(&entry);
    }
    if (newMirrors.empty() && removed.empty() && changed.empty() && relocated.empty())
        return 0;

    OperationsLockGuard<VMRProfileBase> operations(*profile);
    int result = 0;
    if (!relocated.empty()) {
        RelocationTally tally;
        {
            ProfileLockGuard<VMRProfileBase> locked(*profile);
            Detail(context, u"Relocating stores. Please wait ...");
            for (const auto* entry : relocated) {
                const LocationList locations = RebuildLocations(entry->locations, false);
                const int one = context.input.relocate
                                    ? context.input.relocate(*profile, entry->storeUID, locations, context.progress,
                                                             context.progress)
                                    : profile->RelocateStore(entry->storeUID, locations, context.progress,
                                                             context.progress);
                if (!tally.Add(one))
                    break;
            }
        }
        profile->SchedulePurge(false);
        result = tally.Result();
        if (!tally.Message().empty())
            context.message = tally.Message();
        if (result != 0 && result != 3)
            return result;
    }

    if (!newMirrors.empty()) {
        Detail(context, u"Copying data to new mirror locations. Please wait ...");
        NewMirrorMap mirrors;
        for (const auto* entry : newMirrors)
            mirrors.emplace(Utilities::GetUUID(), AsStorageLocations(RebuildLocations(entry->locations, true)));
        const auto publicKey = publicKeyPEM.empty() ? DraveneMIMEEngineCommon::DVRSAKey()
                                                    : DraveneMIMEEngineCommon::RSAEncryption::ReadPEMPublicKey(
                                                          publicKeyPEM);
        const int mirrorResult = SetupNewMirrors(profile, mirrors, context.progress, context.progress, true,
                                                 securityData, publicKey);
        if (mirrorResult != 0) {
            context.message = kNewMirrorFailedMessage;
            if (auto model = context.model.lock())
                model->DropNewMirrors();
            return mirrorResult;
        }
    }
    if (!removed.empty()) {
        Detail(context, u"Ensuring data integrity in all mirror-locations. Please wait ...");
        const int check = profile->EnsureBackingStoreStatusMatched(
            context.progress, context.progress, std::set<std::string>(removed.begin(), removed.end()), false, true);
        if (check == 0)
            return 1;
        if (check != 1) {
            context.message = kMirrorSyncFailedMessage;
            return 2;
        }
    }
    if (!changed.empty() || !removed.empty()) {
        int updateResult = 0;
        {
            ProfileLockGuard<VMRProfileBase> locked(*profile);
            Detail(context, u"Updating mirror locations. Please wait ...");
            for (const auto* entry : changed) {
                updateResult = UpdateLocations(*profile, entry->storeUID, RebuildLocations(entry->locations, false),
                                               context.progress);
                if (updateResult != 0) {
                    context.message = kUpdateFailedMessage;
                    break;
                }
            }
            Detail(context, u"Removing unwanted mirror locations. Please wait ...");
            for (const auto& uid : removed)
                RemoveProfileStore(profile, uid);
        }
        profile->SchedulePurge(false);
        if (updateResult != 0)
            return updateResult;
    }
    return result;
}

bool ScheduleDiffers(const ScheduleSpec& edited, const ScheduleSpec* current)
{
    if (!current)
        return true;
    if (edited.flags != current->flags || edited.kind != current->kind)
        return true;
    return edited.kind > 1 && (edited.seconds != current->seconds || edited.weekdays != current->weekdays);
}

void SaveUSBRows(const SaveInput& input)
{
    auto usb = GetAutoSnapshotUSBManager();
    if (!usb)
        return;
    const auto current = usb->GetProfileConfigurations(input.agent->GetUID(), input.profile->GetProfileUID());
    std::vector<USBConfigInfo> removed;
    for (const auto& row : current) {
        bool kept = false;
        for (const auto& edited : input.usbRows)
            kept = kept || edited.ConfigurationUID == row.ConfigurationUID;
        if (!kept)
            removed.push_back(row);
    }
    for (const auto& row : input.usbRows)
        usb->AddProfileConfiguration(row);
    for (const auto& row : removed)
        usb->RemoveProfileConfiguration(row);
}

int Save(SaveContext& context)
{
    const auto& input = context.input;
    auto manager = input.agent->GetProfileManager();
    auto profile = std::dynamic_pointer_cast<VMRProfileBase>(input.profile);
    if (!manager || !profile)
        return 2;
    const std::u16string newName = UTF8ToUTF16(input.editedName);
    if (newName != profile->GetProfileName()) {
        auto other = manager->GetProfileByName(newName);
        if (other && other->GetProfileUID() != profile->GetProfileUID()) {
            context.message = kNameUsedMessage;
            return 2;
        }
    }
    int storeResult = 0;
    if (!input.stores.empty())
        storeResult = SaveStores(context, profile);
    if (storeResult != 0 && storeResult != 3)
        return storeResult;

    const int renameResult = manager->RenameProfile(profile->GetProfileUID(), newName);
    // A partial mount's warning is not the rename's failure.
    if (renameResult != 0 && storeResult == 3)
        context.message = kSaveFailedMessage;
    if (input.schedule) {
        const auto current = profile->GetSchedule();
        if (ScheduleDiffers(*input.schedule, current.get())) {
            ScheduleSpec fresh = *input.schedule;
            fresh.id.clear();
            profile->UpdateSchedule(fresh);
        }
    }
    SaveUSBRows(input);
    profile->SetSourceCleanupCriteria(input.cleanup);
    return CombineSaveResult(storeResult, renameResult);
}

void Finish(SaveContext& context, int result)
{
    auto model = context.model.lock();
    if (model)
        model->ClosePopup();
    auto done = context.done;
    auto call = [done](bool saved) {
        if (done)
            done(saved);
    };
    switch (result) {
    case 0:
        call(true);
        return;
    case 1:
        return;
    default:
        break;
    }
    const bool saved = result == 3;
    if (!model) {
        // Nobody is left to read the message: the caller learns the outcome at once.
        call(saved);
        return;
    }
    model->ShowMessage(context.message,
                       saved ? "qrc:/Common/Resources/warning_64.png" : "qrc:/Common/Resources/error_64.png",
                       [call, saved] { call(saved); });
}

}  // namespace

void ProfileSettingsViewModel::DropNewMirrors()
{
    OnModelThread([this] {
        std::erase_if(backupStores_, [](const BackupStoreEntry& entry) { return entry.storeUID.empty(); });
        Q_EMIT profileLocationChanged();
    });
}

void ProfileSettingsViewModel::CommitChanges(std::function<void(bool)> done)
{
    if (!GetAgent() || !GetProfile()) {
        if (done)
            done(false);
        return;
    }
    SaveContext context;
    context.model = std::static_pointer_cast<ProfileSettingsViewModel>(shared_from_this());
    context.progress = MakeViewModel<ProgressViewModel>(true);
    context.progress->SetDetailText(u"Saving profile settings. Please wait ...");
    context.done = std::move(done);
    context.input.agent = GetAgent();
    context.input.profile = GetProfile();
    context.input.editedName = GetEditedName();
    context.input.stores = BackupStores();
    for (auto& entry : context.input.stores)
        for (auto& location : entry.locations)
            if (location)
                location = location->Clone();
    context.input.schedule = GetScheduleSpec();
    context.input.usbRows = GetUSBConfigurations();
    context.input.cleanup = GetSourceCleanupFilter();
    context.input.relocate = relocateStore;
    GetPopupModel()->ShowPopup("qrc:/ProgressView.qml", context.progress);
    DraveneCommon::RunDetached([context = std::move(context)]() mutable {
        int result = 4;
        try {
            result = Save(context);
        } catch (const std::exception&) {
            result = 4;
        } catch (...) {
            result = 4;
        }
        Finish(context, result);
    });
}

}  // namespace VMRAppCommon
