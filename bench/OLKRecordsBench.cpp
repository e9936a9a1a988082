// The Outlook for Mac record reader over a builder folder of 20,000 records (15,000 messages with
// their source files and 5,000 contacts): every record opened through the factory and every
// accessor read, message sources included. No other reader of this format exists in Debian, so the
// peer is the floor: Python's os.walk reading every file's bytes. Goal: at most 3 times the
// floor's time ("floor_ratio" counter).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKContact.h"
#include "sources/olk/OLKMessage.h"
#include "sources/olk/OLKRecordFactory.h"
#include "tests/olkbuilder/OLKBuilder.h"

namespace {

using namespace olkintp;
namespace fs = std::filesystem;

struct OLKBenchFolder {
    OLKBenchFolder()
    {
        root = (fs::temp_directory_path() / ("velmoor-olk-bench-" + std::to_string(::getpid()))).string();
        olkbuild::WriteBulkFolder(1, root, 15000, 5000);
    }
    ~OLKBenchFolder() { fs::remove_all(root); }
    std::string root;
};

OLKBenchFolder& BenchFolder()
{
    static OLKBenchFolder folder;
    return folder;
}

// Seconds the floor takes: os.walk over the folder reading every file whole.
double FloorSeconds(const std::string& root)
{
    const std::string command = "python3 -c \"import os,sys\nfor d,_,fs in os.walk(sys.argv[1]):\n for f in fs:\n"
                                "  open(os.path.join(d,f),'rb').read()\" '" + root + "'";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t ReadAllRecords(const std::string& root, const OLKStore& store)
{
    size_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        auto record = CreateOLKRecord(DVPlatform::FromHostPath(entry.path().string()));
        if (auto message = std::dynamic_pointer_cast<OLKMessage<1>>(record)) {
            std::u16string wide;
            std::string narrow;
            int64_t time = 0;
            int32_t parent = 0;
            message->GetParentId(parent);
            message->GetSubject(wide);
            message->GetMessageId(narrow);
            message->GetPlainTextBody(wide);
            message->GetSentTime(time);
            message->IsRead();
            message->IsPartiallyDownloaded();
            for (const auto& list : {message->GetFromAddresses(), message->GetToRecipients()})
                for (const auto& address : list) {
                    address->GetAddress(narrow);
                    address->GetName(wide);
                }
            if (auto source = message->GetMIMEStream(store)) {
                auto handle = DraveneMIMEEngineCommon::LockDataStream(source);
                char buffer[8192];
                uint64_t got;
                while ((got = handle->Read_UnLocked(buffer, sizeof buffer)) > 0)
                    bytes += got;
            }
        } else if (auto contact = std::dynamic_pointer_cast<OLKContact<1>>(record)) {
            std::u16string wide;
            contact->GetFirstName(wide);
            contact->GetLastName(wide);
            bytes += contact->GetEmailAddresses(OLKEmailWork).size();
            contact->GetGroupMembers();
        }
    }
    return bytes;
}

void BM_OLKReadAllAccessors(benchmark::State& state)
{
    DraveneCommon::LogLevel.store(600);
    const std::string& root = BenchFolder().root;
    const OLKStore store(DVPlatform::FromHostPath(root), 7);
    const double floor = FloorSeconds(root);
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadAllRecords(root, store));
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["floor_seconds"] = floor;
    state.counters["floor_ratio"] = floor > 0 ? ours / static_cast<double>(state.iterations()) / floor : 0;
    state.counters["records"] = 20000;
}
BENCHMARK(BM_OLKReadAllAccessors)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintCounterGoal(t, "BM_OLKReadAllAccessors", "floor_ratio", 3);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
