// The dashboard's refresh over 50 profiles that each hold a year of daily counts, side by side in
// one run with the same engine reads called alone (GetProfileCount, and GetTotalAssetCount and
// GetAssetCountDays of every profile). Reported: each side's time per refresh and their ratio
// (goal: at most 1.5). One profile's count of today grows before every round, so that each refresh
// hands new figures to the views. The refresh is called from a worker, as the activity centre calls it; the
// cards and the chart it hands over are applied on this (GUI) thread between rounds.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/ThreadTargets.h"
#include "core/time/ZoneArithmetic.h"
#include "tests/agents/usb/AgentDoubles.h"
#include "tests/profiles/engine/MemoryProfile.h"
#include "ui/workflows/DashboardWorkflow.h"

namespace {

using namespace VMRAppCommon;
using Clock = std::chrono::steady_clock;
constexpr int kProfiles = 50;
constexpr int kDays = 365;
constexpr int kRounds = 200;

QObject& Anchor()
{
    static QObject anchor;
    return anchor;
}

class YearProfile : public ProfileEngineTest::MemoryProfile {
public:
    // Today's count grows: each refresh has new figures to hand over.
    void Grow()
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        ++assetCountDays.back().count;
        totalAssetCount.fetch_add(1);
    }
    YearProfile(const std::string& uid, int64_t now) : MemoryProfile(u"Profile", uid, u"/nonexistent", 0)
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        for (const int64_t day : Utilities::LastDayStarts(now, kDays, nullptr))
            assetCountDays.push_back({static_cast<uint64_t>(day), static_cast<uint32_t>(day % 97)});
        totalAssetCount.store(123456);
    }
};

class Profiles : public AgentDoubles::ProfileManager {
public:
    ProfileList GetProfiles(std::function<bool(ProfilePtr)> filter) override
    {
        ProfileList out;
        for (const auto& profile : list)
            if (!filter || filter(profile))
                out.push_back(profile);
        return out;
    }
    uint64_t GetProfileCount() override { return list.size(); }
    ProfileList list;
};

struct Engine {
    Engine()
    {
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        auto agent = std::make_shared<AgentDoubles::Agent>("local-agent");
        agent->profiles = profiles;
        agents->agents["local-agent"] = agent;
        for (int i = 0; i < kProfiles; ++i)
            profiles->list.push_back(std::make_shared<YearProfile>("uid-" + std::to_string(i), now));
        first = std::static_pointer_cast<YearProfile>(profiles->list.front());
        SetAgentManager(agents);
    }
    ~Engine() { SetAgentManager(nullptr); }

    // What the refresh reads, alone.
    uint64_t ReadAlone()
    {
        uint64_t sum = 0;
        auto agent = GetAgentManager()->GetLocalAgent();
        auto manager = agent->GetProfileManager();
        sum += manager->GetProfileCount();
        for (const auto& profile : manager->GetProfiles([](ProfilePtr) { return true; })) {
            sum += profile->GetTotalAssetCount();
            for (const auto& day : profile->GetAssetCountDays())
                sum += day.count;
        }
        return sum;
    }

    std::shared_ptr<AgentDoubles::AgentManager> agents = std::make_shared<AgentDoubles::AgentManager>();
    std::shared_ptr<Profiles> profiles = std::make_shared<Profiles>();
    std::shared_ptr<YearProfile> first;
};

void Drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Rounds of each side in turn, so that both meet the same machine load.
void RefreshAgainstTheReadsAlone(benchmark::State& state)
{
    Engine engine;
    auto dashboard = std::make_shared<DashboardWorkflow>();
    Drain();
    for (auto _ : state) {
        double refreshSeconds = 0;
        double readSeconds = 0;
        uint64_t sink = 0;
        for (int round = 0; round < kRounds; ++round) {
            engine.first->Grow();
            std::thread worker([&] {
                auto refresh = [&] {
                    const auto start = Clock::now();
                    dashboard->RefreshDashboard();
                    refreshSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                };
                auto reads = [&] {
                    const auto start = Clock::now();
                    sink += engine.ReadAlone();
                    readSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                };
                // Each side goes first every other round: the first meets the colder caches.
                if (round % 2 == 0) {
                    refresh();
                    reads();
                } else {
                    reads();
                    refresh();
                }
            });
            worker.join();
            Drain();
        }
        benchmark::DoNotOptimize(sink);
        state.counters["refresh_us"] = refreshSeconds / kRounds * 1e6;
        state.counters["reads_us"] = readSeconds / kRounds * 1e6;
        state.counters["ratio"] = readSeconds > 0 ? refreshSeconds / readSeconds : 0;
    }
    dashboard.reset();
    Drain();
}

}  // namespace

BENCHMARK(RefreshAgainstTheReadsAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DraveneCommon::SetMainThreadObject(&Anchor());
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    VelmoorBench::PrintCounterGoal(times, "RefreshAgainstTheReadsAlone", "ratio", 1.5);
    DraveneCommon::SetMainThreadObject(nullptr);
    return 0;
}
