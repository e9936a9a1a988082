// A 20,000-message MBOX folder imported into a new import profile, two ways in one process and in
// turns, so that both meet the same load: through the import workflow as a user drives it (the
// source page, the folder page, the settings page with a local-disk folder; timed from "Save" to
// the workflow's end, which its progress relay gives when the run has ended), and the same set-up
// and import run driven directly through the engine, as bench/whole_job.sh drives a backup. The
// workflow is to add only the set-up of its pages and the relay.
//
// The corpus is bench/corpus/make_corpus.py's whole-job corpus (VELMOOR_IMPORT_CORPUS names its
// folder; by default the one bench/whole_job.sh leaves in TMPDIR, written here when missing).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agents/spaces/ISpace.h"
#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/threads/ThreadTargets.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/StoreInfo.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/managers/SetupInfo.h"
#include "tests/support/engine/EngineStart.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ImportDataWorkflow.h"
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
        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> probe;
        DraveneMIMEEngineCommon::LocationList locations {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            DVPlatform::FromHostPath(corpus.string()), 0, 0, 0, Utilities::GetUUID(), 0)};
        if (DraveneMIMEEngineCommon::CreateSourceStore(StoreTypeMBOX, u"", "", locations, u"", probe, 0, 0) != 0 ||
            probe->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0) {
            failure = "the corpus's mbox folder could not be read";
            return;
        }
        Walk(probe->GetRootFolder(0));
        probe->CloseStore(nullptr, nullptr);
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
    // Ready, with nothing queued: the run's own end, and no further run behind it.
    bool UntilIdle(const std::shared_ptr<IVMRProfile>& profile)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::hours(2);
        while (ProfileSyncQueue().PendingCount() != 0 || profile->GetStatus() != ProfileReady) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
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

bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(600))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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

// Set-up record and run as the engine takes them, without any page.
void BM_ImportDirect(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (!bench.failure.empty()) {
        state.SkipWithError(bench.failure.c_str());
        return;
    }
    std::shared_ptr<IVMRProfile> profile;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path storage = bench.NextStorage();
        fs::create_directories(storage);
        auto manager = bench.engine->ProfileManager();
        const std::string uid = Utilities::GetUUID();
        const fs::path data = bench.home / ("direct-" + uid);
        auto local = [](const fs::path& where) {
            auto location = std::make_shared<StorageLocationSetupInfo>();
            location->path = DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                                  DVPlatform::FromHostPath(where.string()));
            location->locationUID = Utilities::GetUUID();
            location->spaceUID = kLocalDiskSpaceUID;
            return location;
        };
        auto store = [&](const std::u16string& name, int type, int role, const fs::path& where, bool openNow) {
            auto made = std::make_shared<StoreSetupInfo>();
            made->storeName = name;
            made->storeUID = Utilities::GetUUID();
            made->storeType = type;
            made->storeRole = role;
            made->openNow = openNow;
            made->locations.push_back(local(where));
            return made;
        };
        auto setup = std::make_shared<VMRProfileSetupInfo>();
        setup->agentUID = bench.engine->Agent()->GetUID();
        setup->profileUID = uid;
        setup->profileName = manager->MakeUniqueProfileName(u"MBOX Direct Import");
        setup->profileType = ProfileKindImport;
        setup->sourceType = StoreTypeMBOX;
        setup->newFolderMode = true;
        setup->dataFolder = DVPlatform::FromHostPath(data.string());
        for (const auto& id : bench.folderIds)
            setup->folderQueryStatuses.emplace_back(id, 1);
        setup->stores = {store(u"Backup Source", StoreTypeMBOX, StoreRoleSource, bench.corpus, false),
                         store(u"Backup Storage", StoreTypeArchiveCollection, StoreRoleBackup, storage, true),
                         store(u"Preview Store", StoreTypeViewCache, StoreRoleViewCache, data / "orvane.previewcache",
                               true)};
        fs::create_directories(data);
        state.ResumeTiming();
        if (manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile) != 0 || !profile) {
            state.SkipWithError("the profile was not set up");
            return;
        }
        profile->SyncWithSource(true);
        if (!bench.UntilIdle(profile)) {
            state.SkipWithError("the run did not end");
            return;
        }
    }
    Counters(state, profile);
}

// The same folder through the pages; the source and the settings are made ready untimed.
void BM_ImportWorkflow(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (!bench.failure.empty()) {
        state.SkipWithError(bench.failure.c_str());
        return;
    }
    std::shared_ptr<IVMRProfile> profile;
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
        settings->handleDone();
        if (!PumpUntil([&] { return ended->load() >= 0; }, std::chrono::seconds(7200))) {
            state.SkipWithError("the workflow did not end");
            return;
        }
        state.PauseTiming();
        profile = bench.engine->ProfileManager()->GetProfileByName(DraveneStringUtilities::UTF8ToWide(name));
        if (ended->load() != int(Status::Completed) || !profile || !bench.UntilIdle(profile)) {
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
    for (int round = 1; round <= count; ++round) {
        benchmark::RegisterBenchmark(("ImportDirect/round:" + std::to_string(round)).c_str(), BM_ImportDirect)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark(("ImportWorkflow/round:" + std::to_string(round)).c_str(), BM_ImportWorkflow)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The engine stops while the GUI thread's object still stands.
    BenchHolder().reset();
    DraveneCommon::SetMainThreadObject(nullptr);
    DraveneCommon::SetNotificationThreadObject(nullptr);
    notificationThread.quit();
    notificationThread.wait();
    return 0;
}
