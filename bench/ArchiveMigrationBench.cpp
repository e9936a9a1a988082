// The rewrite of version-1 archives into the collection layout against `cp -r` of the same
// archive files (goal: at least half of cp's MB/s). Both sides count the bytes of the version-1
// files; the collection's opening, the file set-up and the removal of earlier copies are outside
// the timed part.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "profiles/engine/ArchiveCollectionMigration.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/StoreHelper.h"
#include "tests/stores/archive/LegacyArchiveBuilder.h"

namespace {

namespace fs = std::filesystem;
using DraveneMIMEEngineCommon::ArchiveCollectionStore;

constexpr int kArchives = 16;
constexpr int kItemsPerArchive = 250;
constexpr char kMember[] = "11111111-2222-4333-8444-555555555555";

// Mail-like text: words from a small vocabulary, so it compresses about as mail does.
std::vector<uint8_t> BenchMessage(std::mt19937& random, int archive, int item)
{
    static const char* const kWords[] = {"backup", "archive", "message", "folder", "the", "of", "and", "meeting",
                                         "report", "attached", "please", "review", "thanks", "regards", "today"};
    std::string text = "Message-ID: <" + std::to_string(archive) + "." + std::to_string(item) +
                       "@bench.test>\r\nSubject: item\r\n\r\n";
    const size_t length = 2000 + random() % 6000;
    while (text.size() < length) {
        text += kWords[random() % 15];
        text += (random() % 12 == 0) ? "\r\n" : " ";
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

class MigrationBenchData {
public:
    MigrationBenchData()
    {
        root_ = fs::temp_directory_path() / ("velmoor-archive-migration-bench-" + std::to_string(::getpid()));
        fs::create_directories(Pristine() / "Mails");
        std::mt19937 random(5);
        for (int n = 0; n < kArchives; ++n) {
            ArchiveTest::LegacyArchiveBuilder builder(1, n, 101);
            for (int i = 0; i < kItemsPerArchive; ++i) {
                ArchiveTest::LegacyItem item;
                item.content = BenchMessage(random, n, i);
                item.stored = ArchiveTest::LegacyArchiveBuilder::ZstdFrame(item.content);
                item.properties = {{-2, std::vector<uint8_t>(16, 'b')}, {-1, std::vector<uint8_t>(16, 'a')}};
                builder.Add(item);
            }
            const auto bytes = builder.Finish();
            bytes_ += bytes.size();
            std::ofstream(Pristine() / ArchivedStorage::StoreHelper::MakeArchivePath(101, 0, n), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    ~MigrationBenchData() { fs::remove_all(root_); }
    fs::path Pristine() const { return root_ / "pristine"; }
    fs::path Work() const { return root_ / "work"; }
    uint64_t Bytes() const { return bytes_; }

private:
    fs::path root_;
    uint64_t bytes_ = 0;
};

MigrationBenchData& BenchData()
{
    static MigrationBenchData data;
    return data;
}

void BM_MigrateVersionOneArchives(benchmark::State& state)
{
    DraveneCommon::LogLevel.store(DraveneCommon::LogError);
    auto& data = BenchData();
    ArchivedStorage::UUIDBytes collectionId;
    for (size_t i = 0; i < collectionId.size(); ++i)
        collectionId[i] = static_cast<uint8_t>(0xC0 + i);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(data.Work());
        const fs::path memberRoot = data.Work() / "member";
        fs::create_directories(memberRoot / kMember);
        fs::copy(data.Pristine(), memberRoot / kMember, fs::copy_options::recursive);
        auto member = DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            DVPlatform::FromHostPath(memberRoot.string()), 0, 0, DraveneMIMEEngineCommon::StorageInUse, kMember, 0);
        auto store = std::make_shared<ArchiveCollectionStore>(
            collectionId, std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>> {member}, u"cache",
            DVPlatform::FromHostPath((data.Work() / "collection.db").string()));
        if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0) {
            state.SkipWithError("the collection did not open");
            return;
        }
        store->ClearArchiveCache();
        state.ResumeTiming();
        const auto outcome = VMRAppCommon::MigrateCollectionArchives(*store, {});
        state.PauseTiming();
        if (!outcome.complete || outcome.rewritten != kArchives)
            state.SkipWithError("the migration did not complete");
        store->CloseStore(nullptr, nullptr);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.Bytes()));
}

void BM_CopyArchivesWithCp(benchmark::State& state)
{
    auto& data = BenchData();
    const fs::path target = data.Work() / "copy";
    const std::string command = "cp -r '" + (data.Pristine() / "Mails").string() + "' '" + target.string() + "'";
    for (auto _ : state) {
        fs::remove_all(data.Work());
        fs::create_directories(data.Work());
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.Bytes()));
}

}  // namespace

BENCHMARK(BM_MigrateVersionOneArchives)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CopyArchivesWithCp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK_MAIN();
