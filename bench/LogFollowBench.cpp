// Following a log that grows by 1,000 lines a second (60 s by default; VELMOOR_LOG_FOLLOW_SECONDS
// shortens it), with LogViewModel and, side by side on the same file in the same run, `tail -F`
// writing into /dev/null. Reported: the CPU time of each (the model's is the process's minus the
// writer thread's), the ratio (goal: at most 3), the bytes the model read per byte written (each
// byte about once) and the memory per line the model holds.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/threads/ThreadHelpers.h"
#include "core/threads/ThreadTargets.h"
#include "platform/HostPath.h"
#include "streams/FileData.h"
#include "tests/support/TempDir.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/dashboard/TextLineViewModel.h"

// Handed to posix_spawnp so that tail runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The model's file stream, counting the bytes read through it.
class CountingFile : public DraveneMIMEEngineCommon::DVFileData {
public:
    using DVFileData::DVFileData;
    // Adds what was really delivered, not what was asked for, so short reads at the end of the
    // growing file do not inflate the figure.
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override
    {
        const uint64_t got = DVFileData::Read_UnLocked(buffer, count);
        read += got;
        return got;
    }
    // Atomic, so the benchmark can load it whichever thread does the reading.
    std::atomic<uint64_t> read {0};
};

// User plus system time of all threads together. 1.5 s of user and 0.25 s of system time give
// 1.75.
double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Covers the calling thread alone, so the writer has to call it from inside its own body.
double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The second field of statm is the resident size in pages, so it is multiplied by the page size:
// 1,000 pages of 4,096 bytes are 4,096,000. If the file cannot be opened or read, the result is 0.
long ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Unset, non-numeric, zero and negative values all give 60.
int FollowSeconds()
{
    const char* set = std::getenv("VELMOOR_LOG_FOLLOW_SECONDS");
    const int seconds = set ? std::atoi(set) : 60;
    return seconds > 0 ? seconds : 60;
}

void FollowAGrowingLog(benchmark::State& state)
{
    const int seconds = FollowSeconds();
    for (auto _ : state) {
        VelmoorTest::TempDir folder;
        const auto log = folder / "growing.log";
        { std::ofstream create(log); }
        const std::u16string path = DVPlatform::FromHostPath(log.string());
        auto stream = std::make_shared<CountingFile>(path, 0);
        // Taken before the model exists, so that the growth measured at the end includes the model
        // itself.
        const long residentBefore = ResidentBytes();
        auto model = MakeViewModel<LogViewModel>(path, stream);

        // tail -F on the same file, its output thrown away.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 1 is standard output, redirected in the child only.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const std::string file = log.string();
        char tail[] = "tail";
        char follow[] = "-F";
        // The list must end in a null pointer. It points into file, which therefore has to outlive
        // the spawn call.
        char* arguments[] = {tail, follow, const_cast<char*>(file.c_str()), nullptr};
        pid_t tailProcess = -1;
        // posix_spawnp returns 0 on success and an error number otherwise. Without a tail process
        // its CPU time stays 0 and the ratio is reported as 0.
        const bool tailStarted = posix_spawnp(&tailProcess, "tail", &actions, nullptr, arguments, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);

        // Taken after the model is built and tail is started, so neither is charged to the model.
        const double cpuBefore = ProcessCpuSeconds();
        std::atomic<bool> written {false};
        // writerCpu and bytesWritten are plain variables: the writer thread changes them, and this
        // thread reads them only after the join.
        double writerCpu = 0;
        uint64_t bytesWritten = 0;
        // Atomic, because the poll on the GUI thread reads it while the writer is still counting.
        std::atomic<int64_t> linesWritten {0};
        std::thread writer([&] {
            const double start = ThreadCpuSeconds();
            std::ofstream out(log, std::ios::binary | std::ios::app);
            auto next = Clock::now();
            // Ten lines every 10 ms.
            for (int tick = 0; tick < seconds * 100; ++tick) {
                for (int i = 0; i < 10; ++i) {
                    const std::string line = "2026-12-18 01:00:00 AM\tCopied message " + std::to_string(linesWritten.load()) +
                                             " of the Inbox folder to the archive.\r\n";
                    out << line;
                    bytesWritten += line.size();
                    ++linesWritten;
                }
                // Pushes each batch to the file at once; otherwise lines would arrive in bursts of
                // the stream's buffer size.
                out.flush();
                // The deadline moves on by a fixed step instead of from the current time, so a
                // late tick does not slow the overall rate: 60 s are 6,000 ticks and 60,000 lines.
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
            writerCpu = ThreadCpuSeconds() - start;
            written.store(true);
        });
        // The GUI thread shows the new rows as they come, sleeping in its event loop in between.
        const auto settled = [&] {
            // Both parts are needed: while writing goes on, the rows may briefly equal the lines
            // written so far.
            return written.load() && model->GetLineModel()->rowCount() >= static_cast<int>(linesWritten);
        };
        // Allows five seconds after the planned end, so a model that never shows all rows still
        // ends the run; rows_shown then stays below lines.
        const auto giveUp = Clock::now() + std::chrono::seconds(seconds + 5);
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (settled() || Clock::now() > giveUp)
                loop.quit();
        });
        poll.start();
        loop.exec();
        // Must come before writerCpu and bytesWritten are read. After giving up early it also
        // waits for the writer to finish.
        writer.join();
        // What remains is everything else in the process, including this event loop and its 50 ms
        // poll.
        const double modelCpu = ProcessCpuSeconds() - cpuBefore - writerCpu;

        double tailCpu = 0;
        if (tailStarted) {
            // tail -F follows without end, so it is stopped here. wait4 then collects the child
            // and reports the CPU time of that process alone.
            kill(tailProcess, SIGTERM);
            int status = 0;
            rusage usage {};
            wait4(tailProcess, &status, 0, &usage);
            tailCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        }
        const int rows = model->GetLineModel()->rowCount();
        state.counters["lines"] = static_cast<double>(linesWritten.load());
        state.counters["entry_bytes"] = sizeof(LogLineEntry);
        state.counters["rows_shown"] = rows;
        state.counters["model_cpu_s"] = modelCpu;
        state.counters["tail_cpu_s"] = tailCpu;
        state.counters["cpu_ratio"] = tailCpu > 0 ? modelCpu / tailCpu : 0;
        // 1 means that each written byte was read once; 2 would mean the whole log was read twice.
        state.counters["read_per_written"] =
            bytesWritten > 0 ? static_cast<double>(stream->read.load()) / static_cast<double>(bytesWritten) : 0;
        // Growth of the whole process divided by the lines: 12,000,000 bytes over 60,000 lines
        // give 200.
        state.counters["bytes_per_line"] =
            linesWritten.load() > 0
                ? static_cast<double>(ResidentBytes() - residentBefore) / static_cast<double>(linesWritten.load())
                : 0;
        state.counters["reload_passes"] = model->GetReloadPassCount();
        // The model goes first, then pending events are handled while the log's folder and the
        // application still exist.
        model.reset();
        QCoreApplication::processEvents();
    }
}

}  // namespace

// A single iteration, as one already lasts the configured number of seconds.
BENCHMARK(FollowAGrowingLog)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Written out here because the event loop and timer in the benchmark need a QCoreApplication that
// lives for the whole run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QObject anchor;
    // Set before any benchmark runs and cleared before anchor is destroyed, so no pointer to a
    // dead object stays behind.
    DraveneCommon::SetMainThreadObject(&anchor);
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    // The name must match the registered benchmark and the key must match the counter set in it.
    VelmoorBench::PrintCounterGoal(times, "FollowAGrowingLog", "cpu_ratio", 3);
    DraveneCommon::SetMainThreadObject(nullptr);
    return 0;
}
