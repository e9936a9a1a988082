// The page "My Backup Profiles" over 200 profiles: LoadProfiles, and backup progress arriving at
// 1,000 notifications a second for 10 s (VELMOOR_PROFILE_LIST_SECONDS shortens it) through the
// real notification centre, side by side in the same run with the same notifications applied to
// a bare ItemObjectList of 200 progress rows (found by id and moved). Reported: each side's CPU
// time and their ratio (goal: at most 2).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/SyncProgressData.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadTargets.h"
#include "tests/agents/usb/AgentDoubles.h"
#include "tests/ui/dashboard/DashboardDoubles.h"
#include "ui/dashboard/ProfilesListViewModel.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/ItemObjectList.h"

namespace {

using namespace VMRAppCommon;
using Clock = std::chrono::steady_clock;
// Engine supplies the profiles, the agent manager and a notification thread, and its Run posts the
// paced progress stream while pumping the GUI thread's events. ProgressAgainstABareList plays that
// stream twice on one Engine, first with the view model alive, then with a handler that updates a
// bare list. CPU time is read around each Run, and the ratio goes out as a counter that main
// checks against the goal.
constexpr int kProfiles = 200;

// First called in main, after the application object exists, so the anchor belongs to the main
// thread.
QObject& Anchor()
{
    static QObject anchor;
    return anchor;
}

// Counts the CPU time of all threads in the process, so work on the notification thread is
// included, while sleeping adds nothing.
double ProcessCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int Seconds()
{
    const char* text = std::getenv("VELMOOR_PROFILE_LIST_SECONDS");
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-5" all fall back to 10,
    // while "3" gives 3.
    const int seconds = text ? std::atoi(text) : 10;
    return seconds > 0 ? seconds : 10;
}

// Hands out its profiles in the order they were added.
class OrderedProfiles : public AgentDoubles::ProfileManager {
public:
    // The filter is ignored: the whole list comes back whatever the caller asks for.
    ProfileList GetProfiles(std::function<bool(ProfilePtr)>) override { return list; }
    ProfileList list;
};

struct Engine {
    Engine()
    {
        notifications.start();
        // From here on, work queued to notifier runs on the notifications thread.
        notifier.moveToThread(&notifications);
        DraveneCommon::SetNotificationThreadObject(&notifier);
        auto agent = std::make_shared<AgentDoubles::Agent>("local-agent");
        // The agent shares this list object, so the profiles added below reach it even though the
        // manager is already set.
        agent->profiles = profiles;
        agents->agents["local-agent"] = agent;
        SetAgentManager(agents);
        for (int i = 0; i < kProfiles; ++i) {
            // For i = 27 the name is "Profile B27" and the UID "uid-27"; the bare list's handler
            // relies on that UID form.
            auto profile = std::make_shared<DashboardTest::TestProfile>(u"Profile " + std::u16string(1, u'A' + i % 26) +
                                                                            DraveneStringUtilities::UTF8ToUTF16(std::to_string(i)),
                                                                        "uid-" + std::to_string(i));
            profiles->list.push_back(profile);
            all.push_back(profile);
        }
    }
    ~Engine()
    {
        // The global pointers are cleared before the thread ends and the members go. A QThread
        // must not be destroyed while running, hence quit and then wait.
        SetAgentManager(nullptr);
        DraveneCommon::SetNotificationThreadObject(nullptr);
        notifications.quit();
        notifications.wait();
    }
    // Posts progress of the profiles in turn at the rate for the seconds, then waits until the
    // GUI thread has nothing left to do.
    void Run(int seconds)
    {
        auto center = DraveneMIMEEngineCommon::DVNotificationCenter::Instance();
        const int total = seconds * 1000;
        const auto start = Clock::now();
        for (int sent = 0; sent < total; ++sent) {
            auto& profile = all[static_cast<size_t>(sent % kProfiles)];
            auto record = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
            record->phase = DraveneMIMEEngineCommon::SyncProgressUpdate;
            record->overallPercent = sent % 100;
            profile->SetSyncProgress(record);
            center->PostNotification(std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(profile));
            // Runs even when the loop is behind schedule and skips the wait below, so GUI work is
            // not left to pile up.
            QCoreApplication::processEvents();
            // Due times count from the start, not from the previous post, so delays do not add up:
            // the 1,000th post is due at 1 s, and a late loop posts without waiting until it has
            // caught up.
            const auto due = start + std::chrono::microseconds(1000LL * (sent + 1));
            while (Clock::now() < due) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                // The sleep keeps the wait from spinning, which would add CPU time to both sides
                // and pull their ratio towards 1.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        // The sleeps alone give at least 100 ms for updates still crossing from the notification
        // thread. This falls inside the measured CPU time on both sides.
        for (int round = 0; round < 50; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QThread notifications;
    QObject notifier;
    std::shared_ptr<AgentDoubles::AgentManager> agents = std::make_shared<AgentDoubles::AgentManager>();
    std::shared_ptr<OrderedProfiles> profiles = std::make_shared<OrderedProfiles>();
    // The same objects in the same order as profiles->list, kept under their concrete type because
    // Run calls SetSyncProgress on them.
    std::vector<std::shared_ptr<DashboardTest::TestProfile>> all;
};

ProfileListFilter Everything()
{
    return [](std::shared_ptr<IVMRAgent>, std::shared_ptr<IVMRProfile>) { return true; };
}

void LoadProfilesOf200(benchmark::State& state)
{
    Engine engine;
    auto model = MakeViewModel<ProfilesListViewModel>(Everything());
    for (auto _ : state) {
        model->LoadProfiles(Everything());
        // Delivers what the load posted within the timed iteration, since no event loop is running
        // here to do it.
        QCoreApplication::sendPostedEvents();
    }
    state.counters["cards"] = static_cast<double>(model->ProfileItems()->GetCount());
    model.reset();
    // Objects released with deleteLater wait for an event loop, so their deletion is delivered by
    // hand while the engine still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ProgressAgainstABareList(benchmark::State& state)
{
    const int seconds = Seconds();
    for (auto _ : state) {
        Engine engine;
        double modelCpu = 0;
        {
            // The inner scope ends the model before the second Run; otherwise its work would also
            // be counted as the bare list's.
            auto model = MakeViewModel<ProfilesListViewModel>(Everything());
            // Events posted while building the model are delivered before the clock is read.
            QCoreApplication::sendPostedEvents();
            const double before = ProcessCpuSeconds();
            engine.Run(seconds);
            modelCpu = ProcessCpuSeconds() - before;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The same stream moving one row each of a bare list.
        auto* list = new ItemObjectList(&Anchor(), nullptr);
        std::vector<std::shared_ptr<DVUINotificationItem>> rows;
        for (int i = 0; i < kProfiles; ++i) {
            rows.push_back(MakeViewModel<DVUINotificationItem>("row." + std::to_string(i),
                                                               DVUINotificationItem::PROGRESS_NOTIFICATION, 0, "",
                                                               "Row", false));
            list->AddObject(rows.back());
        }
        auto handler = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
            [list](std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification) {
                // The list belongs to the GUI thread, so the update is queued there whichever
                // thread calls the handler. The captured notification keeps itself alive until
                // then.
                QMetaObject::invokeMethod(
                    list,
                    [list, notification] {
                        auto profile = std::dynamic_pointer_cast<IVMRProfile>(notification->GetSender());
                        // Drops the four characters of "uid-": "uid-27" becomes "row.27", the id
                        // given to that row above.
                        const std::string id = "row." + profile->GetProfileUID().substr(4);
                        auto found = list->FindObject([&id](const ItemObjectList::Item& item) {
                            return static_cast<DVUINotificationItem*>(item.get())->GetId() == id;
                        });
                        // Reads the profile's record at delivery time, so a delayed update shows
                        // the latest progress, not that of the moment it was posted.
                        auto record = profile->GetSyncProgress();
                        if (found && record)
                            static_cast<DVUINotificationItem*>(found.get())->SetProgress(record->overallPercent);
                    },
                    Qt::QueuedConnection);
            });
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler(
            {DraveneMIMEEngineCommon::SyncProgressUpdateNotification::TypeId()}, handler);
        const double before = ProcessCpuSeconds();
        engine.Run(seconds);
        const double listCpu = ProcessCpuSeconds() - before;
        // The handler holds a plain pointer to the list, so it is removed before the list is
        // deleted. Calls still queued to the list are dropped by Qt with it.
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(handler);
        rows.clear();
        delete list;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        state.counters["model_cpu_s"] = modelCpu;
        state.counters["list_cpu_s"] = listCpu;
        // 3 s for the model against 2 s for the list gives 1.5, within the goal; a zero list time
        // gives 0 instead of a division by zero.
        state.counters["ratio"] = listCpu > 0 ? modelCpu / listCpu : 0;
    }
}

}  // namespace

BENCHMARK(LoadProfilesOf200)->Unit(benchmark::kMillisecond);
// One iteration already plays the stream twice, about 20 s at the default length, so it is not
// repeated.
BENCHMARK(ProgressAgainstABareList)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before any benchmark runs and cleared after the last, so the registered anchor covers
    // every view model made here.
    DraveneCommon::SetMainThreadObject(&Anchor());
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    VelmoorBench::PrintCounterGoal(times, "ProgressAgainstABareList", "ratio", 2);
    DraveneCommon::SetMainThreadObject(nullptr);
    return 0;
}
