// A 20,000-message MBOX folder imported into a new import profile, two ways in one process and in
// turns, so that both meet the same load: through the import workflow as a user drives it (the
// source page, the folder page, the settings page with a local-disk folder; timed from "Save" to
// the workflow's end, which its progress relay gives when the run has ended), and the same set-up
// and import run driven directly through the engine, as bench/whole_job.sh drives a backup. The
// workflow is to add only the set-up of its pages and the relay.
//
// Both arms hand the engine the same record: the direct one is built by the workflow's own
// builder over the same source store and a storage location made as the settings page makes it,
// and both runs go through the profile run queue. Each round reports the wall time and the
// process's CPU time (every thread) of each arm; the rounds take the arms in turns, the first of
// a round alternating, and the closing table gives each round's ratios and the load, so that a
// drift of the machine's load shows.
//
// The corpus is bench/corpus/make_corpus.py's whole-job corpus (VELMOOR_IMPORT_CORPUS names its
// folder; by default the one bench/whole_job.sh leaves in TMPDIR, written here when missing).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/threads/ThreadTargets.h"
#include "core/types/SourceTypeNames.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/StoreInfo.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/managers/SetupInfo.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "tests/support/engine/EngineStart.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/MirrorLocations.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ImportDataWorkflow.h"
#include "ui/workflows/ImportProfileSetup.h"
#include "ui/workflows/SourceSelectionWorkflow.h"

namespace {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using namespace DraveneMIMEEngineCommon;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

constexpr int kMessages = 20000;

fs::path CorpusFolder()
{
    if (const char* named = std::getenv("VELMOOR_IMPORT_CORPUS"))
        return named;
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp ? tmp : "/tmp") / ("velmoor-wholejob-corpus-nested-" + std::to_string(kMessages));
}

// The engine over a private folder, and the corpus's mbox folder with its folder ids.
struct Bench {
    fs::path corpus;
    fs::path home;
    std::unique_ptr<VelmoorTest::EngineStart> engine;
    std::vector<std::string> folderIds;
    // The corpus's mbox folder as a source store, closed: the direct arm's set-up names it.
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> source;
    std::string failure;
    int runs = 0;

    Bench()
    {
        const fs::path folder = CorpusFolder();
        corpus = folder / "mbox";
        if (!fs::exists(corpus)) {
            const std::string command = "python3 '" VELMOOR_SOURCE_DIR "/bench/corpus/make_corpus.py' --out '" +
                                        folder.string() + "' --messages " + std::to_string(kMessages) +
                                        " --folders 12 --nested 4 --min-kb 2 --max-kb 200 --attachments 0.3"
                                        " --duplicates 0.1 --seed 14 --forms mbox > /dev/null";
            if (std::system(command.c_str()) != 0) {
                failure = "the corpus could not be written";
                return;
            }
        }
        char made[] = "/tmp/velmoor-import-bench-XXXXXX";
        if (!::mkdtemp(made)) {
            failure = "no private folder";
            return;
        }
        home = made;
        // The key chain's own password lives under the configuration folder.
        ::setenv("XDG_CONFIG_HOME", (home / "config").string().c_str(), 1);
        engine = std::make_unique<VelmoorTest::EngineStart>(home / "engine");
        if (engine->Start() != 0) {
            failure = "the engine did not start";
            return;
        }
        DraveneMIMEEngineCommon::LocationList locations {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            DVPlatform::FromHostPath(corpus.string()), 0, 0, 0, Utilities::GetUUID(), 0)};
        if (DraveneMIMEEngineCommon::CreateSourceStore(StoreTypeMBOX, u"", "", locations, u"", source, 0, 0) != 0 ||
            source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0) {
            failure = "the corpus's mbox folder could not be read";
            return;
        }
        Walk(source->GetRootFolder(0));
        source->CloseStore(nullptr, nullptr);
    }
    ~Bench()
    {
        if (engine)
            engine->Stop();
        engine.reset();
        if (!home.empty())
            fs::remove_all(home);
    }
    void Walk(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder)
    {
        folder->LoadSubFolders();
        for (const auto& child : folder->GetSubFolders()) {
            folderIds.push_back(child->GetFolderId());
            Walk(child);
        }
    }
    fs::path NextStorage() { return home / ("storage-" + std::to_string(runs++)); }
};

std::unique_ptr<Bench>& BenchHolder()
{
    static std::unique_ptr<Bench> bench;
    return bench;
}

Bench& TheBench()
{
    if (!BenchHolder())
        BenchHolder() = std::make_unique<Bench>();
    return *BenchHolder();
}

// The process's CPU time, every thread: the engine's run, the relay and the pages alike.
double ProcessCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One arm's timed part of one round.
struct ArmTiming {
    double wall = 0;
    double cpu = 0;
    double load = 0;
};

// Round → arm ("direct", "workflow") → its timing, for the closing table.
std::map<int, std::map<std::string, ArmTiming>>& Rounds()
{
    static std::map<int, std::map<std::string, ArmTiming>> rounds;
    return rounds;
}

class ArmClock {
public:
    void Start()
    {
        wallStart_ = std::chrono::steady_clock::now();
        cpuStart_ = ProcessCpuSeconds();
    }
    void Stop()
    {
        wall_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
        cpu_ += ProcessCpuSeconds() - cpuStart_;
    }
    void Report(benchmark::State& state, int round, const std::string& arm) const
    {
        state.counters["cpu_s"] = cpu_;
        state.counters["cpu/wall"] = wall_ > 0 ? cpu_ / wall_ : 0;
        double load[1] = {0};
        ::getloadavg(load, 1);
        Rounds()[round][arm] = {wall_, cpu_, load[0]};
    }

private:
    std::chrono::steady_clock::time_point wallStart_;
    double cpuStart_ = 0;
    double wall_ = 0;
    double cpu_ = 0;
};

// The GUI thread waits as the program's event loop does, woken by its events or by a 10 ms tick
// to look at the condition again: polling in a tight loop would wake it a thousand times a second,
// a cost that the program does not have.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(600))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Ready, with nothing queued: the run's own end, and no further run behind it.
bool UntilIdle(const std::shared_ptr<IVMRProfile>& profile)
{
    return PumpUntil([&] { return ProfileSyncQueue().PendingCount() == 0 && profile->GetStatus() == ProfileReady; },
                     std::chrono::seconds(7200));
}

// The page on top, through nested plain workflows.
ViewStackEntry Shown(const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    ViewStackEntry top;
    auto stack = workflow->GetStack();
    while (!stack.empty()) {
        top = stack.back();
        auto* nested = top.view == DVWorkflowViewModel::kWorkflowView ? qobject_cast<DVWorkflowViewModel*>(top.model.get())
                                                                         : nullptr;
        if (!nested)
            break;
        stack = nested->GetStack();
    }
    return top;
}

void Counters(benchmark::State& state, const std::shared_ptr<IVMRProfile>& profile)
{
    state.counters["messages"] = static_cast<double>(profile ? profile->GetTotalAssetCount() : 0);
    state.counters["messages/s"] = benchmark::Counter(state.counters["messages"], benchmark::Counter::kIsRate);
}

// The workflow's set-up record, built without any page, set up and run through the engine.
void BM_ImportDirect(benchmark::State& state, int round)
{
    Bench& bench = TheBench();
    if (!bench.failure.empty()) {
        state.SkipWithError(bench.failure.c_str());
        return;
    }
    std::shared_ptr<IVMRProfile> profile;
    ArmClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path storage = bench.NextStorage();
        fs::create_directories(storage);
        auto manager = bench.engine->ProfileManager();
        // The storage location as the settings page makes it for a picked local folder.
        std::shared_ptr<SpaceStorageLocation> location;
        if (MakeMirrorLocation(kLocalDiskSpaceUID,
                               DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                                    DVPlatform::FromHostPath(storage.string())),
                               DraveneCommon::DefaultBackupName(StoreTypeMBOX, u""), location) != 1 ||
            !location) {
            state.SkipWithError("the storage location was not made");
            return;
        }
        ImportSetupChoices choices;
        choices.source = bench.source;
        for (const auto& id : bench.folderIds)
            choices.folderStates.emplace_back(id, 1);
        choices.profileName = manager->MakeUniqueProfileName(u"MBOX Direct Import");
        choices.storage.push_back({location});
        state.ResumeTiming();
        clock.Start();
        const std::string uid = Utilities::GetUUID();
        const DVFileSystem::DVPath data =
            DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), manager->GetDataDirectory())
                .Combine(std::u16string_view(DraveneCommon::ProfileTypeName(ProfileKindImport, StoreTypeMBOX, uid)));
        DVFileSystem::CreateFolderTree(data);
        auto setup = BuildImportProfileSetup(choices, data.path, uid);
        setup->agentUID = bench.engine->Agent()->GetUID();
        if (manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile) != 0 || !profile) {
            state.SkipWithError("the profile was not set up");
            return;
        }
        QueueProfileSync(profile, false);
        if (!UntilIdle(profile)) {
            state.SkipWithError("the run did not end");
            return;
        }
        clock.Stop();
    }
    Counters(state, profile);
    clock.Report(state, round, "direct");
}

// The same folder through the pages; the source and the settings are made ready untimed.
void BM_ImportWorkflow(benchmark::State& state, int round)
{
    Bench& bench = TheBench();
    if (!bench.failure.empty()) {
        state.SkipWithError(bench.failure.c_str());
        return;
    }
    std::shared_ptr<IVMRProfile> profile;
    ArmClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path storage = bench.NextStorage();
        fs::create_directories(storage);
        auto workflow = ImportDataWorkflow::Make();
        auto pages = workflow->GetWorkflowViewModel();
        auto ended = std::make_shared<std::atomic<int>>(-1);
        pages->OnWorkflowEnded([ended](Status status) { ended->store(int(status)); });
        auto& source = *workflow->sourceSelection;
        qobject_cast<SelectionViewModel*>(source.fileDialogModel->GetBaseViewModel())
            ->handleItemSelection(QStringLiteral("mbox.file"));
        source.fileDialogModel->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(bench.corpus.string())));
        QObject* folders = nullptr;
        if (!PumpUntil([&] {
                auto top = Shown(pages);
                folders = top.view == "qrc:/StoreContentView.qml" ? top.model.get() : nullptr;
                return folders && folders->property("actionTitle").toString() == QStringLiteral("Continue");
            })) {
            state.SkipWithError("the folder page did not show");
            return;
        }
        QMetaObject::invokeMethod(folders, "handleActionClicked");
        // With import targets about (the direct runs' profiles), the branch choice comes first.
        ProfileSettingsViewModel* settings = nullptr;
        bool branched = false;
        if (!PumpUntil([&] {
                auto top = Shown(pages);
                if (!branched && top.view == "qrc:/ListSelectionView.qml") {
                    if (auto* branches = qobject_cast<SelectionViewModel*>(top.model.get())) {
                        branched = true;
                        branches->handleItemSelection(QStringLiteral("profile.new"));
                    }
                }
                return (settings = qobject_cast<ProfileSettingsViewModel*>(top.model.get())) != nullptr;
            })) {
            state.SkipWithError("the settings page did not show");
            return;
        }
        for (qint64 i = 0; i < settings->AvailableSpaces().GetCount(); ++i) {
            auto* item = qobject_cast<SpaceInfoItem*>(settings->AvailableSpaces().getObjectAtIndex(i));
            if (item && item->GetSpace() && item->GetSpace()->GetUID() == kLocalDiskSpaceUID)
                settings->handleSpaceAddition(i);
        }
        settings->handleLocalFolderSelection(QUrl::fromLocalFile(QString::fromStdString(storage.string())));
        if (!PumpUntil([&] { return settings->BackupStores().size() == 1; })) {
            state.SkipWithError("the storage folder was not taken");
            return;
        }
        const std::string name = settings->GetEditedName();
        state.ResumeTiming();
        clock.Start();
        settings->handleDone();
        if (!PumpUntil([&] { return ended->load() >= 0; }, std::chrono::seconds(7200))) {
            state.SkipWithError("the workflow did not end");
            return;
        }
        clock.Stop();
        state.PauseTiming();
        profile = bench.engine->ProfileManager()->GetProfileByName(DraveneStringUtilities::UTF8ToWide(name));
        if (ended->load() != int(Status::Completed) || !profile || !UntilIdle(profile)) {
            state.SkipWithError("the import did not complete");
            return;
        }
        std::weak_ptr<ImportDataWorkflow> gone = workflow;
        pages.reset();
        workflow.reset();
        PumpUntil([&] { return gone.expired(); });
        state.ResumeTiming();
    }
    Counters(state, profile);
    clock.Report(state, round, "workflow");
}

// Each round's ratios, workflow over direct, and the load when each arm ended.
void PrintRounds()
{
    std::printf("\nround  direct s (cpu)   workflow s (cpu)   wall x   cpu x   load\n");
    ArmTiming allDirect;
    ArmTiming allWorkflow;
    for (const auto& [round, arms] : Rounds()) {
        const auto direct = arms.find("direct");
        const auto workflow = arms.find("workflow");
        if (direct == arms.end() || workflow == arms.end() || direct->second.wall <= 0 || direct->second.cpu <= 0)
            continue;
        const ArmTiming& d = direct->second;
        const ArmTiming& w = workflow->second;
        std::printf("%5d  %7.1f (%6.1f)  %8.1f (%6.1f)   %6.3f  %6.3f   %.1f/%.1f\n", round, d.wall, d.cpu, w.wall, w.cpu,
                    w.wall / d.wall, w.cpu / d.cpu, d.load, w.load);
        allDirect.wall += d.wall;
        allDirect.cpu += d.cpu;
        allWorkflow.wall += w.wall;
        allWorkflow.cpu += w.cpu;
    }
    // Summed over rounds that alternate the first arm, a steady drift of the load cancels out.
    if (allDirect.wall > 0 && allDirect.cpu > 0)
        std::printf("  all  %7.1f (%6.1f)  %8.1f (%6.1f)   %6.3f  %6.3f\n", allDirect.wall, allDirect.cpu,
                    allWorkflow.wall, allWorkflow.cpu, allWorkflow.wall / allDirect.wall, allWorkflow.cpu / allDirect.cpu);
}

}  // namespace

int main(int argc, char** argv)
{
    // The workflow's view models live on the GUI thread: this one, with its anchor object.
    QCoreApplication app(argc, argv);
    QObject anchor;
    DraveneCommon::SetMainThreadObject(&anchor);
    // The run's progress reaches the workflow through the notification thread.
    QThread notificationThread;
    notificationThread.start();
    notificationThread.moveToThread(&notificationThread);
    DraveneCommon::SetNotificationThreadObject(&notificationThread);
    // In turns, so that a change of the machine's load meets both alike.
    const char* rounds = std::getenv("VELMOOR_IMPORT_ROUNDS");
    const int count = rounds ? std::max(1, std::atoi(rounds)) : 2;
    // The arm that goes first alternates, so that neither always meets the later, busier part.
    for (int round = 1; round <= count; ++round) {
        const auto direct = [round] {
            benchmark::RegisterBenchmark(("ImportDirect/round:" + std::to_string(round)).c_str(), BM_ImportDirect, round)
                ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        };
        const auto workflow = [round] {
            benchmark::RegisterBenchmark(("ImportWorkflow/round:" + std::to_string(round)).c_str(), BM_ImportWorkflow,
                                         round)
                ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        };
        if (round % 2 == 1) {
            direct();
            workflow();
        } else {
            workflow();
            direct();
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRounds();
    VelmoorBench::PrintNoGoal("each round's workflow and direct import times and their ratios, beside the load");
    // The engine stops while the GUI thread's object still stands.
    BenchHolder().reset();
    DraveneCommon::SetMainThreadObject(nullptr);
    DraveneCommon::SetNotificationThreadObject(nullptr);
    notificationThread.quit();
    notificationThread.wait();
    return 0;
}
