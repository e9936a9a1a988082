// The standing items: the two set-up offers, the outdated-backup, back-up-all, security set-up
// and update reminders. Each builder looks at the current state and adds, updates or removes its
// item; calling it again changes nothing more.
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "core/appinfo/IAppInfo.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/UpdateCheck.h"
#include "ui/framework/UpgradeWindowModel.h"
#include "ui/workflows/ActivityItemBuilding.h"
#include "ui/workflows/ActivityItemIds.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/ActivitySources.h"
#include "ui/workflows/AddBackupWorkflow.h"
#include "ui/workflows/AddSpaceWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/SecuritySetupWorkflow.h"
#include "ui/workflows/UIActivityHandler.h"

namespace VMRAppCommon {

using namespace ActivityItems;
using Type = DVUINotificationItem::NotificationType;

namespace {

// Decides from the current state which standing offers and reminders the activity centre shows.
// All of them have a fixed id except the outdated-backup reminder, which exists once per profile
// and carries its UID. IsActiveBackupProfile is the one rule behind the outdated check, the count
// in the back-up-all title and the profiles its action queues, so these agree on what an active
// profile is. Actions fetch sources, shell and profiles again when clicked, because the state may
// have changed since the item was built.
constexpr int64_t kOutdatedAfterSeconds = 86400;
constexpr char kBackupNowIcon[] = "qrc:/Common/Resources/backup_now_64.png";
// A profile's flag bit 1: archived; it is no active backup profile, neither counted nor backed up.
constexpr uint64_t kArchivedProfileFlag = 0x2;
// A profile's flag bit 0: it gets no outdated-backup reminder, and keeps one it has.
constexpr uint64_t kNoReminderProfileFlag = 0x1;

// Tests the archived bit alone: a backup profile with flags 0x1 passes, one with 0x2 or 0x3 does
// not.
bool IsActiveBackupProfile(IVMRProfile& profile)
{
    return profile.GetProfileType() == ProfileKindBackup && !(profile.GetFlags() & kArchivedProfileFlag);
}

// Without sources this returns false and leaves the vector as it was passed in, so callers start
// with an empty one.
bool ActiveBackupProfiles(std::vector<std::shared_ptr<IVMRProfile>>& profiles)
{
    auto sources = GetActivitySources();
    return sources && sources->GetLocalProfiles(&IsActiveBackupProfile, profiles);
}

}  // namespace

void UIActivityHandler::SetupLocalBackupNotification()
{
    // An offer that is already listed is left untouched, so repeated calls do not add it again.
    if (HasItem(ActivityIds::kSetupLocalBackup))
        return;
    auto item = Make(ActivityIds::kSetupLocalBackup, Type::TASK_NOTIFICATION, 210,
                     "qrc:/Common/Resources/add_new_backup_blue_64.png", "Setup a new backup now");
    item->SetDesc("Quickly setup a new backup on this computer.");
    // The click only starts the workflow. The offer is not removed here, since the user may still
    // leave the workflow without a new backup.
    item->SetAction(kSettingsIcon, Guarded([] { PushAddBackupWorkflow(); }));
    AddItem(item, false, false);
}

void UIActivityHandler::SetupNewSpaceNotification()
{
    if (HasItem(ActivityIds::kSetupSpace))
        return;
    auto item = Make(ActivityIds::kSetupSpace, Type::TASK_NOTIFICATION, 200, "qrc:/Common/Resources/space_64.png",
                     "Setup a new Storage Space now");
    item->SetDesc("Quickly setup a new cloud based storage space.");
    item->SetAction(kSettingsIcon, Guarded([] { PushAddSpaceWorkflow(); }));
    AddItem(item, false, false);
}

void UIActivityHandler::ShowOutdatedProfileNotification()
{
    std::vector<std::shared_ptr<IVMRProfile>> profiles;
    if (!ActiveBackupProfiles(profiles))
        return;
    for (const auto& profile : profiles) {
        if (profile->GetFlags() & kNoReminderProfileFlag)
            continue;
        const std::string uid = profile->GetProfileUID();
        const std::string id = ActivityIds::kSyncOutdated + uid;
        const auto schedule = profile->GetSchedule();
        const ProfileSyncStatus status = profile->GetLastSyncStatus();
        const int64_t now = ActivityClockNow();
        const int64_t last = static_cast<int64_t>(status.time);
        // A reminder needs a manual schedule, a recorded sync time and more than a day since then.
        // Without last > 0 a profile with no recorded time would count from 1970 and be outdated
        // at once. The comparison is strict: with last at 1000000 the profile is still current at
        // 1086400 and outdated at 1086401.
        const bool outdated = schedule && schedule->kind == DraveneMIMEEngineCommon::ScheduleManual && last > 0 &&
                              now - last > kOutdatedAfterSeconds;
        // Also withdraws a reminder whose reason has passed, for instance after a new backup or a
        // change from the manual schedule to another kind.
        if (!outdated) {
            RemoveItem(id);
            continue;
        }
        if (HasItem(id))
            continue;
        auto item = Make(id, Type::TASK_NOTIFICATION, 520, GetSourceTypeIconPath(profile->GetSourceType()),
                         Utf8(profile->GetProfileName()));
        item->SetDesc("Backup is outdated. Backup now !");
        std::weak_ptr<UIActivityHandler> weak = weak_from_this();
        // The profile is looked up by UID at the click; if it or the handler is gone, nothing is
        // queued and the reminder stays. Otherwise the reminder goes at once, without waiting for
        // the backup's first progress report.
        item->SetAction(kBackupNowIcon, Guarded([weak, uid, id] {
            auto sources = GetActivitySources();
            auto current = sources ? sources->GetLocalProfileByUID(uid) : nullptr;
            auto handler = weak.lock();
            if (!current || !handler)
                return;
            QueueProfileSync(current, true);
            handler->RemoveItem(id);
            handler->ShowSidebarEntry(kProfileListEntry);
        }));
        AddItem(item, false, false);
    }
}

void UIActivityHandler::ShowSetupSecurityNotification()
{
    auto sources = GetActivitySources();
    // Without sources the security state counts as not set up, so the reminder is shown in that
    // case too.
    if (sources && sources->IsSecuritySetUp())
        return;
    if (HasItem(ActivityIds::kSetupSecurity))
        return;
    auto item = Make(ActivityIds::kSetupSecurity, Type::TASK_NOTIFICATION, 150, "qrc:/Common/Resources/shield_green_64.png",
                     "Setup Application Level Security Now");
    item->SetDesc("Quickly setup Application level security.");
    std::weak_ptr<UIActivityHandler> weak = weak_from_this();
    item->SetAction(kSettingsIcon, Guarded([weak] {
        auto shell = GetActivityShell();
        auto main = shell ? shell->GetWorkflowViewModel() : nullptr;
        if (!main)
            return;
        auto workflow = SecuritySetupWorkflow::Create();
        // Registered before the workflow is pushed, so that its end cannot be missed. Only a
        // completed set-up withdraws the reminder; any other ending leaves it for a later try.
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([weak](DVWorkflowViewModel::WorkflowResultStatus status) {
            auto handler = weak.lock();
            if (handler && status == DVWorkflowViewModel::WorkflowResultStatus::Completed)
                handler->RemoveItem(ActivityIds::kSetupSecurity);
        });
        main->PushWorkflow(workflow, true);
    }));
    AddItem(item, false, false);
}

void UIActivityHandler::ShowSyncAllNotification()
{
    auto sources = GetActivitySources();
    // A negative state stands for no local agent. There is nothing to back up then, so an item
    // from an earlier call is withdrawn as well.
    if (!sources || sources->GetLocalAgentState() < 0) {
        RemoveItem(ActivityIds::kSyncAllLocal);
        return;
    }
    std::vector<std::shared_ptr<IVMRProfile>> profiles;
    ActiveBackupProfiles(profiles);
    if (profiles.empty()) {
        RemoveItem(ActivityIds::kSyncAllLocal);
        return;
    }
    // One profile gives "1 Active Backup Profile", three give "3 Active Backup Profiles"; zero
    // never gets here.
    const std::string title =
        std::to_string(profiles.size()) + (profiles.size() == 1 ? " Active Backup Profile" : " Active Backup Profiles");
    // A listed item only gets the new count. Its action can stay as it is, because it does not
    // depend on the profiles counted here.
    if (auto existing = FindItem(ActivityIds::kSyncAllLocal)) {
        existing->SetTitle(title);
        return;
    }
    auto item = Make(ActivityIds::kSyncAllLocal, Type::TASK_NOTIFICATION, 90, "qrc:/Common/Resources/local_profiles_64.png",
                     title, false);
    item->SetDesc("Click to start backup for my profiles.");
    // Collects the profiles afresh at the click: one added since the title was written is queued
    // too, one archived since then is not.
    item->SetAction(kBackupNowIcon, [] {
        std::vector<std::shared_ptr<IVMRProfile>> active;
        ActiveBackupProfiles(active);
        for (const auto& profile : active) {
            if (profile->GetProfileType() == ProfileKindBackup)
                QueueProfileSync(profile, true);
        }
    });
    AddItem(item, true, false);
}

void UIActivityHandler::ShowUpgradeNotification()
{
    // Removed before anything is checked, so that each early return below leaves no stale reminder
    // behind: no readable latest build, no application info, or an application that is up to date.
    RemoveItem(ActivityIds::kShowUpgradeInfo);
    int64_t latest = 0;
    if (!ReadLatestBuild(latest))
        return;
    auto info = GetAppInfo();
    // Only a higher build number counts as an update: with build 120 installed, a latest build of
    // 120 shows nothing and 121 shows the item.
    if (!info || latest <= static_cast<int64_t>(info->GetBuildNumber()))
        return;
    auto item = Make(ActivityIds::kShowUpgradeInfo, Type::TASK_NOTIFICATION, 0,
                     "qrc:/Common/Resources/license_notification_64.png", "Update available for Velmoor");
    item->SetDesc("Click here to update your app to the latest available version.");
    item->SetAction(kSettingsIcon, Guarded([] {
        auto shell = GetActivityShell();
        if (!shell)
            return;
        // The window owns its model from here on (it is deleted with the window).
        auto* model = new UpgradeWindowModel();
        shell->LoadQml("qrc:/UpgradeWindow.qml", "windowModel", model);
    }));
    AddItem(item, false, false);
}

}  // namespace VMRAppCommon
