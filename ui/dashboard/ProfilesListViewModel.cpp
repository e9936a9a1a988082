/*
 * Builds the list of profile cards and the activity rows beside it, and keeps both in step with
 * the engine. Engine notifications reach a handler that queues them to the model's thread, where
 * HandleNotification sends each to the export, import or reload path. LoadProfiles walks the
 * agents, leaves out what the filter or the flags exclude, sorts the rest and turns running
 * imports into activity rows instead of cards. Rows are found again by an id made of a prefix and
 * the export number or profile UID, so a finished row replaces the running one under the same id.
 */
#include "ui/dashboard/ProfilesListViewModel.h"

#include <QMetaObject>

#include <algorithm>

#include "agents/IVMRAgentManager.h"
#include "assets/AssetStoreBase.h"
#include "assets/SyncProgressData.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "ui/dashboard/ProfileInfoItem.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ExportNotifications.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/RetrieveWorkflow.h"

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::IDVNotification;
using Type = DVUINotificationItem::NotificationType;

// The two prefixes keep the ids apart: an export number that equals some profile's UID still names
// a different row.
constexpr char kExportIdPrefix[] = "com.orvane.export.process.";
constexpr char kImportIdPrefix[] = "com.orvane.import.process.";
constexpr char kExportIcon[] = "qrc:/Common/Resources/retrieve_data_64.png";
constexpr char kImportIcon[] = "qrc:/Common/Resources/import_data_64.png";
constexpr char kListStopIcon[] = "qrc:/Common/Resources/stop_64.png";
constexpr char kListErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kExportFinished[] = "Export finished. Please check log for details";
constexpr uint64_t kArchivedFlag = 2;
// The mask is 36, and one matching bit is enough: flags 32 give 32 & 36 = 32, so the profile is
// left out, while flags 2 give 2 & 36 = 0, so an archived profile is still listed.
constexpr uint64_t kHiddenFlags = 4 | 32;

// The id is captured by value, so the predicate stays valid after the caller's string is gone.
// Items of another class never match.
ItemObjectList::Predicate HasId(const std::string& id)
{
    return [id](const ItemObjectList::Item& item) {
        auto* shown = qobject_cast<DVUINotificationItem*>(item.get());
        return shown && shown->GetId() == id;
    };
}

std::shared_ptr<DVUINotificationItem> MakeItem(const std::string& id, Type type, int priority, const std::string& icon,
                                               const std::string& title)
{
    return MakeViewModel<DVUINotificationItem>(std::string(id), type, priority, icon, title, true);
}

// Every (agent, profile) of the engine's agents that have a profile manager, in their order.
template <class Visit>
void ForEachProfile(Visit visit)
{
    auto manager = GetAgentManager();
    if (!manager)
        return;
    for (const auto& agent : manager->GetAllAgents()) {
        auto profiles = agent ? agent->GetProfileManager() : nullptr;
        if (!profiles)
            continue;
        for (const auto& profile : profiles->GetProfiles([](const std::shared_ptr<IVMRProfile>&) { return true; })) {
            if (profile && !visit(agent, profile))
                return;
        }
    }
}

// Code unit by code unit as unsigned 16-bit numbers, a proper prefix first.
bool NameLess(const std::u16string& a, const std::u16string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return uint16_t(x) < uint16_t(y); });
}

}  // namespace

std::string ExportStatusText(int status)
{
    switch (status) {
    case 0:
        return "Operation Succeeded.";
    case 1:
        return "Operation Canceled.";
    // Every status other than 0 and 1, negative ones included, reads as a failure.
    default:
        return "Operation Failed.";
    }
}

// The keys are, in order, the agent's display name, archived or not, the profile type and the
// profile name. The first key that differs decides, and two equal items give false both ways
// round, as std::sort requires.
bool ProfileComesFirst(const std::shared_ptr<QObject>& a, const std::shared_ptr<QObject>& b)
{
    auto* first = qobject_cast<ProfileInfoItem*>(a.get());
    auto* second = qobject_cast<ProfileInfoItem*>(b.get());
    if (!first || !second || !first->GetProfile() || !second->GetProfile())
        return false;
    const auto& agentA = first->GetAgent();
    const auto& agentB = second->GetAgent();
    // Two agents with the same display name are not told apart here; their profiles are mixed and
    // ordered by the later keys.
    if (agentA != agentB && agentA) {
        const std::u16string nameA = agentA->GetDisplayName();
        const std::u16string nameB = agentB ? agentB->GetDisplayName() : std::u16string();
        if (nameA != nameB)
            return NameLess(nameA, nameB);
    }
    const bool archivedA = first->GetProfile()->GetFlags() & kArchivedFlag;
    const bool archivedB = second->GetProfile()->GetFlags() & kArchivedFlag;
    // Reached with one of the two archived, so a comes first exactly when it is the one that is
    // not: archived profiles sink to the end of their agent's group.
    if (archivedA != archivedB)
        return !archivedA;
    const int typeA = first->GetProfile()->GetProfileType();
    const int typeB = second->GetProfile()->GetProfileType();
    if (typeA != typeB)
        return typeA < typeB;
    return NameLess(first->GetProfile()->GetProfileName(), second->GetProfile()->GetProfileName());
}

ProfilesListViewModel::ProfilesListViewModel(ProfileListFilter filter)
    : taskList_(new ItemObjectList(this, nullptr)), profileList_(new ItemObjectList(this, nullptr))
{
    // The handler only hands the notification to the model's thread: the destructor's removal of
    // the handler waits for a running call, which must never wait for the GUI thread in turn.
    // A hand-over that arrives after the model is gone is dropped with it.
    handler_ = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
        [this](std::shared_ptr<IDVNotification> notification) {
            // The model is the context object of the queued call, which is what makes Qt run it on
            // the model's thread and discard it when the model is destroyed.
            QMetaObject::invokeMethod(
                this, [this, notification] { HandleNotification(notification); }, Qt::QueuedConnection);
        });
    // Registered before the first load, so a profile that is announced while the load walks the
    // agents leads to a queued reload instead of being missed.
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler(
        {NewVMRProfileNotification::TypeId(), VMRProfileWillDeleteNotification::TypeId(),
         ExportStartedNotification::TypeId(), ExportEndedNotification::TypeId(),
         DraveneMIMEEngineCommon::SyncProgressUpdateNotification::TypeId()},
        handler_);
    LoadProfiles(std::move(filter));
    MoveToGuiThread();
}

ProfilesListViewModel::~ProfilesListViewModel()
{
    // The handler holds a bare pointer to this model, so it has to be removed before the members
    // are destroyed.
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(handler_);
}

// Returns a copy, so the filter is called later without the lock held.
ProfileListFilter ProfilesListViewModel::CurrentFilter()
{
    std::lock_guard<std::mutex> hold(filterLock_);
    return profileFilter_;
}

void ProfilesListViewModel::LoadProfiles(ProfileListFilter filter)
{
    {
        // This lock ends before the load lock is taken, so CurrentFilter does not wait for a whole
        // rebuild.
        std::lock_guard<std::mutex> hold(filterLock_);
        profileFilter_ = filter;
    }
    // Held for the whole rebuild, so two loads cannot mix their cards. The mutex is not recursive:
    // nothing called from here, EnsureImportRow included, may call LoadProfiles.
    std::lock_guard<std::mutex> hold(loadLock_);
    profileList_->Clear();
    std::vector<ItemObjectList::Item> items;
    std::vector<std::shared_ptr<IVMRProfile>> running;
    ForEachProfile([&](const std::shared_ptr<IVMRAgent>& agent, const std::shared_ptr<IVMRProfile>& profile) {
        // An empty filter lists nothing; it does not mean that everything is accepted.
        if (!filter || !filter(agent, profile))
            return true;
        // Tested before the import case, so a running import with a hidden flag gets neither a
        // card nor a row from this load.
        if (profile->GetFlags() & kHiddenFlags)
            return true;
        if (profile->GetProfileType() == ProfileKindImport && profile->GetStatus() == ProfileSyncRunning) {
            // A running import is shown as its activity, also before (or without) its first step
            // of progress: the page is never empty while a profile exists.
            running.push_back(profile);
            return true;
        }
        items.push_back(MakeViewModel<ProfileInfoItem>(agent, profile));
        return true;
    });
    // Sorted before the list sees the cards, which then arrive in one call and already in their
    // final order.
    std::sort(items.begin(), items.end(), ProfileComesFirst);
    if (!items.empty())
        profileList_->AddObjects(std::move(items));
    for (const auto& profile : running)
        EnsureImportRow(profile);
}

// Returns the running row if there is one and otherwise makes it, so repeated calls during one
// import keep a single row. LoadProfiles and HandleImportProgress both rely on this.
std::shared_ptr<DVUINotificationItem> ProfilesListViewModel::EnsureImportRow(const std::shared_ptr<IVMRProfile>& profile)
{
    const std::string id = kImportIdPrefix + profile->GetProfileUID();
    if (auto found = std::dynamic_pointer_cast<DVUINotificationItem>(taskList_->FindObject(HasId(id))))
        if (found->GetType() == Type::PROGRESS_NOTIFICATION)
            return found;
    // What is left under this id is the result of an earlier run. It goes first, since a later
    // lookup by id must find the new running row.
    while (taskList_->FindObject(HasId(id)))
        taskList_->RemoveObjects(HasId(id));
    const std::string name = DraveneStringUtilities::UTF16ToUTF8(profile->GetProfileName());
    auto row = MakeItem(id, Type::PROGRESS_NOTIFICATION, 20, kImportIcon, name + ": Importing Data.");
    // The row must not keep the profile alive. Once the profile is gone the stop button does
    // nothing; while a cancel runs, the detached closure holds its own strong reference.
    std::weak_ptr<IVMRProfile> weakProfile = profile;
    row->SetAction(kListStopIcon, [weakProfile] {
        // The run is stopped from its own worker: the GUI thread does not wait for it.
        if (auto importing = weakProfile.lock())
            DraveneCommon::RunDetached([importing] { importing->CancelSync(false); });
    });
    taskList_->AddObject(row);
    return row;
}

void ProfilesListViewModel::HandleNotification(const std::shared_ptr<IDVNotification>& notification)
{
    if (!notification)
        return;
    const int type = notification->GetNotificationType();
    if (type == ExportStartedNotification::TypeId())
        HandleExportStarted(notification);
    else if (type == ExportEndedNotification::TypeId())
        HandleExportEnded(notification);
    else if (type == DraveneMIMEEngineCommon::SyncProgressUpdateNotification::TypeId()) {
        // The sender's type is checked before the cast, so progress from other kinds of sender is
        // ignored. A failed cast gives null, which HandleImportProgress turns away.
        auto sender = notification->GetSender();
        if (sender && sender->GetSenderType() == IVMRProfile::SenderTypeId())
            HandleImportProgress(std::dynamic_pointer_cast<IVMRProfile>(sender));
    } else {
        // The types left over are the new and the soon-deleted profile; both rebuild the whole
        // list with the filter last set.
        LoadProfiles(CurrentFilter());
    }
}

// Adds a running row only when the exported store belongs to a profile that passes the page's
// filter. The caller has already ruled out a null notification.
void ProfilesListViewModel::HandleExportStarted(const std::shared_ptr<IDVNotification>& notification)
{
    auto started = std::dynamic_pointer_cast<ExportStartedNotification>(notification);
    auto progress = started ? started->GetProgressViewModel() : nullptr;
    auto store = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::AssetStoreBase>(notification->GetSender());
    if (!progress || !store)
        return;
    const ProfileListFilter filter = CurrentFilter();
    bool listed = false;
    ForEachProfile([&](const std::shared_ptr<IVMRAgent>& agent, const std::shared_ptr<IVMRProfile>& profile) {
        if (!filter || !filter(agent, profile))
            return true;
        for (const auto& held : profile->GetStores(1000)) {
            // Compared by pointer: it has to be the same store object, not one with equal content.
            // Returning false then ends the walk over all agents.
            if (held == store) {
                listed = true;
                return false;
            }
        }
        return true;
    });
    if (!listed)
        return;
    const std::string id = kExportIdPrefix + ExportNumberOf(progress.get());
    auto item = MakeItem(id, Type::PROGRESS_NOTIFICATION, 10, kExportIcon,
                         DraveneStringUtilities::UTF16ToUTF8(started->GetTitle()));
    // The export sets its total after announcing its start: the total is read at each step. The
    // connection goes with the page, so the page is alive whenever the relay runs.
    std::weak_ptr<DVUINotificationItem> weakItem = item;
    const ProgressViewModel* page = progress.get();
    QObject::connect(
        progress.get(), &ProgressViewModel::progressChanged, item.get(),
        [weakItem, page](double value) {
            if (auto shown = weakItem.lock())
                shown->SetProgress(ExportProgressPercent(value, page->GetTotalValue()));
        },
        Qt::DirectConnection);
    // The row holds the export's progress weakly, so a row left on the page does not prolong its
    // life.
    std::weak_ptr<ProgressViewModel> weakProgress = progress;
    item->SetAction(kListStopIcon, [weakProgress] {
        if (auto running = weakProgress.lock())
            running->Cancel();
    });
    // Added last, when the progress relay and the stop action are in place, so the row is complete
    // once the list shows it.
    taskList_->AddObject(item);
}

void ProfilesListViewModel::HandleExportEnded(const std::shared_ptr<IDVNotification>& notification)
{
    auto ended = std::dynamic_pointer_cast<ExportEndedNotification>(notification);
    if (!ended)
        return;
    const std::string id = kExportIdPrefix + ended->GetExportNumber();
    auto running = taskList_->FindObject(HasId(id));
    // Without a running row the export was not one of this page's, so its end is not shown either.
    if (!running)
        return;
    while (taskList_->FindObject(HasId(id)))
        taskList_->RemoveObjects(HasId(id));
    // The finished row takes over the title of the running one. The reference in running keeps
    // that object readable although the list has just dropped it.
    auto item = MakeItem(id, Type::INFO_NOTIFICATION, 10, ended->GetVerdictIcon(),
                         Utf8Text(running->property("title").toString()));
    // Result 1 reads "Operation Canceled. Export finished. Please check log for details".
    item->SetDesc(ExportStatusText(ended->GetResult()) + " " + kExportFinished);
    taskList_->AddObject(item);
    notificationIds_.push_back(id);
}

// Called for each progress notification of a profile. A record that is not at its end phase
// updates the running row; a missing record or the end phase turns the row into a result.
void ProfilesListViewModel::HandleImportProgress(const std::shared_ptr<IVMRProfile>& profile)
{
    if (!profile || profile->GetProfileType() != ProfileKindImport)
        return;
    auto manager = GetAgentManager();
    // The notification names only the profile, so the filter is asked with the local agent, which
    // is null when there is no manager.
    auto agent = manager ? manager->GetLocalAgent() : nullptr;
    const ProfileListFilter filter = CurrentFilter();
    if (!filter || !filter(agent, profile))
        return;
    const std::string id = kImportIdPrefix + profile->GetProfileUID();
    const std::string name = DraveneStringUtilities::UTF16ToUTF8(profile->GetProfileName());
    auto record = profile->GetSyncProgress();
    if (record && record->phase != DraveneMIMEEngineCommon::SyncProgressEnd) {
        // Must be asked before EnsureImportRow, after which a row with this id always exists.
        const bool shown = taskList_->FindObject(HasId(id)) != nullptr;
        auto row = EnsureImportRow(profile);
        // With the first row the list is rebuilt, because LoadProfiles leaves out the card of an
        // import that is now running.
        if (!shown)
            LoadProfiles(filter);
        row->SetProgress(record->overallPercent);
        return;
    }
    while (taskList_->FindObject(HasId(id)))
        taskList_->RemoveObjects(HasId(id));
    const auto last = profile->GetLastSyncStatus();
    const std::string icon = last.status == 2 ? std::string(kListErrorIcon) : GetSourceTypeIconPath(profile->GetSourceType());
    auto item = MakeItem(id, Type::INFO_NOTIFICATION, 140, icon, name + ": Import finished.");
    item->SetDesc(last.GetDescription());
    taskList_->AddObject(item);
    // Rebuilt again so that the import, once its status is no longer running, gets its card back.
    LoadProfiles(filter);
    // A repeated end stores the id twice, which is harmless: clearNotifications finds nothing left
    // on the second pass.
    notificationIds_.push_back(id);
}

QObject* ProfilesListViewModel::GetProfileList() const
{
    return profileList_;
}

QObject* ProfilesListViewModel::GetTaskList() const
{
    return taskList_;
}

void ProfilesListViewModel::handleBackClicked()
{
    // Calling an empty std::function throws, so without an installed handler the click is ignored.
    if (backHandler_)
        backHandler_();
}

void ProfilesListViewModel::handleOpenAgents()
{
    if (openAgentsHandler_)
        openAgentsHandler_();
}

// "Export Data": the retrieve workflow over the card's profile, on the main window's stack.
void ProfilesListViewModel::handleRetrieve(QString agentuid, QString profileuid)
{
    std::shared_ptr<IVMRProfile> found;
    const std::string agentId = Utf8Text(agentuid);
    const std::string profileId = Utf8Text(profileuid);
    ForEachProfile([&](const std::shared_ptr<IVMRAgent>& agent, const std::shared_ptr<IVMRProfile>& profile) {
        // Both UIDs must match, and the walk ends at the first profile that does.
        if (agent->GetUID() != agentId || profile->GetProfileUID() != profileId)
            return true;
        found = profile;
        return false;
    });
    auto shell = GetActivityShell();
    auto main = shell ? shell->GetWorkflowViewModel() : nullptr;
    // The profile may have gone since the card was drawn, or there may be no main window; the
    // click then has no effect.
    if (!found || !main)
        return;
    auto workflow = RetrieveWorkflow::Create(false);
    workflow->profiles = {found};
    main->PushWorkflow(workflow, false);
}

// Removes the finished rows recorded by HandleExportEnded and HandleImportProgress, then forgets
// their ids.
void ProfilesListViewModel::clearNotifications()
{
    for (const auto& id : notificationIds_) {
        // Only finished rows are named here; a running row under the same id stays.
        const auto predicate = [id](const ItemObjectList::Item& item) {
            auto* shown = qobject_cast<DVUINotificationItem*>(item.get());
            return shown && shown->GetId() == id && shown->GetType() != Type::PROGRESS_NOTIFICATION;
        };
        while (taskList_->FindObject(predicate))
            taskList_->RemoveObjects(predicate);
    }
    notificationIds_.clear();
}

}  // namespace VMRAppCommon
