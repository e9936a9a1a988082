// The activity centre: turns the engine's notifications into the activity items of the dashboard
// and the tray, keeps the table of the items that exist (one per id, on the notification thread),
// opens the dashboard in the main window and puts up the start-up items and reminders.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/notify/IDVNotification.h"
#include "ui/framework/DVUINotificationItem.h"

class DashViewModel;

namespace DraveneMIMEEngineCommon {
class DVFuncInvocation;
}

namespace VMRAppCommon {

class DashboardWorkflow;
class IActivityShell;
class ISpace;
class IVMRProfile;
class ISnapshotAgent;
class AppTaskBase;

// The key-chain entry under which a remembered application password's key is kept.
std::string AppKeyChainEntry();

class UIActivityHandler : public DraveneMIMEEngineCommon::IDVNotificationHandler,
                          public std::enable_shared_from_this<UIActivityHandler> {
public:
    using ItemPtr = std::shared_ptr<DVUINotificationItem>;

    UIActivityHandler();
    ~UIActivityHandler() override;

    static void Create();
    // Empty before Create and after Shutdown has run.
    static std::shared_ptr<UIActivityHandler> GetInstance();
    // Posts the unregistration to the notification thread.
    static void Shutdown();

    // Start-up: the dashboard opener and the start-up items.
    void Initialize();
    void OpenDashboard(bool skipPasswordCheck);
    // Notification thread, at the application's end.
    void CloseDashboard();

    void HandleNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification) override;
    virtual void Register();
    virtual bool Unregister();

    // Any thread; carried out on the notification thread, at once when called there.
    void AddItem(const ItemPtr& item, bool addToTrayList, bool showDesktopNotification);
    void RemoveItem(const std::string& id);
    // Any thread but the GUI thread: another thread blocks until the notification thread answers,
    // and the notification thread may itself be waiting for the GUI thread.
    ItemPtr FindItem(const std::string& id);
    bool HasItem(const std::string& id);

    // The dashboard as the notification thread holds it (asked there like FindItem).
    std::shared_ptr<DashboardWorkflow> GetDashboard();

    // Start-up items and reminders; each may be called any number of times.
    void SetupLocalBackupNotification();
    void SetupNewSpaceNotification();
    void ShowSyncAllNotification();
    void ShowOutdatedProfileNotification();
    void ShowAllTaskResultsNotification();
    void ShowInterruptedExportsNotification();
    void ShowAllSyncResultsNotification();
    void ShowSetupSecurityNotification();
    void ShowUpgradeNotification();
    void ShowAutoCopyUSBNotification();

    // The item actions that lead into the main window run only once the dashboard is open to the
    // user: while it is locked and the window hidden, after the password was accepted (on the
    // GUI thread), and not at all when it is refused.
    // The action is kept in the returned function itself.
    template <class Action>
    std::function<void()> Guarded(Action action);
    // Whether a password prompt of the dashboard is up.
    bool IsUnlockPromptUp();

private:
    enum class GuardStep { RunNow, AfterOpening, AfterUnlock };
    // What a guarded action does now; the handler is set for AfterUnlock.
    static GuardStep DecideGuard(const std::weak_ptr<UIActivityHandler>& weak,
                                 std::shared_ptr<UIActivityHandler>& handler);
    // Runs the action on the GUI thread behind the dashboard's opening, which is queued first.
    static void FollowOpening(std::function<void()> action);

    // The shell of the notification being handled on this thread, or the installed one.
    IActivityShell* ShellForDispatch(std::shared_ptr<IActivityShell>& held) const;
    // Whether this thread is handling a notification of this handler, which runs everything here.
    bool DispatchesHere() const;
    void AddOnNotificationThread(const ItemPtr& item, bool addToTrayList, bool showDesktopNotification);
    void RemoveOnNotificationThread(const std::string& id);
    ItemPtr LookUp(const std::string& id) const;
    void OpenOnNotificationThread();
    // Asks for the password unless a prompt is already up, whose answer then counts for this
    // request too. On acceptance the dashboard opens and `after` runs on the GUI thread; on
    // refusal nothing happens. Returns at once.
    void RequestUnlock(std::function<void()> after);
    void RunUnlockPrompt();
    // The opener the shell calls (GUI thread): decides at once whether the password is needed, so
    // that the item action that follows joins the same prompt.
    void OpenFromShell();
    void RefreshDashboard();
    // Selects a sidebar entry of an open dashboard ("My Backup Profiles", "Storage Spaces").
    void ShowSidebarEntry(const std::string& title);

    // Profiles.
    void HandleProfileProgress(const std::shared_ptr<IVMRProfile>& profile);
    void AddProfileSyncResultNotificaiton(const std::shared_ptr<IVMRProfile>& profile);
    void HandleNewFolders(const std::shared_ptr<IVMRProfile>& profile);
    void HandleProfileErrors(const std::shared_ptr<IVMRProfile>& profile);
    void HandleProfileWillDelete(const std::shared_ptr<IVMRProfile>& profile);
    void OpenFolderSettings(const std::string& profileUID);
    void OpenProfileLog(const std::string& profileUID);
    // Tasks.
    void HandleTaskUpdated(const std::shared_ptr<AppTaskBase>& task);
    // Spaces, USB copies, exports.
    void HandleSpaceStatus(ISpace& space);
    void HandleSnapshotProgress(const std::shared_ptr<ISnapshotAgent>& agent);
    // The sources' view of an engine snapshot agent, which reports progress as itself.
    std::shared_ptr<ISnapshotAgent> FindSnapshotAgent(const std::string& snapshotAgentId);
    void HandleExportStarted(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification);
    void HandleExportEnded(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification);

    // Hashed: every notification looks ids up several times, and only the dashboard's opening
    // needs them in order (it sorts them then).
    using ItemTable = std::unordered_map<std::string, ItemPtr>;
    ItemTable items_;
    std::shared_ptr<DashboardWorkflow> dashboard_;
    // The dashboard's view model, owned by dashboard_ and set and cleared with it.
    DashViewModel* dash_ = nullptr;
    std::shared_ptr<DraveneMIMEEngineCommon::DVFuncInvocation> updateCheck_;

    std::mutex unlockLock_;
    bool unlockRunning_ = false;
    std::vector<std::function<void()>> afterUnlock_;
};

template <class Action>
std::function<void()> UIActivityHandler::Guarded(Action action)
{
    return [weak = weak_from_this(), action = std::move(action)] {
        // An empty action does nothing but may still ask for the password, as it always has.
        bool callable = true;
        if constexpr (std::is_constructible_v<bool, const Action&>)
            callable = static_cast<bool>(action);
        std::shared_ptr<UIActivityHandler> handler;
        switch (DecideGuard(weak, handler)) {
        case GuardStep::RunNow:
            if (callable)
                action();
            break;
        case GuardStep::AfterOpening:
            if (callable)
                FollowOpening(action);
            break;
        case GuardStep::AfterUnlock:
            handler->RequestUnlock(callable ? std::function<void()>(action) : nullptr);
            break;
        }
    };
}

namespace UIActivityHandlerLocal {
// The detail window of an app task; nothing when the task manager does not know the id.
void ShowTaskDetails(const std::string& taskId);
}  // namespace UIActivityHandlerLocal

// "Task " + the state's words + ". Click here to view log and clear task."
std::string TaskResultSentence(int state, bool hasPendingPrompts);
// The words of a task state; empty for an unknown state.
std::string GetTaskResultText(int state);
// Where a task stands, by run state (idle, queued, running, ended); empty for any other.
std::string GetTaskStatusText(int runState);

}  // namespace VMRAppCommon
