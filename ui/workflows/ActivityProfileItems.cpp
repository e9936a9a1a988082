// The items of backup profiles: progress, last result, new source folders and reported errors,
// and the two windows their actions open.
#include "agents/IVMRAgentManager.h"
#include "assets/SyncProgressData.h"
#include "profiles/engine/IVMRProfile.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/framework/IconPaths.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/ActivityItemBuilding.h"
#include "ui/workflows/ActivityItemIds.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/ActivitySources.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/UIActivityHandler.h"

#include <set>

namespace VMRAppCommon {

using namespace ActivityItems;
using Type = DVUINotificationItem::NotificationType;

namespace {

// Turns the state of a backup profile into activity items: each handler reads the profile,
// composes ids from a fixed prefix and the profile's UID, and adds or removes the items under
// them. A running backup has a progress item, which HandleProfileProgress replaces with a result
// item once the run has ended. Actions run long after the code that builds them, so they hold weak
// pointers or a UID and look the object up again when clicked. OpenFolderSettings and
// OpenProfileLog wrap a view model in a workflow and push it on the main window's stack.
std::string ProfileOperationText(int status)
{
    switch (status) {
    case ProfileReindexing:
        return "Indexing.";
    case ProfileUpgradeRequired:
        return "Upgrading Database.";
    default:
        return "Backing Up.";
    }
}

// A missing progress object and one in its end phase both count as not running. A true result also
// tells the caller that progress may be dereferenced.
bool BackupRuns(const std::shared_ptr<DraveneMIMEEngineCommon::SyncProgressData>& progress)
{
    return progress && progress->phase != DraveneMIMEEngineCommon::SyncProgressEnd;
}

}  // namespace

void UIActivityHandler::HandleProfileProgress(const std::shared_ptr<IVMRProfile>& profile)
{
    // Reports may still arrive while a profile is being deleted; without this return they could
    // bring back lines that HandleProfileWillDelete has taken away.
    if (profile->GetFlags() & ProfileMarkedForDeletion)
        return;
    const auto progress = profile->GetSyncProgress();
    const std::string uid = profile->GetProfileUID();
    // Every report of a running backup asks for these two ids: composed in buffers of this thread
    // that keep their room, not in new strings each time.
    thread_local std::string outdatedId;
    thread_local std::string progressId;
    // The outdated-backup reminder goes on running and ended reports alike. assign drops the id
    // left in the buffer by this thread's previous call, so no earlier profile's UID remains in
    // it.
    RemoveItem(outdatedId.assign(ActivityIds::kSyncOutdated).append(uid));
    progressId.assign(ActivityIds::kSyncProgress).append(uid);
    if (BackupRuns(progress)) {
        // The item is built on the first report of a run; later ones find it and only move its
        // percentage. Its title is not composed again here, so a run first reported while indexing
        // stays titled "Indexing."
        ItemPtr item = LookUp(progressId);
        if (!item) {
            item = Make(progressId, Type::PROGRESS_NOTIFICATION, 20, GetSourceTypeIconPath(profile->GetSourceType()),
                        Utf8(profile->GetProfileName()) + ": " + ProfileOperationText(profile->GetStatus()));
            std::weak_ptr<UIActivityHandler> weak = weak_from_this();
            item->SetAction(kCloseIcon, Guarded([weak] {
                if (auto handler = weak.lock())
                    handler->ShowSidebarEntry(kProfileListEntry);
            }));
            // The item must not prolong the profile's life. If the profile has gone by the time of
            // the click, there is nothing to cancel and the action does nothing.
            std::weak_ptr<IVMRProfile> weakProfile = profile;
            item->SetAuxAction(Guarded([weakProfile] {
                if (auto running = weakProfile.lock())
                    running->CancelSync(false);
            }));
            AddItem(item, true, false);
        }
        // Runs for a new item and a found one alike, so a fresh item shows its percentage from the
        // first report.
        item->SetProgress(progress->overallPercent);
        return;
    }
    // Reached without progress or with an ended one. The old result has to go before the new one
    // is added, because both carry the same id.
    RemoveItem(progressId);
    RemoveItem(ActivityIds::kSyncResult + uid);
    AddProfileSyncResultNotificaiton(profile);
}

// Builds the result item from the profile's last sync status. It does not test whether a backup is
// running; both callers, HandleProfileProgress and ShowAllSyncResultsNotification, do that first.
void UIActivityHandler::AddProfileSyncResultNotificaiton(const std::shared_ptr<IVMRProfile>& profile)
{
    const std::string id = ActivityIds::kSyncResult + profile->GetProfileUID();
    const ProfileSyncStatus status = profile->GetLastSyncStatus();
    const unsigned level = status.GetLevel();
    auto item = Make(id, Type::ACTION_NOTIFICATION, 21, GetStatusLevelIconPath(level), Utf8(profile->GetProfileName()));
    item->SetDesc(status.GetDescription());
    std::weak_ptr<UIActivityHandler> weak = weak_from_this();
    // The id is captured by value since the action outlives this call. Opening the profile list
    // counts as having seen the result, so the item is withdrawn with the same click.
    item->SetAction(kInfoIcon, Guarded([weak, id] {
        if (auto handler = weak.lock()) {
            handler->ShowSidebarEntry(kProfileListEntry);
            handler->RemoveItem(id);
        }
    }));
    // Both flags of AddItem follow this one value: level SyncFailed passes true twice, every other
    // level false twice.
    const bool failed = level == SyncFailed;
    AddItem(item, failed, failed);
}

// Adds results from the stored status of the profiles instead of waiting for a report. Profiles
// whose last sync completed get no item here, unlike in HandleProfileProgress, which adds one for
// every ended run.
void UIActivityHandler::ShowAllSyncResultsNotification()
{
    auto sources = GetActivitySources();
    std::vector<std::shared_ptr<IVMRProfile>> profiles;
    if (!sources || !sources->GetLocalProfiles(
                        [](IVMRProfile& profile) {
                            return profile.GetProfileType() == ProfileKindBackup &&
                                   !(profile.GetFlags() & ProfileSourceDetached);
                        },
                        profiles))
        return;
    for (const auto& profile : profiles) {
        // Also leaves out profiles with flag bit 0 set, the bit that spares a profile the
        // outdated-backup reminder as well.
        if (profile->GetProfileType() != ProfileKindBackup || (profile->GetFlags() & 0x1))
            continue;
        const auto progress = profile->GetSyncProgress();
        // A profile that is backing up right now is passed over: its stored status belongs to an
        // earlier run, and HandleProfileProgress adds the result when this one ends.
        if (profile->GetLastSyncStatus().status != SyncCompleted && !BackupRuns(progress))
            AddProfileSyncResultNotificaiton(profile);
    }
}

void UIActivityHandler::HandleNewFolders(const std::shared_ptr<IVMRProfile>& profile)
{
    const std::string uid = profile->GetProfileUID();
    auto item = Make(ActivityIds::kShowFolderSettings + uid, Type::ACTION_NOTIFICATION, 140,
                     GetSourceTypeIconPath(profile->GetSourceType()), Utf8(profile->GetProfileName()));
    item->SetDesc("New folders detected in backup source. Open profile settings and change the selection of these "
                  "folders to include in or exclude from backup.");
    std::weak_ptr<UIActivityHandler> weak = weak_from_this();
    // Holds the UID, not the profile: OpenFolderSettings looks the profile up at the click and
    // opens nothing if it no longer exists.
    item->SetAction(kSettingsIcon, Guarded([weak, uid] {
        if (auto handler = weak.lock())
            handler->OpenFolderSettings(uid);
    }));
    AddItem(item, true, true);
}

// Keeps the error item in step with the profile's reported errors: an empty set withdraws it, any
// other builds it anew. The messages only decide whether there is an item; their text is left to
// the log that the action opens.
void UIActivityHandler::HandleProfileErrors(const std::shared_ptr<IVMRProfile>& profile)
{
    const std::string uid = profile->GetProfileUID();
    const std::string id = ActivityIds::kShowError + uid;
    std::set<std::string> errors;
    profile->GetReportedErrors(errors);
    if (errors.empty()) {
        RemoveItem(id);
        return;
    }
    auto item = Make(id, Type::ACTION_NOTIFICATION, 110, kErrorIcon,
                     "Errors in profile: " + Utf8(profile->GetProfileName()));
    item->SetDesc("Please check Profile Log for details.");
    std::weak_ptr<UIActivityHandler> weak = weak_from_this();
    item->SetAction(kSettingsIcon, Guarded([weak, uid] {
        if (auto handler = weak.lock())
            handler->OpenProfileLog(uid);
    }));
    AddItem(item, true, true);
}

void UIActivityHandler::HandleProfileWillDelete(const std::shared_ptr<IVMRProfile>& profile)
{
    const std::string uid = profile->GetProfileUID();
    // Every prefix that is combined with a profile's UID has to be in this list. An item under a
    // prefix left out here would stay in the activity centre after its profile is gone.
    for (const char* prefix : {ActivityIds::kShowFolderSettings, ActivityIds::kSyncProgress, ActivityIds::kSyncResult,
                               ActivityIds::kSyncOutdated, ActivityIds::kShowError})
        RemoveItem(prefix + uid);
    // The back-up-all item counts backup profiles only, so the deletion of another kind cannot
    // change its title.
    if (profile->GetProfileType() == ProfileKindBackup)
        ShowSyncAllNotification();
    RefreshDashboard();
}

void UIActivityHandler::OpenFolderSettings(const std::string& profileUID)
{
    auto sources = GetActivitySources();
    auto profile = sources ? sources->GetLocalProfileByUID(profileUID) : nullptr;
    auto shell = GetActivityShell();
    // Without the profile or the shell no window opens and the item stays listed, as it is removed
    // only at the end of this method.
    if (!profile || !shell)
        return;
    auto agents = GetAgentManager();
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto settings = MakeViewModel<ProfileSettingsViewModel>(false, agents ? agents->GetLocalAgent() : nullptr, profile);
    // The window owns both; the handlers must not keep them alive.
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow;
    std::weak_ptr<ProfileSettingsViewModel> weakSettings = settings;
    settings->doneHandler = [weakWorkflow, weakSettings] {
        auto shown = weakSettings.lock();
        if (!shown)
            return;
        // The window closes only when the commit reports success; after a failed one it stays open
        // with the settings. It may have been closed in the meantime, hence the second lock.
        shown->CommitChanges([weakWorkflow](bool saved) {
            auto window = weakWorkflow.lock();
            if (saved && window)
                window->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Completed);
        });
    };
    workflow->SetTitle("Backup Profile Settings");
    workflow->PushView(ProfileSettingsViewModel::kView, settings);
    workflow->SetShowRibbon(true);
    if (auto main = shell->GetWorkflowViewModel())
        main->PushWorkflow(workflow, true, true);
    // The item is about new folders: the window opens on their selection.
    settings->handleFolderSelection();
    // Opening the window settles the item, whether or not the user then saves a change.
    RemoveItem(ActivityIds::kShowFolderSettings + profileUID);
}

void UIActivityHandler::OpenProfileLog(const std::string& profileUID)
{
    auto sources = GetActivitySources();
    auto profile = sources ? sources->GetLocalProfileByUID(profileUID) : nullptr;
    auto shell = GetActivityShell();
    if (!profile || !shell)
        return;
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto log = MakeViewModel<LogViewModel>(profile->GetLogger());
    std::weak_ptr<LogViewModel> weakLog = log;
    workflow->SetShowRibbon(true);
    // The button belongs to the workflow that also holds the log view, so it refers to that view
    // weakly and clears nothing once the view is gone.
    workflow->SetRibbonButtons({{"qrc:/Common/Resources/trash_red_64.png", "Clear Log", [weakLog] {
                                     if (auto shown = weakLog.lock())
                                         shown->ClearLog();
                                 }}});
    workflow->SetTitle("Velmoor Profile Log - " + Utf8(profile->GetProfileName()));
    workflow->PushView(LogViewModel::kView, log);
    if (auto main = shell->GetWorkflowViewModel())
        main->PushWorkflow(workflow, true, true);
}

}  // namespace VMRAppCommon
