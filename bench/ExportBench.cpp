// Exporting 10,000 backed-up messages (mixed sizes, 1.5-30 KB) through the export run:
// - into one mbox file and into EML files, against notmuch writing the same messages of a
//   Maildir as one mbox stream (goal: at least its messages per second). Without notmuch the
//   comparison is skipped with a line saying so;
// - a raw write loop of the same bytes into one file, printed as the floor;
// - the same mbox export through the retrieve workflow as a ready selection (no views shown),
//   beside the bare run (goal: at most 1.1 times its time) and the bare run writing the same
//   export log as the workflow's run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QUrl>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchCommands.h"
#include "bench/GeneratedMail.h"
#include "bench/NotmuchMaildir.h"
#include "bench/RunTimes.h"
#include "core/threads/ThreadTargets.h"
#include "assets/mime/EMLEmailAsset.h"
#include "platform/HostPath.h"
#include "streams/MimeLibrary.h"
#include "tasks/export/ExportRun.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"
#include "tests/support/TempDir.h"
#include "tests/tasks/export/ExportTestSupport.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/RetrieveWorkflow.h"

namespace {

using namespace DraveneMIMEEngineCommon;

constexpr int kMessages = 10000;

// The backup: a folder of the generated messages' files, each read and parsed when the run
// reaches it, as a backup's item is.
class BackupFolder : public VelmoorExportTest::SourceFolder {
public:
    using SourceFolder::SourceFolder;
    class Iterator : public VelmoorExportTest::SourceIterator {
    public:
        Iterator(std::shared_ptr<BackupFolder> folder) : SourceIterator(folder), folder_(std::move(folder)) {}
        std::shared_ptr<IAssetQueryResult> Dereference() override
        {
            // As a backup hands an item out: the message's bytes, not the file they came from.
            std::ifstream in(folder_->files[position_], std::ios::binary);
            auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                std::istreambuf_iterator<char>());
            return std::make_shared<VelmoorExportTest::SourceQueryResult>(std::make_shared<EMLEmailAsset>(bytes, 0), "",
                                                                          0, AssetQueryResultNew);
        }
        void Increment() override
        {
            ++position_;
            SourceIterator::Increment();
        }

    private:
        std::shared_ptr<BackupFolder> folder_;
        size_t position_ = 0;
    };
    std::shared_ptr<IAssetIterator> GetAssetIterator(int, ProgressPtr, CancelPtr, LoggerPtr) override
    {
        return std::make_shared<Iterator>(std::static_pointer_cast<BackupFolder>(shared_from_this()));
    }
    std::vector<std::filesystem::path> files;
};

struct Backup {
    VelmoorTest::TempDir temp;
    std::shared_ptr<VelmoorExportTest::SourceStore> store =
        VelmoorExportTest::SourceStore::Make(u"\\backups\\Bench", u"Bench");
    std::shared_ptr<BackupFolder> inbox;

    Backup()
    {
        InitMimeLibrary();
        inbox = std::make_shared<BackupFolder>(u"Inbox", store, store->root);
        store->root->AddSubFolder(inbox);
        std::filesystem::create_directories(temp / "backup");
        for (int i = 0; i < kMessages; ++i) {
            const auto file = temp / "backup" / (std::to_string(i) + ".eml");
            std::ofstream(file, std::ios::binary) << VelmoorBench::GeneratedMessage(i);
            inbox->files.push_back(file);
            inbox->Add(nullptr);
        }
    }
};

// With `reportLog` the run writes its "Export Log Report.txt" into the output folder, as the
// workflow's run does.
void ExportInto(benchmark::State& state, int32_t formatCode, bool reportLog = false)
{
    Backup backup;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto out = backup.temp / ("out-" + std::to_string(run++));
        std::filesystem::create_directories(out);
        auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(
            DVPlatform::FromHostPath(out.string()), formatCode, std::vector<int> {3, 4, 5}, std::vector<int> {}, false);
        state.ResumeTiming();
        ExportResult result;
        int64_t counter = 0;
        auto logger = std::getenv("EXPORT_BENCH_LOG")
                          ? std::make_shared<DraveneLogger>(DVPlatform::FromHostPath(std::getenv("EXPORT_BENCH_LOG")), false, 0)
                          : nullptr;
        if (reportLog)
            logger = std::make_shared<DraveneLogger>(
                DVPlatform::FromHostPath((out / "Export Log Report.txt").string()), false, 0);
        RunExport({1, {}, {}}, result, nullptr, {backup.inbox}, logger, nullptr, provider, 0, true, counter);
        provider->CloseOutputStores(nullptr, nullptr);
        if (result.processed != kMessages) {
            const std::string counts = "not every message was exported: processed " + std::to_string(result.processed) +
                                       ", failed " + std::to_string(result.failed) + ", already present " +
                                       std::to_string(result.duplicates) + ", skipped " + std::to_string(result.skipped);
            state.SkipWithError(counts.c_str());
        }
    }
    state.counters["messages/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Export10kToMbox(benchmark::State& state)
{
    ExportInto(state, 6);
}
// Wall time, as notmuch's is measured: the waits for the disk are part of an export's cost.
BENCHMARK(BM_Export10kToMbox)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The bare run writing the export log the workflow's run writes (one entry per item): the part of
// the workflow's time that is the run's own.
void BM_Export10kToMboxWithLog(benchmark::State& state)
{
    ExportInto(state, 6, true);
}
BENCHMARK(BM_Export10kToMboxWithLog)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Export10kToEML(benchmark::State& state)
{
    ExportInto(state, 7);
}
BENCHMARK(BM_Export10kToEML)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The export as the conversion starts it: a ready selection, export only, the target chosen and
// the directory answered as the views would; timed until the run shows its log.
void BM_WorkflowExport10kToMbox(benchmark::State& state)
{
    Backup backup;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto out = backup.temp / ("workflow-" + std::to_string(run++));
        std::filesystem::create_directories(out);
        auto workflow = VMRAppCommon::RetrieveWorkflow::Create({{"Bench", {backup.store, {backup.inbox}}}}, true, {}, -1);
        auto view = workflow->GetWorkflowViewModel();
        state.ResumeTiming();
        workflow->GetTargetList()->handleItemSelection("export.generic.mbox.file");
        workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(out.string())));
        for (;;) {
            auto stack = view->GetStack();
            if (!stack.empty() && stack.back().view == "qrc:/LogView.qml")
                break;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.PauseTiming();
        const auto mbox = out / "Velmoor Export" / "Bench";
        if (!std::filesystem::exists(mbox))
            state.SkipWithError("the workflow wrote no export folder");
        // The run lets go of the workflow on this thread once it has returned.
        std::weak_ptr<VMRAppCommon::RetrieveWorkflow> gone = workflow;
        view.reset();
        workflow.reset();
        while (!gone.expired()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        state.ResumeTiming();
    }
    state.counters["messages/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WorkflowExport10kToMbox)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_NotmuchShowMbox10k(benchmark::State& state)
{
    VelmoorBench::NotmuchShowMboxOfGeneratedMaildir(state, kMessages);
}
BENCHMARK(BM_NotmuchShowMbox10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same bytes written with "From " lines by a plain loop.
void BM_RawWriteFloor10k(benchmark::State& state)
{
    VelmoorTest::TempDir temp;
    std::vector<std::string> messages;
    for (int i = 0; i < kMessages; ++i)
        messages.push_back(VelmoorBench::GeneratedMessage(i));
    for (auto _ : state) {
        std::ofstream out(temp / "floor.mbox", std::ios::binary | std::ios::trunc);
        for (const auto& message : messages)
            out << "From MAILER-DAEMON Mon Mar  1 10:00:00 2021\n" << message << "\n";
    }
    state.counters["messages/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RawWriteFloor10k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The workflow's view models live on the GUI thread: this one, with its anchor object.
    QCoreApplication app(argc, argv);
    QObject anchor;
    DraveneCommon::SetMainThreadObject(&anchor);
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    DraveneCommon::SetMainThreadObject(nullptr);
    // Both sides write the same 10,000 messages: the ratio of their times is that of their rates.
    const double ours = reporter.Seconds("BM_Export10kToMbox");
    const double notmuch = reporter.Seconds("BM_NotmuchShowMbox10k");
    if (ours > 0 && notmuch > 0)
        std::printf("Export to MBOX: %.2f of notmuch show --format=mbox's messages per second (goal 1.00 or more: %s)\n",
                    notmuch / ours, notmuch / ours >= 1.0 ? "met" : "missed");
    // The workflow's run writes its export log: beside it, the bare run writing the same log.
    const double workflow = reporter.Seconds("BM_WorkflowExport10kToMbox");
    const double withLog = reporter.Seconds("BM_Export10kToMboxWithLog");
    if (workflow > 0 && withLog > 0)
        std::printf("Export through the retrieve workflow: %.2f of the bare run's time with the same log (goal 1.10 or "
                    "less: %s)\n",
                    workflow / withLog, workflow / withLog <= 1.1 ? "met" : "missed");
    return 0;
}
