// 10k mixed engine notifications (backup progress and results, task runs and results, space
// status, profile errors) through the activity centre's HandleNotification with the dashboard
// open, against the same ItemObjectList operations called directly: each in the tray's list and
// in the dashboard's list of the item's type. The goal is the centre at or below 3 times the
// lists' own time. Beside them: the senders' own changes of state (inside the centre's figure),
// the building of as many items, and the 99th percentile of FindItem asked from a worker while
// the notification thread delivers.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "agents/spaces/ClientSpace.h"
#include "agents/spaces/ISpace.h"
#include "assets/SyncProgressData.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/ThreadTargets.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "tasks/AppTaskUpdatedNotification.h"
#include "tasks/TaskText.h"
#include "tests/profiles/engine/MemoryProfile.h"
#include "tests/support/TempDir.h"
#include "tests/support/taskdoubles/TaskDoubles.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/DashViewModel.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/ActivitySources.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/DashboardWorkflow.h"
#include "ui/workflows/ActivityItemIds.h"
#include "ui/workflows/UIActivityHandler.h"

namespace {

using namespace VMRAppCommon;
using Notification = std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>;
using ItemPtr = std::shared_ptr<DVUINotificationItem>;

constexpr int kNotifications = 10000;

QObject& Anchor()
{
    static QObject anchor;
    return anchor;
}

// The tray list as the application keeps it. While recording, every list operation of the mix is
// written down in order — each call on the tray's list, and each change of the dashboard's three
// lists as the lists themselves announce it — so that the baseline can repeat exactly those.
class BenchShell : public IActivityShell {
public:
    enum ListIndex { TrayList = 0, NotificationList = 1, TaskList = 2, ActivityList = 3, ListCount = 4 };
    struct Operation {
        int list;
        bool add;
        ItemPtr item;
    };
    BenchShell() : tray(std::make_unique<ItemObjectList>(nullptr, &CompareNotificationItems)) {}
    void ShowDesktopNotification(ItemPtr item, bool) override
    {
        if (recording)
            operations.push_back({TrayList, true, item});
        tray->AddObject(item);
    }
    void RemoveDashNotification(ItemPtr item) override
    {
        if (recording)
            operations.push_back({TrayList, false, item});
        QObject* target = item.get();
        tray->RemoveObjects([target](const ItemObjectList::Item& entry) { return entry.get() == target; });
    }
    void SetDashboardOpener(std::function<void()>) override {}
    void ActivateMainWindow() override {}
    bool IsMainWindowVisible() override { return true; }
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() override { return workflow; }
    bool LoadQml(const std::string&, const std::string&, QObject*) override { return false; }
    void OnAppTerminating(std::function<void()>) override {}

    // Records the insertions into and removals from the dashboard's lists.
    void RecordDashboard(const DashViewModel& dash)
    {
        const std::pair<QObject*, int> lists[] = {{dash.GetNotificationList(), NotificationList},
                                                  {dash.GetTaskList(), TaskList},
                                                  {dash.GetActivityList(), ActivityList}};
        for (const auto& [object, index] : lists) {
            auto* list = static_cast<ItemObjectList*>(object);
            auto record = [this, list, index = index](int row, bool add) {
                if (!recording)
                    return;
                auto* item = static_cast<DVUINotificationItem*>(list->getObjectAtIndex(row));
                operations.push_back({index, add, std::static_pointer_cast<DVUINotificationItem>(item->shared_from_this())});
            };
            QObject::connect(list, &QAbstractItemModel::rowsInserted, &Anchor(),
                             [record](const QModelIndex&, int first, int) { record(first, true); });
            QObject::connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, &Anchor(),
                             [record](const QModelIndex&, int first, int) { record(first, false); });
        }
    }

    std::unique_ptr<ItemObjectList> tray;
    std::shared_ptr<DVWorkflowViewModel> workflow = MakeViewModel<DVWorkflowViewModel>();
    bool recording = false;
    std::vector<Operation> operations;
};

class BenchProfile : public ProfileEngineTest::MemoryProfile {
public:
    BenchProfile(const std::string& uid) : MemoryProfile(u"Profile " + std::u16string(uid.begin(), uid.end()), uid, u"/nonexistent", 0) {}
    int GetStatus() override { return ProfileSyncRunning; }
    uint64_t GetFlags() override { return 0; }
    void GetReportedErrors(std::set<std::string>& errors) override
    {
        if (withErrors)
            errors.insert("com.orvane.error");
    }
    bool withErrors = false;
};

class BenchSources : public IActivitySources {
public:
    int GetLocalAgentState() override { return 2; }
    bool GetLocalProfiles(const ProfileFilter&, std::vector<std::shared_ptr<IVMRProfile>>&) override { return true; }
    std::shared_ptr<IVMRProfile> GetLocalProfileByUID(const std::string&) override { return nullptr; }
    std::shared_ptr<IVMRProfile> GetAgentProfile(const std::string&, const std::string&) override { return nullptr; }
    bool IsSecuritySetUp() override { return true; }
    bool IsDashboardLocked() override { return false; }
    bool Authenticate(bool, const std::string&) override { return false; }
    std::vector<std::shared_ptr<ISnapshotAgent>> GetSnapshotAgents() override { return {}; }
    bool FindUSBLabel(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
};

class BenchTask : public VelmoorTaskTest::ScriptedAppTask {
public:
    using ScriptedAppTask::ScriptedAppTask;
};

// One notification with the change of state it reports, applied just before delivery, and
// which sender of the mix sent it (for the lean centre below).
enum class StepKind { Progress, Task, Space, Errors };
struct Step {
    std::function<void()> change;
    Notification notification;
    StepKind kind = StepKind::Progress;
    size_t sender = 0;
};

struct Mix {
    Mix()
    {
        for (int i = 0; i < 20; ++i)
            profiles.push_back(std::make_shared<BenchProfile>("P" + std::to_string(i)));
        for (int i = 0; i < 5; ++i)
            tasks.push_back(std::make_shared<BenchTask>(VelmoorTaskTest::kScriptedTaskClassId, "T" + std::to_string(i),
                                                        L"Restore", nullptr, 0, folder.Path().u16string(), nullptr));
        for (int i = 0; i < 3; ++i)
            spaces.push_back(std::make_shared<ClientSpaceLocal::ClientSpace>(u"Space", "S" + std::to_string(i),
                                                                           DVFileSystem::DVPath(), 1, 0));
        for (int n = 0; n < kNotifications; ++n) {
            const int kind = n % 10;
            if (kind < 5) {
                auto profile = profiles[n % profiles.size()];
                const bool ended = kind == 4;
                steps.push_back({[profile, ended, n] {
                                     auto record = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
                                     record->phase = ended ? DraveneMIMEEngineCommon::SyncProgressEnd
                                                           : DraveneMIMEEngineCommon::SyncProgressUpdate;
                                     record->overallPercent = n % 100;
                                     profile->SetSyncProgress(record);
                                 },
                                 std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(profile),
                                 StepKind::Progress, static_cast<size_t>(n) % profiles.size()});
            } else if (kind < 7) {
                auto task = tasks[n % tasks.size()];
                const bool running = (n / 10) % 2 == 0;
                steps.push_back({[task, running] {
                                     if (!running)
                                         task->SetResult(DraveneCommon::OperationSuccess);
                                     task->SetRunState(running ? AppTaskRunning : AppTaskIdle);
                                 },
                                 std::make_shared<AppTaskUpdatedNotification>(task), StepKind::Task,
                                 static_cast<size_t>(n) % tasks.size()});
            } else if (kind < 9) {
                auto space = spaces[n % spaces.size()];
                const int status = (n / 10) % 3;
                steps.push_back({[space, status] { space->SetStatus(status); },
                                 std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(space),
                                 StepKind::Space, static_cast<size_t>(n) % spaces.size()});
            } else {
                auto profile = profiles[n % profiles.size()];
                const bool errors = (n / 10) % 2 == 0;
                steps.push_back({[profile, errors] { profile->withErrors = errors; },
                                 std::make_shared<VMRProfileErrorReportedNotification>(profile, "com.orvane.error", 1),
                                 StepKind::Errors, static_cast<size_t>(n) % profiles.size()});
            }
        }
    }
    VelmoorTest::TempDir folder;
    std::vector<std::shared_ptr<BenchProfile>> profiles;
    std::vector<std::shared_ptr<BenchTask>> tasks;
    std::vector<std::shared_ptr<ClientSpaceLocal::ClientSpace>> spaces;
    std::vector<Step> steps;
};

// Without a notification thread the centre does its work on the calling thread, at once.
std::shared_ptr<UIActivityHandler> OpenCentre(const std::shared_ptr<BenchShell>& shell)
{
    SetActivityShell(shell);
    SetActivitySources(std::make_shared<BenchSources>());
    auto handler = std::make_shared<UIActivityHandler>();
    handler->OpenDashboard(true);
    return handler;
}

void HandleNotificationMix(benchmark::State& state)
{
    Mix mix;
    for (auto _ : state) {
        state.PauseTiming();
        auto shell = std::make_shared<BenchShell>();
        auto handler = OpenCentre(shell);
        state.ResumeTiming();
        for (const auto& step : mix.steps) {
            step.change();
            handler->HandleNotification(step.notification);
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(shell->tray->GetCount());
        handler.reset();
        SetActivityShell(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// The senders' own changes of state that the mix applies before each delivery, timed alone: they
// are inside the centre's figure above but are no work of the centre.
void SenderChangesOnly(benchmark::State& state)
{
    Mix mix;
    for (auto _ : state) {
        for (const auto& step : mix.steps)
            step.change();
    }
}

// The mix delivered once with every list operation recorded.
std::vector<BenchShell::Operation> RecordListOperations(const Mix& mix)
{
    auto shell = std::make_shared<BenchShell>();
    auto handler = OpenCentre(shell);
    shell->RecordDashboard(*handler->GetDashboard()->GetDashViewModel());
    shell->recording = true;
    for (const auto& step : mix.steps) {
        step.change();
        handler->HandleNotification(step.notification);
    }
    shell->recording = false;
    auto operations = std::move(shell->operations);
    handler.reset();
    SetActivityShell(nullptr);
    return operations;
}

// Held by a benchmark, the recorded items would stay children of the GUI thread's object, and every
// item dropped while they live would first be searched for among them: they are moved to a parent
// of their own (not left without one, or the lists would adopt each on its first insertion).
void SetRecordedItemsAside(const std::vector<BenchShell::Operation>& operations)
{
    static QObject aside;
    for (const auto& operation : operations)
        operation.item->setParent(&aside);
}

// Four fresh lists — the tray's and the dashboard's three — and recorded operations applied to them.
class ListReplay {
public:
    ListReplay()
    {
        for (int i = 0; i < BenchShell::ListCount; ++i)
            lists_.push_back(std::make_unique<ItemObjectList>(nullptr, &CompareNotificationItems));
    }
    void Apply(const std::vector<BenchShell::Operation>& operations)
    {
        for (const auto& operation : operations) {
            ItemObjectList& list = *lists_[static_cast<size_t>(operation.list)];
            if (operation.add) {
                list.AddObject(operation.item);
            } else {
                QObject* target = operation.item.get();
                list.RemoveObjects([target](const ItemObjectList::Item& entry) { return entry.get() == target; });
            }
        }
    }
    qint64 TrayCount() const { return lists_.front()->GetCount(); }

private:
    std::vector<std::unique_ptr<ItemObjectList>> lists_;
};

void ItemListOperationsDirectly(benchmark::State& state)
{
    Mix mix;
    const auto operations = RecordListOperations(mix);
    for (auto _ : state) {
        ListReplay replay;
        replay.Apply(operations);
        benchmark::DoNotOptimize(replay.TrayCount());
    }
    state.counters["operations"] = static_cast<double>(operations.size());
}

// What the lists do not count: building as many items as the mix adds and letting them go.
void ItemsBuiltAndDropped(benchmark::State& state)
{
    Mix mix;
    long added = 0;
    {
        // Held here, the recorded items would stay children of the GUI thread's object, and every
        // item dropped below would first be searched for among them.
        const auto operations = RecordListOperations(mix);
        std::unordered_set<const DVUINotificationItem*> items;
        for (const auto& operation : operations)
            items.insert(operation.item.get());
        added = static_cast<long>(items.size());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto _ : state) {
        for (long i = 0; i < added; ++i) {
            auto item = MakeViewModel<DVUINotificationItem>("com.orvane.syncresult.profile.P1",
                                                            DVUINotificationItem::ACTION_NOTIFICATION, 21,
                                                            "qrc:/Common/Resources/success_64.png", "Profile P1", true);
            item->SetDesc("Last backup successfully completed on 17 December 2026.");
            item->SetAction("qrc:/Common/Resources/info_blue_64.png", [] {});
            benchmark::DoNotOptimize(item.get());
        }
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(added);
}

// A lower bound for the centre: the same steps for this mix written out by hand with nothing
// between them — the senders' getters the items need, one table of items by id, the items built
// with the same ids, types, priorities, icons and texts, and the same list operations in the same
// order (checked against the centre's record) — without the shell and dashboard interfaces, the
// thread checks, the guarded actions or the notification dispatch. The table is a hash table (as
// the centre's) or an ordered map.
struct LeanEntry {
    ItemPtr item;
    int list;
};
template <class Table>
class LeanCentreOf {
public:
    LeanCentreOf()
    {
        for (auto& list : lists_)
            list = std::make_unique<ItemObjectList>(nullptr, &CompareNotificationItems);
    }

    void Deliver(const Mix& mix, const Step& step)
    {
        switch (step.kind) {
        case StepKind::Progress:
            Progress(*mix.profiles[step.sender]);
            break;
        case StepKind::Task:
            Task(*mix.tasks[step.sender]);
            break;
        case StepKind::Space:
            Space(*mix.spaces[step.sender]);
            break;
        case StepKind::Errors:
            Errors(*mix.profiles[step.sender]);
            break;
        }
    }

    std::vector<std::tuple<int, bool, std::string>>* record = nullptr;
    qint64 TrayCount() const { return lists_[BenchShell::TrayList]->GetCount(); }

private:
    using Type = DVUINotificationItem::NotificationType;
    using Entry = LeanEntry;

    static int DashList(const DVUINotificationItem& item)
    {
        switch (item.GetType()) {
        case DVUINotificationItem::PROGRESS_NOTIFICATION:
            return BenchShell::ActivityList;
        case DVUINotificationItem::TASK_NOTIFICATION:
            return BenchShell::TaskList;
        default:
            return BenchShell::NotificationList;
        }
    }
    void ListAdd(int list, const ItemPtr& item)
    {
        if (record)
            record->emplace_back(list, true, item->GetId());
        lists_[static_cast<size_t>(list)]->AddObject(item);
    }
    void ListRemove(int list, const ItemPtr& item, bool recordAlways)
    {
        QObject* target = item.get();
        const qint64 before = lists_[static_cast<size_t>(list)]->GetCount();
        lists_[static_cast<size_t>(list)]->RemoveObjects(
            [target](const ItemObjectList::Item& entry) { return entry.get() == target; });
        if (record && (recordAlways || lists_[static_cast<size_t>(list)]->GetCount() != before))
            record->emplace_back(list, false, item->GetId());
    }
    void Add(ItemPtr item, bool tray)
    {
        const int list = DashList(*item);
        auto [entry, added] = table_.try_emplace(item->GetId(), Entry {item, list});
        if (!added) {
            ListRemove(BenchShell::TrayList, entry->second.item, true);
            ListRemove(entry->second.list, entry->second.item, false);
            entry->second = Entry {item, list};
        }
        if (tray)
            ListAdd(BenchShell::TrayList, item);
        ListAdd(list, item);
    }
    void Remove(const std::string& id)
    {
        auto found = table_.find(id);
        if (found == table_.end())
            return;
        ListRemove(BenchShell::TrayList, found->second.item, true);
        ListRemove(found->second.list, found->second.item, false);
        table_.erase(found);
    }
    DVUINotificationItem* Find(const std::string& id)
    {
        auto found = table_.find(id);
        return found == table_.end() ? nullptr : found->second.item.get();
    }
    static ItemPtr Build(const std::string& id, Type type, int priority, const std::string& icon, const std::string& title)
    {
        return MakeViewModel<DVUINotificationItem>(id, type, priority, icon, title, true);
    }
    static std::function<void()> Action(const std::string& id)
    {
        return [id] { benchmark::DoNotOptimize(id.size()); };
    }

    void Progress(IVMRProfile& profile)
    {
        if (profile.GetFlags() & ProfileMarkedForDeletion)
            return;
        const auto progress = profile.GetSyncProgress();
        const std::string uid = profile.GetProfileUID();
        id_.assign(ActivityIds::kSyncOutdated).append(uid);
        Remove(id_);
        id_.assign(ActivityIds::kSyncProgress).append(uid);
        if (progress && progress->phase != DraveneMIMEEngineCommon::SyncProgressEnd) {
            DVUINotificationItem* item = Find(id_);
            if (!item) {
                const int status = profile.GetStatus();
                const char* operation = status == ProfileReindexing         ? "Indexing."
                                        : status == ProfileUpgradeRequired ? "Upgrading Database."
                                                                           : "Backing Up.";
                auto built = Build(id_, Type::PROGRESS_NOTIFICATION, 20, GetSourceTypeIconPath(profile.GetSourceType()),
                                   DraveneStringUtilities::UTF16ToUTF8(profile.GetProfileName()) + ": " + operation);
                built->SetAction("qrc:/Common/Resources/close_gray_64.png", Action(id_));
                built->SetAuxAction(Action(id_));
                item = built.get();
                Add(std::move(built), true);
            }
            item->SetProgress(progress->overallPercent);
            return;
        }
        Remove(id_);
        id_.assign(ActivityIds::kSyncResult).append(uid);
        Remove(id_);
        const ProfileSyncStatus status = profile.GetLastSyncStatus();
        auto item = Build(id_, Type::ACTION_NOTIFICATION, 21, GetStatusLevelIconPath(status.status),
                          DraveneStringUtilities::UTF16ToUTF8(profile.GetProfileName()));
        item->SetDesc(status.GetDescription());
        item->SetAction("qrc:/Common/Resources/info_blue_64.png", Action(id_));
        Add(std::move(item), status.status == SyncFailed);
    }

    void Errors(IVMRProfile& profile)
    {
        id_.assign(ActivityIds::kShowError).append(profile.GetProfileUID());
        std::set<std::string> errors;
        profile.GetReportedErrors(errors);
        if (errors.empty()) {
            Remove(id_);
            return;
        }
        auto item = Build(id_, Type::ACTION_NOTIFICATION, 110, "qrc:/Common/Resources/error_64.png",
                          "Errors in profile: " + DraveneStringUtilities::UTF16ToUTF8(profile.GetProfileName()));
        item->SetDesc("Please check Profile Log for details.");
        item->SetAction("qrc:/Common/Resources/settings_64.png", Action(id_));
        Add(std::move(item), true);
    }

    void Task(AppTaskBase& task)
    {
        const std::string taskId = task.GetTaskId();
        id_.assign(ActivityIds::kTaskProgress).append(taskId);
        other_.assign(ActivityIds::kTaskResult).append(taskId);
        if (task.GetFlags() & 0x200) {
            Remove(id_);
            Remove(other_);
            return;
        }
        const int runState = task.GetRunState();
        if (runState == AppTaskRunning) {
            DVUINotificationItem* item = Find(id_);
            if (!item) {
                auto built = Build(id_, Type::PROGRESS_NOTIFICATION, 20, "qrc:/Common/Resources/retrieve_data_64.png",
                                   "Task: " + TaskTitleToUTF8(task.GetTitle()));
                built->SetAction("qrc:/Common/Resources/stop_64.png", Action(taskId));
                built->SetAuxAction(Action(taskId));
                item = built.get();
                Add(std::move(built), true);
            }
            item->SetProgress(task.GetProgress());
            Remove(other_);
            return;
        }
        Remove(id_);
        const int state = task.GetState();
        if (Find(other_) || state == 4)
            return;
        auto item = Build(other_, Type::ACTION_NOTIFICATION, 21, GetStatusLevelIconPath(static_cast<unsigned>(state)),
                          "Task: " + TaskTitleToUTF8(task.GetTitle()));
        item->SetDesc(TaskResultSentence(state, !task.GetUserPrompts().empty()));
        item->SetAction("qrc:/Common/Resources/info_blue_64.png", Action(taskId));
        Add(std::move(item), true);
    }

    void Space(ISpace& space)
    {
        id_.assign(ActivityIds::kSpaceStatus).append(space.GetUID());
        Remove(id_);
        const int status = space.GetStatus();
        if (status == SpaceNeedsAuthorization && !(space.GetFlags() & kSpaceDeleteWhenUnused)) {
            const std::string name = DraveneStringUtilities::UTF16ToUTF8(space.GetName());
            auto item = Build(id_, Type::ACTION_NOTIFICATION, 5, "qrc:/Common/Resources/error_64.png",
                              "Authentication failed for: " + name);
            item->SetDesc("Unable to login to " + name + ".Please provide authentication for this Storage Space.");
            item->SetAction("qrc:/Common/Resources/settings_64.png", Action(id_));
            Add(std::move(item), true);
        } else if (status == SpaceFailed) {
            auto item = Build(id_, Type::INFO_NOTIFICATION, 5, "qrc:/Common/Resources/error_64.png",
                              "Please check internet connectivity");
            item->SetDesc("Unable to reach: " + DraveneStringUtilities::UTF16ToUTF8(space.GetName()));
            Add(std::move(item), true);
        }
    }

    std::unique_ptr<ItemObjectList> lists_[BenchShell::ListCount];
    Table table_;
    std::string id_;
    std::string other_;
};
using LeanCentre = LeanCentreOf<std::unordered_map<std::string, LeanEntry>>;
using OrderedLeanCentre = LeanCentreOf<std::map<std::string, LeanEntry>>;

// The lean centre's list operations as (list, add, id), to compare with the centre's record.
std::vector<std::tuple<int, bool, std::string>> LeanOperations(const Mix& mix)
{
    std::vector<std::tuple<int, bool, std::string>> operations;
    LeanCentre lean;
    lean.record = &operations;
    for (const auto& step : mix.steps) {
        step.change();
        lean.Deliver(mix, step);
    }
    return operations;
}

bool LeanMatchesCentre(const Mix& mix, const std::vector<BenchShell::Operation>& centre)
{
    const auto lean = LeanOperations(mix);
    if (lean.size() != centre.size())
        return false;
    for (size_t i = 0; i < lean.size(); ++i) {
        if (std::get<0>(lean[i]) != centre[i].list || std::get<1>(lean[i]) != centre[i].add ||
            std::get<2>(lean[i]) != centre[i].item->GetId())
            return false;
    }
    return true;
}

template <class Centre>
void LeanCentreFloorWith(benchmark::State& state)
{
    Mix mix;
    const auto recorded = RecordListOperations(mix);
    SetRecordedItemsAside(recorded);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!LeanMatchesCentre(mix, recorded)) {
        state.SkipWithError("the lean centre's list operations differ from the centre's");
        return;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto _ : state) {
        auto lean = std::make_unique<Centre>();
        for (const auto& step : mix.steps) {
            step.change();
            lean->Deliver(mix, step);
        }
        benchmark::DoNotOptimize(lean->TrayCount());
        state.PauseTiming();
        lean.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void LeanCentreFloor(benchmark::State& state)
{
    LeanCentreFloorWith<LeanCentre>(state);
}

// The same with an ordered map of items by id.
void LeanCentreFloorOrderedTable(benchmark::State& state)
{
    LeanCentreFloorWith<OrderedLeanCentre>(state);
}

// The goal's figure measured in turns in one process: the centre, the lists alone and the lean
// centre, each round on fresh objects; medians of the rounds and their ratios to the lists.
void CentreAgainstListsInTurns(benchmark::State& state)
{
    Mix mix;
    const auto operations = RecordListOperations(mix);
    SetRecordedItemsAside(operations);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    using Clock = std::chrono::steady_clock;
    std::vector<double> centre, lists, lean, changes;
    auto millis = [](Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); };
    for (auto _ : state) {
        for (int round = 0; round < 15; ++round) {
            {
                auto shell = std::make_shared<BenchShell>();
                auto handler = OpenCentre(shell);
                const auto start = Clock::now();
                for (const auto& step : mix.steps) {
                    step.change();
                    handler->HandleNotification(step.notification);
                }
                centre.push_back(millis(Clock::now() - start));
                handler.reset();
                SetActivityShell(nullptr);
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The lists' replay runs twice and the second is timed: the centre meets its items
            // freshly built, so the replay should not be the one to meet them cold.
            for (int pass = 0; pass < 2; ++pass) {
                ListReplay replay;
                const auto start = Clock::now();
                replay.Apply(operations);
                if (pass == 1)
                    lists.push_back(millis(Clock::now() - start));
            }
            {
                auto leanCentre = std::make_unique<LeanCentre>();
                const auto start = Clock::now();
                for (const auto& step : mix.steps) {
                    step.change();
                    leanCentre->Deliver(mix, step);
                }
                lean.push_back(millis(Clock::now() - start));
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            {
                const auto start = Clock::now();
                for (const auto& step : mix.steps)
                    step.change();
                changes.push_back(millis(Clock::now() - start));
            }
        }
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    const double listsMs = median(lists);
    state.counters["centre_ms"] = median(centre);
    state.counters["lists_ms"] = listsMs;
    state.counters["lean_ms"] = median(lean);
    state.counters["changes_ms"] = median(changes);
    state.counters["centre_x"] = listsMs > 0 ? median(centre) / listsMs : 0;
    state.counters["lean_x"] = listsMs > 0 ? median(lean) / listsMs : 0;
    // Without the senders' own changes, which both figures contain and neither centre does.
    state.counters["centre_net_x"] = listsMs > 0 ? (median(centre) - median(changes)) / listsMs : 0;
    state.counters["lean_net_x"] = listsMs > 0 ? (median(lean) - median(changes)) / listsMs : 0;
}

void FindItemFromWorker(benchmark::State& state)
{
    QThread notifications;
    notifications.start();
    notifications.moveToThread(&notifications);
    DraveneCommon::SetNotificationThreadObject(&notifications);
    auto shell = std::make_shared<BenchShell>();
    SetActivityShell(shell);
    SetActivitySources(std::make_shared<BenchSources>());
    auto handler = std::make_shared<UIActivityHandler>();
    for (int i = 0; i < 100; ++i) {
        handler->AddItem(MakeViewModel<DVUINotificationItem>("com.orvane.bench." + std::to_string(i),
                                                             DVUINotificationItem::ACTION_NOTIFICATION, i, "", "Item",
                                                             false),
                         true, false);
    }
    std::vector<double> micros;
    for (auto _ : state) {
        std::thread worker([&] {
            for (int i = 0; i < 1000; ++i) {
                const auto start = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(handler->FindItem("com.orvane.bench." + std::to_string(i % 100)));
                micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            }
        });
        worker.join();
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty())
        state.counters["p99_us"] = micros[static_cast<size_t>(static_cast<double>(micros.size() - 1) * 0.99)];
    handler.reset();
    SetActivityShell(nullptr);
    DraveneCommon::SetNotificationThreadObject(nullptr);
    notifications.quit();
    notifications.wait();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

BENCHMARK(HandleNotificationMix)->Unit(benchmark::kMillisecond);
BENCHMARK(SenderChangesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemListOperationsDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemsBuiltAndDropped)->Unit(benchmark::kMillisecond);
BENCHMARK(LeanCentreFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(LeanCentreFloorOrderedTable)->Unit(benchmark::kMillisecond);
BENCHMARK(CentreAgainstListsInTurns)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FindItemFromWorker)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DraveneCommon::SetMainThreadObject(&Anchor());
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    VelmoorBench::PrintCounterGoal(times, "CentreAgainstListsInTurns", "centre_x", 3);
    // The lean centre does the same list operations from the same notifications with nothing
    // else: the floor under the centre's figure.
    double leanX = 0;
    if (times.Counter("CentreAgainstListsInTurns", "lean_x", leanX))
        std::printf("(floor: CentreAgainstListsInTurns's lean_x %.2f)\n", leanX);
    DraveneCommon::SetMainThreadObject(nullptr);
    return 0;
}
