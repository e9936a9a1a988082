/*
 * Keeps the table of activity items and mirrors it into the tray list and the dashboard, driven by
 * notifications from profiles, spaces, tasks and exports. The table and the dashboard pointers
 * have no lock: they belong to the notification thread, and calls from other threads are queued to
 * it, or wait for it when they need an answer. Create makes and registers the single instance,
 * Initialize raises the first reminders, and Shutdown unregisters it. Opening the dashboard may
 * first pass through a password prompt on a detached thread, which holds back waiting actions
 * until it is answered.
 */
#include "ui/workflows/UIActivityHandler.h"

#include "agents/security/AppSecurityManager.h"
#include "agents/spaces/ISpace.h"
#include "agents/usb/SnapshotAgent.h"
#include "assets/SyncProgressData.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/text/UUID.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/ThreadTargets.h"
#include "core/timer/IDVInvocation.h"
#include "core/timer/InvocationScheduler.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "streams/security/SecureStorageKeys.h"
#include "tasks/AppTaskBase.h"
#include "tasks/AppTaskUpdatedNotification.h"
#include "ui/framework/DashViewModel.h"
#include "ui/framework/UpdateCheck.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/ActivitySources.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ActivityItemIds.h"
#include "ui/dashboard/SidebarContentViewModel.h"
#include "ui/workflows/DashboardWorkflow.h"
#include "ui/workflows/ExportNotifications.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>
#include <typeinfo>
#include <utility>

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::IDVNotification;
using DraveneMIMEEngineCommon::IDVNotificationSender;

namespace {

// Guards the pointer only. Register and Unregister run outside it, so code they reach can call
// GetInstance without locking this non-recursive mutex twice.
std::mutex gInstanceLock;
std::shared_ptr<UIActivityHandler> gInstance;

// The key-chain entry of the application key, as the password window stores it.
constexpr char kAppKeyService[] = "com.orvane.velmoor.fatagent.security.appkey";
constexpr char kAppKeyAccount[] = "globalunlockkey";

// True on the notification thread, and in a program without one: the work runs in the call.
bool RunsHereAtOnce()
{
    QObject* target = DraveneCommon::GetNotificationThreadObject();
    return !target || QThread::currentThread() == target->thread();
}

// Queued to the notification thread in posting order; at once there (or when the program has no
// notification thread, as in a tool that only builds items).
void OnNotificationThread(std::function<void()> step)
{
    QObject* target = DraveneCommon::GetNotificationThreadObject();
    if (!target || QThread::currentThread() == target->thread()) {
        step();
        return;
    }
    DraveneCommon::PostToObjectThread(target, std::move(step), DraveneCommon::ObjectThreadConnection::Queued);
}

// Runs the question on the notification thread and blocks until it is answered. The captures by
// reference are sound because this frame outlives the call. On the notification thread itself the
// question is asked directly, since a blocking post to the own thread would deadlock.
template <class Result>
Result AskNotificationThread(const std::function<Result()>& question)
{
#ifndef NDEBUG
    // The notification thread may wait for the GUI thread; the GUI thread must never wait for it.
    QObject* gui = DraveneCommon::GetMainThreadObject();
    assert(!gui || RunsHereAtOnce() || QThread::currentThread() != gui->thread());
#endif
    QObject* target = DraveneCommon::GetNotificationThreadObject();
    if (!target || QThread::currentThread() == target->thread())
        return question();
    Result answer {};
    DraveneCommon::PostToObjectThread(target, [&answer, &question] { answer = question(); },
                                      DraveneCommon::ObjectThreadConnection::BlockingQueued);
    return answer;
}

// The type ids of the notifications the centre handles, allocated on first use and fixed from
// then on: asked once instead of once per comparison and notification.
struct HandledNotificationTypes {
    int statsUpdated = VMRProfileStatsUpdatedNotification::TypeId();
    int syncEnd = VMRProfileSyncEndNotification::TypeId();
    int willDelete = VMRProfileWillDeleteNotification::TypeId();
    int syncProgress = DraveneMIMEEngineCommon::SyncProgressUpdateNotification::TypeId();
    int newFolders = VMRProfileNewFolderDetectedNotification::TypeId();
    int newProfile = NewVMRProfileNotification::TypeId();
    int senderStatus = DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId();
    int securityUpdated = AppSecurityUpdatedNotification::TypeId();
    int errorReported = VMRProfileErrorReportedNotification::TypeId();
    int versionUpdate = VersionUpdateNotification::TypeId();
    int snapshotAgentUpdated = AutoSnapshotAgentUpdatedNotification::TypeId();
    int exportStarted = ExportStartedNotification::TypeId();
    int exportEnded = ExportEndedNotification::TypeId();
    int taskUpdated = AppTaskUpdatedNotification::GetNotificationTypeId();
};

const HandledNotificationTypes& HandledTypes()
{
    // Built at the first call, once even if several threads arrive together, as the language
    // guarantees for local statics.
    static const HandledNotificationTypes types;
    return types;
}

// dynamic_cast of a sender, remembered per thread: its answer depends only on the sender's
// complete type and where the sender part sits in it, and a few kinds of senders send everything,
// so each kind is searched for once instead of at every notification.
template <class Target>
Target* SenderCast(IDVNotificationSender* sender)
{
    // One remembered sender kind. The offsets are counted from the start of the complete object; a
    // null type marks a free slot, which no sender can match. A failed cast is remembered too,
    // with found false.
    struct Known {
        const std::type_info* type = nullptr;
        std::ptrdiff_t senderAt = 0;
        std::ptrdiff_t targetAt = 0;
        bool found = false;
    };
    // Each target class has its own eight slots on each thread, refilled in turn: the ninth kind
    // goes to slot 8 % 8 = 0 and pushes out the first. A kind that was pushed out costs one more
    // dynamic_cast, never a wrong answer.
    thread_local std::array<Known, 8> known;
    thread_local size_t nextSlot = 0;
    if (!sender)
        return nullptr;
    const std::type_info* type = &typeid(*sender);
    char* whole = static_cast<char*>(dynamic_cast<void*>(sender));
    // One object can contain the sender base more than once, so the type alone does not settle the
    // cast. With the sender at offset 16 and the target found at 0, a later object of this kind
    // gives its target as its own start plus 0.
    const std::ptrdiff_t senderAt = reinterpret_cast<char*>(sender) - whole;
    for (const Known& entry : known) {
        if (entry.type == type && entry.senderAt == senderAt)
            return entry.found ? reinterpret_cast<Target*>(whole + entry.targetAt) : nullptr;
    }
    Target* found = dynamic_cast<Target*>(sender);
    known[nextSlot++ % known.size()] = {type, senderAt, found ? reinterpret_cast<char*>(found) - whole : 0,
                                        found != nullptr};
    return found;
}

// The sender as the class it was found to be, sharing its ownership without another count.
template <class Target>
std::shared_ptr<Target> SenderAs(std::shared_ptr<IDVNotificationSender>&& sender, Target* found)
{
    // The result points at the found part but keeps the whole sender alive. The caller's pointer
    // is empty afterwards, so found must be worked out before the move, as the callers do.
    return std::shared_ptr<Target>(std::move(sender), found);
}

// The notification being handled on this thread and the shell its additions and removals reach:
// asked for once per notification, and only by one that adds or removes an item, instead of under
// the seam's lock at every addition and removal.
struct DispatchOnThread {
    const UIActivityHandler* handler = nullptr;
    // Tells "not asked yet" from "asked, and there is no shell"; without it a missing shell would
    // be asked for again at every item.
    bool shellFetched = false;
    std::shared_ptr<IActivityShell> shell;
};
thread_local DispatchOnThread tDispatch;

// Installed while HandleNotification runs where its work runs at once; the previous one returns
// afterwards (a handler may deliver to another within its work).
class DispatchScope {
public:
    explicit DispatchScope(const UIActivityHandler* handler) : previous_(std::move(tDispatch))
    {
        tDispatch = DispatchOnThread {handler, false, nullptr};
    }
    ~DispatchScope() { tDispatch = std::move(previous_); }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    DispatchOnThread previous_;
};

bool LocalAgentReady()
{
    // Without sources the state is -1, which counts as not ready, so the dashboard does not open.
    auto sources = GetActivitySources();
    const int state = sources ? sources->GetLocalAgentState() : -1;
    return state == 2 || state == 3;
}

}  // namespace

std::string AppKeyChainEntry()
{
    return DraveneMIMEEngineCommon::JoinAndEncodeBase64(kAppKeyService, kAppKeyAccount);
}

UIActivityHandler::UIActivityHandler() = default;

UIActivityHandler::~UIActivityHandler()
{
    updateCheck_.reset();
    // dash_ is a bare pointer into the dashboard's model, so it is cleared before the dashboard is
    // released.
    dash_ = nullptr;
    dashboard_.reset();
    items_.clear();
}

void UIActivityHandler::Create()
{
    std::shared_ptr<UIActivityHandler> handler;
    {
        std::lock_guard<std::mutex> hold(gInstanceLock);
        if (gInstance)
            return;
        // Register calls shared_from_this, so the handler must already be owned by a shared
        // pointer; it cannot register from its constructor. A second Create returns above without
        // registering again.
        handler = std::make_shared<UIActivityHandler>();
        gInstance = handler;
    }
    handler->Register();
}

std::shared_ptr<UIActivityHandler> UIActivityHandler::GetInstance()
{
    std::lock_guard<std::mutex> hold(gInstanceLock);
    return gInstance;
}

void UIActivityHandler::Shutdown()
{
    if (!GetInstance())
        return;
    OnNotificationThread([] {
        // The instance is taken on the notification thread, behind work queued earlier, so
        // GetInstance can still return it for a while after Shutdown. If two shutdowns are queued,
        // the second swaps out an empty pointer and does nothing.
        std::shared_ptr<UIActivityHandler> handler;
        {
            std::lock_guard<std::mutex> hold(gInstanceLock);
            handler.swap(gInstance);
        }
        if (handler)
            handler->Unregister();
    });
}

void UIActivityHandler::Register()
{
    auto self = shared_from_this();
    using namespace DraveneMIMEEngineCommon;
    // A notification type has to stand here, in HandledNotificationTypes and in
    // HandleNotification's chain. Left out here, it is not delivered to this handler; left out of
    // the chain, it arrives and is ignored.
    const std::vector<int64_t> types = {
        NewVMRProfileNotification::TypeId(),
        VMRProfileWillDeleteNotification::TypeId(),
        SenderStatusUpdateNotification::TypeId(),
        SyncProgressUpdateNotification::TypeId(),
        VMRProfileNewFolderDetectedNotification::TypeId(),
        AppSecurityUpdatedNotification::TypeId(),
        VMRProfileErrorReportedNotification::TypeId(),
        VMRProfileStatsUpdatedNotification::TypeId(),
        VMRProfileSyncEndNotification::TypeId(),
        VersionUpdateNotification::TypeId(),
        AutoSnapshotAgentUpdatedNotification::TypeId(),
        ExportStartedNotification::TypeId(),
        ExportEndedNotification::TypeId(),
        AppTaskUpdatedNotification::GetNotificationTypeId(),
    };
    DVNotificationCenter::Instance()->AddHandler(types, self);

    // The handler owns the invocation, so a strong pointer in its function would form a ring and
    // neither would ever be freed.
    std::weak_ptr<UIActivityHandler> weak = self;
    updateCheck_ = std::make_shared<DVFuncInvocation>([weak] {
        // The fetch runs off the timer thread; its notification brings the reminder up to date.
        DraveneCommon::RunDetached([] { CheckForUpdate(); });
        if (auto handler = weak.lock())
            handler->ShowUpgradeNotification();
    });
    ScheduleSpec spec;
    spec.flags = 1;
    spec.kind = ScheduleInterval;
    // An interval of 3600 seconds asks for the update check once an hour.
    spec.seconds = 3600;
    spec.weekdays = 0;
    spec.id = Utilities::GetUUID();
    InvocationScheduler::Instance()->Schedule(spec, updateCheck_);
}

bool UIActivityHandler::Unregister()
{
    auto self = shared_from_this();
    // The timer goes first, so the hourly check is no longer scheduled once the handler leaves the
    // centre. Resetting the pointer lets a second call skip this part.
    if (updateCheck_) {
        DraveneMIMEEngineCommon::InvocationScheduler::Instance()->UnscheduleInvocation(updateCheck_);
        updateCheck_.reset();
    }
    return DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(self);
}

void UIActivityHandler::Initialize()
{
    // Only the opener depends on the local agent; the reminders below are raised in either case.
    // The shell keeps the function, so it holds the handler weakly.
    if (LocalAgentReady()) {
        if (auto shell = GetActivityShell()) {
            std::weak_ptr<UIActivityHandler> weak = weak_from_this();
            shell->SetDashboardOpener([weak] {
                if (auto handler = weak.lock())
                    handler->OpenFromShell();
            });
        }
    }
    SetupNewSpaceNotification();
    SetupLocalBackupNotification();
    ShowSyncAllNotification();
    ShowOutdatedProfileNotification();
    ShowAllTaskResultsNotification();
    ShowInterruptedExportsNotification();
    ShowAllSyncResultsNotification();
    ShowSetupSecurityNotification();
    ShowUpgradeNotification();
    ShowAutoCopyUSBNotification();
}

// --- Item table -------------------------------------------------------------------------------

bool UIActivityHandler::DispatchesHere() const
{
    // tDispatch exists once per thread, so this is true only inside HandleNotification of this
    // very handler, on the thread that runs it. DispatchScope is installed only where work runs at
    // once, so a true answer also means the item table may be touched directly.
    return tDispatch.handler == this;
}

IActivityShell* UIActivityHandler::ShellForDispatch(std::shared_ptr<IActivityShell>& held) const
{
    // The returned pointer is bare: during a dispatch tDispatch keeps the shell alive, otherwise
    // the caller's held does, so held must live as long as the pointer is used. A missing shell
    // gives null in both cases.
    if (DispatchesHere()) {
        DispatchOnThread& current = tDispatch;
        if (!current.shellFetched) {
            current.shell = GetActivityShell();
            current.shellFetched = true;
        }
        return current.shell.get();
    }
    held = GetActivityShell();
    return held.get();
}

void UIActivityHandler::AddItem(const ItemPtr& item, bool addToTrayList, bool showDesktopNotification)
{
    if (!item)
        return;
    if (DispatchesHere() || RunsHereAtOnce()) {
        AddOnNotificationThread(item, addToTrayList, showDesktopNotification);
        return;
    }
    // The queued step owns the handler and the item, so both last until it has run even if the
    // caller lets go of them.
    auto self = shared_from_this();
    OnNotificationThread([self, item, addToTrayList, showDesktopNotification] {
        self->AddOnNotificationThread(item, addToTrayList, showDesktopNotification);
    });
}

void UIActivityHandler::AddOnNotificationThread(const ItemPtr& item, bool addToTrayList, bool showDesktopNotification)
{
    std::shared_ptr<IActivityShell> held;
    IActivityShell* shell = ShellForDispatch(held);
    DashViewModel* dash = dash_;
    // One look-up of the id: an older item under it leaves the tray list and the dashboard before
    // the new one arrives, and the entry then holds the new item.
    auto [entry, added] = items_.try_emplace(item->GetId(), item);
    // An item with a known id replaces the old one. Two adds under one id leave a single entry
    // holding the second item, and the first has been withdrawn from the shell and the dashboard.
    if (!added) {
        const ItemPtr older = std::exchange(entry->second, item);
        if (shell)
            shell->RemoveDashNotification(older);
        if (dash)
            dash->RemoveNotification(older);
    }
    // With addToTrayList false the item reaches only the table and an open dashboard, and
    // showDesktopNotification has no effect.
    if (addToTrayList && shell)
        shell->ShowDesktopNotification(item, showDesktopNotification);
    if (dash)
        dash->AddNotification(item);
}

void UIActivityHandler::RemoveItem(const std::string& id)
{
    if (DispatchesHere() || RunsHereAtOnce()) {
        RemoveOnNotificationThread(id);
        return;
    }
    auto self = shared_from_this();
    // The id is copied into the step, because the caller's string may be gone by the time it runs.
    OnNotificationThread([self, id] { self->RemoveOnNotificationThread(id); });
}

void UIActivityHandler::RemoveOnNotificationThread(const std::string& id)
{
    auto found = items_.find(id);
    // Removing an unknown id does nothing, so callers need not check for the item first.
    if (found == items_.end())
        return;
    std::shared_ptr<IActivityShell> held;
    // The entry is erased last because the shell and the dashboard are handed the item it holds.
    if (IActivityShell* shell = ShellForDispatch(held))
        shell->RemoveDashNotification(found->second);
    if (dash_)
        dash_->RemoveNotification(found->second);
    items_.erase(found);
}

UIActivityHandler::ItemPtr UIActivityHandler::LookUp(const std::string& id) const
{
    // Reads the table without a lock, so it must run on the notification thread, or in a program
    // that has none.
    auto found = items_.find(id);
    return found == items_.end() ? ItemPtr() : found->second;
}

UIActivityHandler::ItemPtr UIActivityHandler::FindItem(const std::string& id)
{
    if (RunsHereAtOnce())
        return LookUp(id);
    auto self = shared_from_this();
    // The question waits in the same queue as additions and removals, so a worker that adds an
    // item and then asks for it finds it. The id can be captured by reference because the caller
    // waits. The GUI thread must not call this.
    return AskNotificationThread<ItemPtr>([self, &id] { return self->LookUp(id); });
}

bool UIActivityHandler::HasItem(const std::string& id)
{
    if (RunsHereAtOnce())
        return LookUp(id) != nullptr;
    auto self = shared_from_this();
    return AskNotificationThread<bool>([self, &id] { return self->LookUp(id) != nullptr; });
}

std::shared_ptr<DashboardWorkflow> UIActivityHandler::GetDashboard()
{
    auto self = shared_from_this();
    // Empty until the dashboard is first opened and again after it is closed. The caller's copy
    // keeps the workflow alive even if the dashboard closes meanwhile.
    return AskNotificationThread<std::shared_ptr<DashboardWorkflow>>([self] { return self->dashboard_; });
}

// --- Dashboard --------------------------------------------------------------------------------

bool UIActivityHandler::IsUnlockPromptUp()
{
    std::lock_guard<std::mutex> hold(unlockLock_);
    return unlockRunning_;
}

void UIActivityHandler::RequestUnlock(std::function<void()> after)
{
    {
        // One lock covers both the list of actions and the running flag, and RunUnlockPrompt takes
        // the list and clears the flag under it too. An action therefore either goes with the
        // current prompt or starts a new one, and is never left behind. Three requests during one
        // prompt give one prompt and three waiting actions.
        std::lock_guard<std::mutex> hold(unlockLock_);
        if (after)
            afterUnlock_.push_back(std::move(after));
        if (unlockRunning_)
            return;
        unlockRunning_ = true;
    }
    auto self = shared_from_this();
    DraveneCommon::RunDetached([self] { self->RunUnlockPrompt(); });
}

void UIActivityHandler::RunUnlockPrompt()
{
    bool unlocked = false;
    // An exception counts as a refusal. If it escaped, unlockRunning_ would stay true and no later
    // request could bring up a prompt.
    try {
        auto sources = GetActivitySources();
        unlocked = sources && sources->Authenticate(false, AppKeyChainEntry());
    } catch (...) {
        unlocked = false;
    }
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard<std::mutex> hold(unlockLock_);
        unlockRunning_ = false;
        actions.swap(afterUnlock_);
    }
    // Refused or cancelled: the dashboard stays closed and the actions are dropped.
    if (!unlocked)
        return;
    // The actions follow the dashboard's opening, as after an unlocked opening.
    auto self = shared_from_this();
    // Opening and posting form one step, so the dashboard is opened before the first action is
    // posted to the GUI thread. The actions are posted in the order they were requested.
    OnNotificationThread([self, actions = std::move(actions)]() mutable {
        self->OpenOnNotificationThread();
        for (auto& action : actions)
            DraveneCommon::PostToGuiThread(std::move(action));
    });
}

void UIActivityHandler::OpenFromShell()
{
    if (!LocalAgentReady())
        return;
    auto shell = GetActivityShell();
    auto sources = GetActivitySources();
    // The password is asked for only when the main window is hidden; a visible window counts as
    // already unlocked and is simply brought forward.
    if (shell && !shell->IsMainWindowVisible() && sources && sources->IsDashboardLocked()) {
        RequestUnlock(nullptr);
        return;
    }
    // Queued at once, so that the item action which follows is queued behind the opening.
    auto self = shared_from_this();
    OnNotificationThread([self] { self->OpenOnNotificationThread(); });
}

void UIActivityHandler::OpenDashboard(bool skipPasswordCheck)
{
    if (!LocalAgentReady())
        return;
    auto shell = GetActivityShell();
    // Skipping the password check does not skip the agent check above: without a ready agent
    // nothing opens either way.
    if (!skipPasswordCheck && shell && !shell->IsMainWindowVisible()) {
        auto sources = GetActivitySources();
        if (sources && sources->IsDashboardLocked()) {
            // Opens once the password is accepted.
            RequestUnlock(nullptr);
            return;
        }
    }
    auto self = shared_from_this();
    OnNotificationThread([self] { self->OpenOnNotificationThread(); });
}

void UIActivityHandler::OpenOnNotificationThread()
{
    auto shell = GetActivityShell();
    // The dashboard is built once and kept until CloseDashboard; later openings only bring the
    // window forward.
    if (!dashboard_) {
        dashboard_ = std::make_shared<DashboardWorkflow>();
        // Kept as a bare pointer for quick use at every item change; valid only while dashboard_
        // is set, so the two are set and cleared together.
        dash_ = dashboard_->GetDashViewModel().get();
        if (shell)
            dashboard_->Show(shell->GetWorkflowViewModel());
        // In ascending id order; the table itself keeps none.
        std::vector<const ItemTable::value_type*> entries;
        entries.reserve(items_.size());
        for (const auto& entry : items_)
            entries.push_back(&entry);
        // Pointers to the entries are sorted, not copies, which holds because the table is not
        // changed before the loop below ends. Ids compare as text, so "a10" comes before "a2".
        std::sort(entries.begin(), entries.end(),
                  [](const auto* first, const auto* second) { return first->first < second->first; });
        // Items added while no dashboard existed are delivered here; from now on
        // AddOnNotificationThread passes new ones on itself.
        for (const auto* entry : entries)
            dash_->AddNotification(entry->second);
        if (shell) {
            std::weak_ptr<UIActivityHandler> weak = weak_from_this();
            // The shell keeps this function, so it holds the handler weakly, and closing moves to
            // the notification thread that owns the dashboard.
            shell->OnAppTerminating([weak] {
                OnNotificationThread([weak] {
                    if (auto handler = weak.lock())
                        handler->CloseDashboard();
                });
            });
        }
    }
    if (shell)
        shell->ActivateMainWindow();
}

void UIActivityHandler::CloseDashboard()
{
    // Returns at once when no dashboard is open, so closing twice does no harm.
    if (!dashboard_)
        return;
    auto shell = GetActivityShell();
    auto workflow = shell ? shell->GetWorkflowViewModel() : nullptr;
    if (workflow) {
        // Workflows still open above the dashboard are cancelled from the top down. Each pass must
        // remove the active view or the loop would meet it again, hence the pop below for one that
        // is still there after ending. The loop stops at the first view that is not a workflow,
        // and only then is the sidebar popped.
        while (auto nested = std::dynamic_pointer_cast<DVWorkflowViewModel>(workflow->GetActiveView())) {
            nested->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Cancelled);
            // Ending may already have popped it (its push asked for that).
            if (workflow->GetActiveView() == nested)
                workflow->PopView(nested);
        }
        workflow->PopView(dashboard_->GetSidebarViewModel());
    }
    dash_ = nullptr;
    dashboard_.reset();
}

void UIActivityHandler::RefreshDashboard()
{
    // Without a dashboard there is nothing to refresh: opening one later builds it anew.
    if (dashboard_)
        dashboard_->RefreshDashboard();
}

void UIActivityHandler::ShowSidebarEntry(const std::string& title)
{
    auto self = shared_from_this();
    // Queued behind an opening requested just before from the same thread, so the dashboard exists
    // by the time this step looks for it.
    OnNotificationThread([self, title] {
        if (!self->dashboard_)
            return;
        QObject* sidebar = self->dashboard_->GetSidebarViewModel().get();
        // The method is found by its name at run time, so renaming handleSelection or changing its
        // parameter type would not show as a compile error here. The automatic connection runs it
        // on the sidebar's own thread.
        QMetaObject::invokeMethod(sidebar, "handleSelection", Qt::AutoConnection, Q_ARG(QString, QmlText(title)));
    });
}

UIActivityHandler::GuardStep UIActivityHandler::DecideGuard(const std::weak_ptr<UIActivityHandler>& weak,
                                                            std::shared_ptr<UIActivityHandler>& handler)
{
    // Also hands the locked handler to the caller. It may be empty when the answer is RunNow,
    // since a handler that is gone leads to that answer as well.
    handler = weak.lock();
    auto shell = GetActivityShell();
    auto sources = GetActivitySources();
    if (!handler || !shell || shell->IsMainWindowVisible())
        return GuardStep::RunNow;
    // The item has just asked to open the main window: without a password the action follows the
    // opening, so its window lands above the dashboard; with one it waits for the prompt's answer.
    if (!sources || !sources->IsDashboardLocked())
        return GuardStep::AfterOpening;
    return GuardStep::AfterUnlock;
}

void UIActivityHandler::FollowOpening(std::function<void()> action)
{
    // Takes two hops: first behind the opening already queued on the notification thread, then to
    // the GUI thread. Posting straight to the GUI thread could let the action overtake the
    // opening.
    OnNotificationThread([action = std::move(action)] { DraveneCommon::PostToGuiThread(action); });
}

// --- Notifications ----------------------------------------------------------------------------

void UIActivityHandler::HandleNotification(std::shared_ptr<IDVNotification> notification)
{
    using namespace DraveneMIMEEngineCommon;
    if (!notification)
        return;
    const int type = notification->GetNotificationType();
    const HandledNotificationTypes& kinds = HandledTypes();
    std::shared_ptr<IDVNotificationSender> sender = notification->GetSender();
    // Everything the notification adds or removes runs in this call when it runs here at once.
    std::optional<DispatchScope> scope;
    // Where work is queued instead, no scope is installed, because the additions then run later,
    // outside this call, and must fetch the shell themselves.
    if (RunsHereAtOnce())
        scope.emplace(this);
    auto profileOf = [&notification]() -> std::shared_ptr<IVMRProfile> {
        auto carried = std::dynamic_pointer_cast<VMRProfileNotificationBase>(notification);
        return carried ? carried->GetProfile() : nullptr;
    };

    // The type ids are allotted at run time, so this is a chain of comparisons and not a switch. A
    // type that matches none of them is ignored.
    if (type == kinds.statsUpdated || type == kinds.syncEnd) {
        RefreshDashboard();
    } else if (type == kinds.willDelete) {
        if (auto profile = profileOf())
            HandleProfileWillDelete(profile);
    } else if (type == kinds.syncProgress) {
        // Three kinds of senders report progress, tried in this order: a profile, an agent through
        // its interface, and a SnapshotAgent, which is replaced by the agent found under its id.
        // The sender is moved away only in the first branch, so the later casts still see it.
        if (auto* profile = SenderCast<IVMRProfile>(sender.get()))
            HandleProfileProgress(SenderAs(std::move(sender), profile));
        else if (auto agent = std::dynamic_pointer_cast<ISnapshotAgent>(sender))
            HandleSnapshotProgress(agent);
        else if (auto snapshot = std::dynamic_pointer_cast<SnapshotAgent>(sender))
            HandleSnapshotProgress(FindSnapshotAgent(snapshot->GetSnapshotAgentId()));
    } else if (type == kinds.newFolders) {
        if (auto profile = profileOf())
            HandleNewFolders(profile);
    } else if (type == kinds.newProfile) {
        auto profile = profileOf();
        // Only a backup profile affects the sync-all reminder, but the dashboard is refreshed for
        // any new profile, even when the notification carries none.
        if (profile && profile->GetProfileType() == ProfileKindBackup)
            ShowSyncAllNotification();
        RefreshDashboard();
    } else if (type == kinds.senderStatus) {
        // A profile and a space can both send this status; the space is passed by reference, and
        // sender keeps it alive for the call.
        if (auto* profile = SenderCast<IVMRProfile>(sender.get())) {
            if (profile->GetProfileType() == ProfileKindBackup)
                ShowSyncAllNotification();
        } else if (auto* space = SenderCast<ISpace>(sender.get())) {
            HandleSpaceStatus(*space);
        }
    } else if (type == kinds.securityUpdated) {
        auto sources = GetActivitySources();
        // The reminder goes once security is set up; an update that leaves it not set up keeps the
        // item as it is.
        if (sources && sources->IsSecuritySetUp())
            RemoveItem(ActivityIds::kSetupSecurity);
    } else if (type == kinds.errorReported) {
        if (auto profile = profileOf())
            HandleProfileErrors(profile);
    } else if (type == kinds.versionUpdate) {
        ShowUpgradeNotification();
    } else if (type == kinds.snapshotAgentUpdated) {
        ShowAutoCopyUSBNotification();
        RefreshDashboard();
    } else if (type == kinds.exportStarted) {
        HandleExportStarted(notification);
    } else if (type == kinds.exportEnded) {
        HandleExportEnded(notification);
    } else if (type == kinds.taskUpdated) {
        if (auto* task = SenderCast<AppTaskBase>(sender.get()))
            HandleTaskUpdated(SenderAs(std::move(sender), task));
    }
}

}  // namespace VMRAppCommon
