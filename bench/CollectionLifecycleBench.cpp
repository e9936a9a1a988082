// The lifecycle work of a collection store beside the programs that do the same bytes' worth of
// work, side by side on the same disk (/dev/shm when it exists), over the seeded message corpus:
// - the purge of a plain collection's cache into its members against `cp` of the same archive
//   files (MB/s over the cache's archive bytes; goal: at least 0.5 times cp);
// - the purge of an encrypted collection, whose items are decrypted, decompressed, compressed
//   and encrypted again, against `zstd -d | zstd -6` over the same items (MB/s over the items'
//   bytes; goal: at least 0.7 times the pipeline);
// - the mirror of a member's data folder into an empty one against `cp -r` of that folder (MB/s
//   over its bytes; goal: at least 0.8 times cp);
// - ScanNewItems over a member whose rows are gone (items/s).
// Each timed run starts from a copy of one prepared collection, made outside the timing.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/ArchiveBenchCorpus.h"
#include "bench/LifecycleCollection.h"
#include "core/threads/ICancelableProgressPresenter.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/ContainerData.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/RSAEncryption.h"

namespace fs = std::filesystem;
using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;

namespace {

using namespace ArchiveBench;
using Clock = std::chrono::steady_clock;

uint64_t FolderBytes(const fs::path& folder)
{
    uint64_t bytes = 0;
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                bytes += entry.file_size();
    return bytes;
}

void CopyFolder(const fs::path& from, const fs::path& to)
{
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

DVFileSystem::DVPath LocalFolder(const fs::path& host)
{
    return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                DVPlatform::FromHostPath(host.string()));
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The prepared collections, made once: the corpus pushed into a plain and an encrypted cache
// (kept as templates), a purged plain collection for the mirror and the scan, and the corpus as
// zstd -6 frames for the pipeline.
struct Prepared {
    fs::path scratch;
    StoreKey key;
    std::shared_ptr<RSAEncryption> rsa;
    uint64_t plainCacheBytes = 0;
    uint64_t mirrorBytes = 0;
    uint64_t items = 0;

    fs::path Work(const char* mode) const { return scratch / (std::string("lifecycle-") + mode); }
    fs::path Template(const char* mode) const { return scratch / (std::string("lifecycle-") + mode + ".template"); }
    fs::path Frames() const { return scratch / "lifecycle-items.zst"; }
    fs::path Purged() const { return scratch / "lifecycle-purged"; }

    static Prepared& Get()
    {
        static Prepared prepared = Make();
        return prepared;
    }

    static Prepared Make()
    {
        Corpus& corpus = Corpus::Get();
        Prepared p;
        p.scratch = corpus.scratch;
        p.items = corpus.messages.size();
        // The prepared copies are large: they go with the corpus's scratch folder at exit.
        std::atexit([] { fs::remove_all(Corpus::Get().scratch); });
        std::string publicPEM, privatePEM;
        if (!RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM))
            std::abort();
        p.rsa = std::make_shared<RSAEncryption>(RSAEncryption::ReadPEMPrivateKey(privatePEM));
        p.key = std::make_shared<std::vector<uint8_t>>(32);
        for (size_t i = 0; i < p.key->size(); ++i)
            (*p.key)[i] = static_cast<uint8_t>(i * 13 + 5);
        for (const char* mode : {"plain", "encrypted"}) {
            const bool encrypted = std::string(mode) == "encrypted";
            {
                LifecycleCollection collection(p.Work(mode), encrypted ? p.key : nullptr,
                                               encrypted ? p.rsa : nullptr, true);
                for (const Bytes& message : corpus.messages) {
                    ArchiveItemAddress out;
                    collection.store->PushItem(out, std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(message)),
                                               {}, Email, ContentItem, kRootFolderAddress, 0);
                    if (out.IsNull())
                        std::abort();
                }
            }
            fs::remove_all(p.Template(mode));
            fs::rename(p.Work(mode), p.Template(mode));
        }
        p.plainCacheBytes = FolderBytes(p.Template("plain") / "cache" / "Mails");

        CopyFolder(p.Template("plain"), p.Purged());
        {
            LifecycleCollection collection(p.Purged(), nullptr, nullptr, false);
            uint64_t moved = 0;
            if (collection.store->DoPurge(nullptr, moved) != 0 || moved != p.items)
                std::abort();
        }
        p.mirrorBytes = FolderBytes(p.Purged() / ("member-" + std::string(kMemberA).substr(0, 8)) / kMemberA);

        std::ofstream frames(p.Frames(), std::ios::binary);
        for (const Bytes& message : corpus.messages) {
            Bytes frame(ZSTD_compressBound(message.size()));
            frame.resize(ZSTD_compress(frame.data(), frame.size(), message.data(), message.size(), 6));
            frames.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
        return p;
    }
};

void TimePurge(benchmark::State& state, const char* mode, uint64_t bytesPerRun)
{
    Prepared& p = Prepared::Get();
    const bool encrypted = std::string(mode) == "encrypted";
    for (auto _ : state) {
        CopyFolder(p.Template(mode), p.Work(mode));
        LifecycleCollection collection(p.Work(mode), encrypted ? p.key : nullptr, encrypted ? p.rsa : nullptr, false);
        uint64_t moved = 0;
        const auto start = Clock::now();
        const int result = collection.store->DoPurge(nullptr, moved);
        state.SetIterationTime(Seconds(start));
        if (result != 0 || moved != p.items) {
            state.SkipWithError("the purge failed");
            break;
        }
    }
    fs::remove_all(p.Work(mode));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerRun));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * p.items));
}

// A command's wall time, with `prepare` run before each start outside the timing.
template <typename Prepare>
void TimeShell(benchmark::State& state, const std::string& command, Prepare prepare, uint64_t bytesPerRun)
{
    for (auto _ : state) {
        prepare();
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        state.SetIterationTime(Seconds(start));
        if (status != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerRun));
}

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

void BM_PurgePlain(benchmark::State& state)
{
    TimePurge(state, "plain", Prepared::Get().plainCacheBytes);
}
BENCHMARK(BM_PurgePlain)->Unit(benchmark::kMillisecond)->UseManualTime();

// The floor of the plain purge: the cache's archive files copied as they are.
void BM_CpCacheArchives(benchmark::State& state)
{
    Prepared& p = Prepared::Get();
    const fs::path out = p.scratch / "lifecycle-cp-cache";
    TimeShell(state, "cp -r " + Quoted(p.Template("plain") / "cache" / "Mails") + " " + Quoted(out),
              [&] { fs::remove_all(out); }, p.plainCacheBytes);
    fs::remove_all(out);
}
BENCHMARK(BM_CpCacheArchives)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PurgeEncrypted(benchmark::State& state)
{
    TimePurge(state, "encrypted", Corpus::Get().bytes);
}
BENCHMARK(BM_PurgeEncrypted)->Unit(benchmark::kMillisecond)->UseManualTime();

// The floor of the encrypted purge: every item decompressed and compressed again at level 6.
void BM_ZstdRecompressItems(benchmark::State& state)
{
    Prepared& p = Prepared::Get();
    const fs::path out = p.scratch / "lifecycle-recompressed.zst";
    TimeShell(state, "zstd -dcq " + Quoted(p.Frames()) + " | zstd -6 -qc > " + Quoted(out),
              [&] { fs::remove(out); }, Corpus::Get().bytes);
    fs::remove(out);
}
BENCHMARK(BM_ZstdRecompressItems)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MirrorMember(benchmark::State& state)
{
    Prepared& p = Prepared::Get();
    const fs::path source = p.Purged() / ("member-" + std::string(kMemberA).substr(0, 8)) / kMemberA;
    const fs::path target = p.scratch / "lifecycle-mirror";
    for (auto _ : state) {
        fs::remove_all(target);
        fs::create_directories(target);
        const auto start = Clock::now();
        const bool ok = ArchiveCollectionStore::SyncSourceVLMToTarget(
            LocalFolder(source), nullptr, LocalFolder(target), nullptr, true, false, false, nullptr, nullptr, nullptr, {});
        state.SetIterationTime(Seconds(start));
        if (!ok || FolderBytes(target) < p.mirrorBytes) {
            state.SkipWithError("the mirror failed");
            break;
        }
    }
    fs::remove_all(target);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.mirrorBytes));
}
BENCHMARK(BM_MirrorMember)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_CpMember(benchmark::State& state)
{
    Prepared& p = Prepared::Get();
    const fs::path source = p.Purged() / ("member-" + std::string(kMemberA).substr(0, 8)) / kMemberA;
    const fs::path target = p.scratch / "lifecycle-cp-member";
    TimeShell(state, "cp -r " + Quoted(source) + " " + Quoted(target), [&] { fs::remove_all(target); }, p.mirrorBytes);
    fs::remove_all(target);
}
BENCHMARK(BM_CpMember)->Unit(benchmark::kMillisecond)->UseManualTime();

// Every member item indexed again, as after another writer added them.
void BM_ScanNewItems(benchmark::State& state)
{
    Prepared& p = Prepared::Get();
    LifecycleCollection collection(p.Purged(), nullptr, nullptr, false);
    for (auto _ : state) {
        if (sqlite3_exec(collection.store->GetDatabase(), "DELETE FROM `ArchiveCollectionStore.ItemRecords`;", nullptr,
                         nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError("the rows could not be removed");
            break;
        }
        const auto start = Clock::now();
        const bool added = collection.store->ScanNewItems(nullptr, true);
        state.SetIterationTime(Seconds(start));
        if (!added || collection.store->GetMaxItemID(0) == 0) {
            state.SkipWithError("the scan added nothing");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * p.items));
}
BENCHMARK(BM_ScanNewItems)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintRateGoal(t, "BM_PurgePlain", "BM_CpCacheArchives", 0.5);
    VelmoorBench::PrintRateGoal(t, "BM_PurgeEncrypted", "BM_ZstdRecompressItems", 0.7);
    VelmoorBench::PrintRateGoal(t, "BM_MirrorMember", "BM_CpMember", 0.8);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
