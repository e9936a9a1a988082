#include "ui/settings/ProfileSettingsViewModel.h"

#include <ctime>

#include "agents/security/AppSecurityManager.h"
#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "core/text/StringConversions.h"
#include "core/timer/ScheduleSpec.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "streams/security/SecureStorageKeys.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ProfileSaveCheck.h"
#include "ui/settings/USBConfigRows.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/SecuritySetupWorkflow.h"
#include "core/threads/ThreadHelpers.h"

namespace VMRAppCommon {

namespace {

using DraveneStringUtilities::UTF16ToUTF8;
using DraveneStringUtilities::UTF8ToUTF16;

constexpr int kSettingsSourceRole = 0;
constexpr int kSettingsBackupRole = 1;
constexpr uint64_t kSettingsArchivedFlag = 0x2;
constexpr uint64_t kSettingsNoCleanupFlag = 0x1;
constexpr const char* kSettingsErrorIcon = "qrc:/Common/Resources/error_64.png";
constexpr const char* kSettingsMessageView = "qrc:/SingleMessageView.qml";
constexpr const char* kSettingsProgressView = "qrc:/ProgressView.qml";
constexpr const char* kResetQuestion =
    "Do you want to reset the backup for this profile?\nResetting a backup will cause the backup to start over for "
    "all items available in source since beginning. It will not affect already backed up items.";
constexpr const char* kResetFailedMessage =
    "Failed to reset backup. Please make sure that backup source is accessible and there is no network connectivity "
    "issue in case of server based source.";

// The kept copies of a store's locations whose spaces still exist.
std::vector<StorageLocationPtr> LiveSpaceLocations(IVMRProfile& profile, const std::string& storeUID)
{
    std::vector<StorageLocationPtr> kept;
    auto spaces = GetSpaceManager();
    for (const auto& location : profile.GetStoreLocations(storeUID)) {
        auto spaceLocation = std::dynamic_pointer_cast<SpaceStorageLocation>(location);
        if (!spaceLocation || !spaces || !spaces->GetSpace(spaceLocation->GetSpaceUID()))
            continue;
        kept.push_back(spaceLocation->Clone());
    }
    return kept;
}

template <class Value>
bool Change(Value& field, const Value& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace

ProfileSettingsViewModel::ProfileSettingsViewModel(bool isNew, std::shared_ptr<IVMRAgent> agent,
                                                   std::shared_ptr<IVMRProfile> profile)
    : isNewProfile_(isNew), canEditReplication_(isNew)
{
    if (profile)
        editedName_ = DraveneStringUtilities::WideToUTF8(profile->GetProfileName());
    SetProfileAndAgent(agent, profile);

    availableSpaces_ = new ItemObjectList(this, nullptr);
    popupModel_ = MakeViewModel<DVPopupWrapperModel>(std::string(), nullptr);
    RefreshAvailableSpaces();

    const int profileType = profile ? profile->GetProfileType() : 0;
    if (profile) {
        for (const auto& store : profile->GetStores(kSettingsBackupRole)) {
            const std::string uid = profile->GetStoreUID(store);
            backupStores_.push_back({0, LiveSpaceLocations(*profile, uid), uid});
        }
        if (!isNewProfile_ && !backupStores_.empty())
            securityMode_ = (profile->GetStoreFlags(backupStores_.front().storeUID) & 0x1) ? 1 : 0;
        std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> stored;
        if (!isNewProfile_ && profileType == 0)
            stored = profile->GetSchedule();
        schedule_ = ScheduleFieldsFrom(profileType, stored.get());
    } else {
        schedule_ = ScheduleFieldsFrom(profileType, nullptr);
    }

    autoUSBConfigList_ = new ItemObjectList(this, nullptr);
    auto usb = GetAutoSnapshotUSBManager();
    if (usb && agent && profile) {
        for (const auto& row : usb->GetProfileConfigurations(agent->GetUID(), profile->GetProfileUID()))
            autoUSBConfigList_->AddObject(static_cast<QObject*>(new USBConfigInfoItem(
                autoUSBConfigList_, row.USBLabel, row.ConfigurationUID, row.AutoStartCopy, row.AgentUID,
                row.ProfileUID)));
    }

    const uint64_t flags = profile ? profile->GetFlags() : 0;
    const bool offered = profile && profileType == 0 && !(flags & kSettingsNoCleanupFlag) &&
                         DraveneCommon::IsServerSourceType(profile->GetSourceType());
    KeyValueList filter;
    int filterResult = 2;
    if (offered && !isNewProfile_) {
        if (auto base = std::dynamic_pointer_cast<VMRProfileBase>(profile))
            filterResult = base->GetSourceCleanupFilter(filter);
    }
    cleanup_ = ReadSourceCleanup(offered, filterResult, filter, static_cast<int64_t>(std::time(nullptr)));

    Q_EMIT profileLocationChanged();
    MoveToGuiThread();
}

ProfileSettingsViewModel::~ProfileSettingsViewModel() = default;

QString ProfileSettingsViewModel::GetProfileName() const
{
    return QmlText(editedName_);
}

std::vector<StoreLocationInfo*> ProfileSettingsViewModel::BuildLocationInfoList()
{
    std::vector<StoreLocationInfo*> groups;
    for (const auto& entry : backupStores_) {
        std::vector<std::shared_ptr<SpaceStorageLocation>> locations;
        for (const auto& location : entry.locations) {
            if (auto spaceLocation = std::dynamic_pointer_cast<SpaceStorageLocation>(location))
                locations.push_back(std::static_pointer_cast<SpaceStorageLocation>(spaceLocation->Clone()));
        }
        auto* group = new StoreLocationInfo(this);
        FillStoreLocationInfo(group, locations, true);
        groups.push_back(group);
    }
    return groups;
}

uint64_t ProfileSettingsViewModel::ProfileFlags() const
{
    return GetProfile() ? GetProfile()->GetFlags() : 0;
}

bool ProfileSettingsViewModel::CanEditName() const
{
    return !(ProfileFlags() & kSettingsArchivedFlag);
}

bool ProfileSettingsViewModel::CanEditServerSettings() const
{
    const auto& profile = GetProfile();
    if (isNewProfile_ || !profile || profile->GetProfileType() != 0 || (ProfileFlags() & kSettingsArchivedFlag))
        return false;
    const int sourceType = profile->GetSourceType();
    return DraveneCommon::IsIMAPSourceType(sourceType) || DraveneCommon::IsEWSSourceType(sourceType);
}

bool ProfileSettingsViewModel::ShowFolderSelection() const
{
    const auto& profile = GetProfile();
    return !isNewProfile_ && profile && !(ProfileFlags() & kSettingsArchivedFlag) && profile->GetProfileType() == 0;
}

void ProfileSettingsViewModel::SetCanEditReplication(bool value)
{
    if (Change(canEditReplication_, value))
        Q_EMIT canEditReplicationChanged();
}

void ProfileSettingsViewModel::SetReplicationMode(int value)
{
    if (Change(replicationMode_, value))
        Q_EMIT replicationModeChanged();
}

void ProfileSettingsViewModel::SetSecurityMode(int value)
{
    if (Change(securityMode_, value))
        Q_EMIT securityModeChanged();
}

void ProfileSettingsViewModel::SetBackupSchedule(int value)
{
    if (Change(schedule_.backupSchedule, value))
        Q_EMIT backupScheduleChanged();
}

void ProfileSettingsViewModel::SetRecurringMode(int value)
{
    if (Change(schedule_.recurringMode, value))
        Q_EMIT recurringModeChanged();
}

void ProfileSettingsViewModel::SetRemoteShareMode(int value)
{
    if (Change(remoteShareMode_, value))
        Q_EMIT remoteShareModeChanged();
}

void ProfileSettingsViewModel::SetScheduleInterval(int value)
{
    if (Change(schedule_.scheduleInterval, value))
        Q_EMIT intervalChanged();
}

void ProfileSettingsViewModel::SetScheduleTime(int value)
{
    if (Change(schedule_.scheduleTime, value))
        Q_EMIT timeChanged();
}

void ProfileSettingsViewModel::SetScheduleDays(int value)
{
    if (Change(schedule_.scheduleDays, value))
        Q_EMIT daysChanged();
}

QObject* ProfileSettingsViewModel::GetAvailableSpaces() const
{
    return availableSpaces_;
}

QObject* ProfileSettingsViewModel::GetPopupModelObject() const
{
    return popupModel_.get();
}

QObject* ProfileSettingsViewModel::GetAutoUSBConfigList() const
{
    return autoUSBConfigList_;
}

void ProfileSettingsViewModel::CleanupEdited()
{
    cleanup_.keptText.clear();
}

void ProfileSettingsViewModel::SetAutoSourceCleanupMode(int value)
{
    if (!Change(cleanup_.mode, value))
        return;
    CleanupEdited();
    Q_EMIT autoSourceCleanupModeChanged();
}

QDateTime ProfileSettingsViewModel::GetSourceCleanupDate() const
{
    if (cleanup_.mode == -1)
        return {};
    return QDateTime::fromSecsSinceEpoch(cleanup_.date);
}

void ProfileSettingsViewModel::SetSourceCleanupDate(const QDateTime& value)
{
    if (!value.isValid() || !Change(cleanup_.date, static_cast<int64_t>(value.toSecsSinceEpoch())))
        return;
    CleanupEdited();
    Q_EMIT sourceCleanupDateChanged();
}

void ProfileSettingsViewModel::SetSourceCleanupDay(int value)
{
    if (!Change(cleanup_.days, value))
        return;
    CleanupEdited();
    Q_EMIT sourceCleanupDayChanged();
}

std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> ProfileSettingsViewModel::GetScheduleSpec() const
{
    return ScheduleSpecFrom(schedule_);
}

CleanupFilter ProfileSettingsViewModel::GetSourceCleanupFilter() const
{
    return SourceCleanupFilter(cleanup_);
}

std::vector<std::pair<std::string, std::vector<StorageLocationPtr>>> ProfileSettingsViewModel::GetStoreLocations() const
{
    std::vector<std::pair<std::string, std::vector<StorageLocationPtr>>> stores;
    for (const auto& entry : backupStores_) {
        std::vector<StorageLocationPtr> copies;
        for (const auto& location : entry.locations)
            copies.push_back(location ? location->Clone() : nullptr);
        stores.emplace_back(entry.storeUID, std::move(copies));
    }
    return stores;
}

std::vector<USBConfigInfo> ProfileSettingsViewModel::GetUSBConfigurations() const
{
    return USBConfigRows(*autoUSBConfigList_);
}

void ProfileSettingsViewModel::RefreshAvailableSpaces()
{
    availableSpaces_->Clear();
    auto manager = GetSpaceManager();
    if (!manager)
        return;
    std::vector<QObject*> items;
    for (const auto& space : manager->GetSpaces()) {
        if (!space || (space->GetFlags() & 0x1))
            continue;
        items.push_back(new SpaceInfoItem(availableSpaces_, space));
    }
    if (!items.empty())
        availableSpaces_->AddObjects(items);
}

std::u16string ProfileSettingsViewModel::GetSourceAccountName() const
{
    const auto& profile = GetProfile();
    if (!profile)
        return {};
    const auto sources = profile->GetStores(kSettingsSourceRole);
    if (sources.empty() || !sources.front())
        return {};
    auto configuration = profile->GetServerConfiguration(profile->GetStoreUID(sources.front()));
    if (!configuration)
        return {};
    std::string service, account;
    DraveneMIMEEngineCommon::DecodeBase64AndSplit(configuration->AuthenticationToken, service, account);
    return UTF8ToUTF16(account);
}

void ProfileSettingsViewModel::ClosePopup()
{
    popupModel_->ShowPopup(std::string(), nullptr);
}

void ProfileSettingsViewModel::ShowMessage(const std::string& text, const std::string& icon,
                                           std::function<void()> after)
{
    auto message = MakeViewModel<SingleMessageViewModel>(text, icon);
    std::weak_ptr<DVPopupWrapperModel> popup = popupModel_;
    message->SetAction("Ok", [popup, after = std::move(after)] {
        if (auto shown = popup.lock())
            shown->ShowPopup(std::string(), nullptr);
        if (after)
            after();
    });
    popupModel_->ShowPopup(kSettingsMessageView, message);
}

void ProfileSettingsViewModel::handleNameChange(const QString& profile_name)
{
    std::string trimmed = TrimProfileName(Utf8Text(profile_name));
    if (trimmed == editedName_)
        return;
    editedName_ = std::move(trimmed);
    Q_EMIT profileInfoChanged();
}

void ProfileSettingsViewModel::handleDone()
{
    const auto& profile = GetProfile();
    const auto& agent = GetAgent();
    ProfileSaveInput input;
    input.isNewProfile = isNewProfile_;
    input.archived = (ProfileFlags() & kSettingsArchivedFlag) != 0;
    input.currentName = profile ? DraveneStringUtilities::WideToUTF8(profile->GetProfileName()) : std::string();
    input.editedName = editedName_;
    input.nameTaken = [agent](const std::string& name) {
        auto manager = agent ? agent->GetProfileManager() : nullptr;
        return manager && manager->GetProfileByName(UTF8ToUTF16(name)) != nullptr;
    };
    input.schedule = schedule_;
    input.securityMode = securityMode_;
    if (securityMode_ == 1 && isNewProfile_) {
        auto security = std::dynamic_pointer_cast<AppSecurityManager>(GetAppSecurityManager());
        input.appSecurityConfigured = security && security->IsSecured();
    }
    input.hasBackupStore = !backupStores_.empty();
    input.sourceType = profile ? profile->GetSourceType() : 0;

    const ProfileSaveCheck check = CheckProfileSave(input);
    std::weak_ptr<DVBaseQMLModel> weak = weak_from_this();
    auto callDone = [weak] {
        auto self = std::static_pointer_cast<ProfileSettingsViewModel>(weak.lock());
        if (self && self->doneHandler)
            self->doneHandler();
    };
    switch (check.outcome) {
    case ProfileSaveOutcome::Refused:
        ShowMessage(check.message, kSettingsErrorIcon);
        return;
    case ProfileSaveOutcome::Accepted:
        callDone();
        return;
    case ProfileSaveOutcome::SecuritySetupNeeded: {
        auto message = MakeViewModel<SingleMessageViewModel>(check.message, std::string());
        std::weak_ptr<DVPopupWrapperModel> popup = popupModel_;
        message->SetAction("Continue", [popup] {
            if (auto shown = popup.lock())
                shown->ShowPopup(std::string(), nullptr);
            auto shell = GetActivityShell();
            auto main = shell ? shell->GetWorkflowViewModel() : nullptr;
            if (main)
                main->PushWorkflow(SecuritySetupWorkflow::Create(), true);
        });
        message->SetAuxAction("Cancel", [popup] {
            if (auto shown = popup.lock())
                shown->ShowPopup(std::string(), nullptr);
        });
        popupModel_->ShowPopup(kSettingsMessageView, message);
        return;
    }
    case ProfileSaveOutcome::AskBackupStart: {
        auto message = MakeViewModel<SingleMessageViewModel>(check.message, std::string());
        std::weak_ptr<DVPopupWrapperModel> popup = popupModel_;
        message->SetAction("Since Beginning", [popup, callDone] {
            if (auto shown = popup.lock())
                shown->ShowPopup(std::string(), nullptr);
            callDone();
        });
        message->SetAuxAction("From Now Onwards", [popup, weak, callDone] {
            if (auto shown = popup.lock())
                shown->ShowPopup(std::string(), nullptr);
            if (auto self = std::static_pointer_cast<ProfileSettingsViewModel>(weak.lock()))
                self->fromNowOnwards_ = true;
            callDone();
        });
        popupModel_->ShowPopup(kSettingsMessageView, message);
        return;
    }
    }
}

void ProfileSettingsViewModel::handleAddUSBDrive()
{
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    std::weak_ptr<DVBaseQMLModel> weak = weak_from_this();
    const auto& agent = GetAgent();
    const auto& profile = GetProfile();
    auto registration = MakeViewModel<USBDriveRegistrationViewModel>(
        agent ? agent->GetUID() : std::string(), profile ? profile->GetProfileUID() : std::string(),
        [weak](const std::string& drive, const std::u16string& label, bool autoStart) {
            if (auto self = std::static_pointer_cast<ProfileSettingsViewModel>(weak.lock()))
                self->AddUSBRegistration(drive, label, autoStart);
        });
    workflow->SetShowRibbon(true);
    std::weak_ptr<DVPopupWrapperModel> popup = popupModel_;
    workflow->OnWorkflowEnded([popup](DVWorkflowViewModel::WorkflowResultStatus) {
        if (auto shown = popup.lock())
            shown->ShowPopup(std::string(), nullptr);
    });
    workflow->PushView("qrc:/USBDriveRegistrationView.qml", registration);
    popupModel_->ShowPopup("qrc:/DVWorkflowView.qml", workflow);
}

void ProfileSettingsViewModel::AddUSBRegistration(const std::string& driveName, const std::u16string& label,
                                                  bool autoStart)
{
    auto usb = GetAutoSnapshotUSBManager();
    USBConfigInfo row;
    row.USBLabel = UTF16ToUTF8(label);
    row.ConfigurationUID = usb ? usb->GetConfigurationUID(driveName) : std::string();
    row.AutoStartCopy = autoStart;
    row.AgentUID = GetAgent() ? GetAgent()->GetUID() : std::string();
    row.ProfileUID = GetProfile() ? GetProfile()->GetProfileUID() : std::string();
    AddUSBConfigRow(*autoUSBConfigList_, row);
    ClosePopup();
}

void ProfileSettingsViewModel::handleAutoUSBConfigRemoval(USBConfigInfoItem* row)
{
    RemoveUSBConfigRow(*autoUSBConfigList_, row);
}

void ProfileSettingsViewModel::handleResetBackup()
{
    auto base = std::dynamic_pointer_cast<VMRProfileBase>(GetProfile());
    if (!base)
        return;
    auto message = MakeViewModel<SingleMessageViewModel>(kResetQuestion, "qrc:/Common/Resources/info_blue_64.png");
    message->SetActionDelay(5);
    auto self = std::static_pointer_cast<ProfileSettingsViewModel>(shared_from_this());
    std::weak_ptr<ProfileSettingsViewModel> weak = self;
    std::weak_ptr<DVPopupWrapperModel> popup = popupModel_;
    message->SetAction("Yes", [weak, popup, base] {
        auto progress = MakeViewModel<ProgressViewModel>(true);
        progress->SetDetailText(u"Please wait for a moment...");
        auto shown = popup.lock();
        if (!shown)
            return;
        shown->ShowPopup(kSettingsProgressView, progress);
        // The reset goes on after the window closed; only its views need the window.
        DraveneCommon::RunDetached([weak, popup, base, progress] {
            const int result = base->ResetBackup(progress, progress);
            if (result == 0 || result == 1) {
                if (auto window = popup.lock())
                    window->ShowPopup(std::string(), nullptr);
                return;
            }
            if (auto self = weak.lock())
                self->ShowMessage(kResetFailedMessage, kSettingsErrorIcon);
        });
    });
    message->SetAuxAction("No", [popup] {
        if (auto shown = popup.lock())
            shown->ShowPopup(std::string(), nullptr);
    });
    popupModel_->ShowPopup(kSettingsMessageView, message);
}

}  // namespace VMRAppCommon
