// The rewrite of version-1 archives into the collection layout against `cp -r` of the same
// archive files (goal: at least half of cp's MB/s). Both sides count the bytes of the version-1
// files; the collection's opening, the file set-up and the removal of earlier copies are outside
// the timed part. Two floors show what no rewrite of these files can go below: decoding every
// item once for its CRC, and writing, syncing and renaming every file.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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
                frames_.push_back({item.stored, item.content.size(),
                                   static_cast<uint32_t>(crc32(0, item.content.data(), static_cast<uInt>(item.content.size())))});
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

    // Each item's stored frame with its content's size and CRC-32, as the version-1 files hold them.
    struct StoredFrame {
        std::vector<uint8_t> stored;
        size_t contentSize;
        uint32_t crc;
    };
    const std::vector<StoredFrame>& Frames() const { return frames_; }

private:
    std::vector<StoredFrame> frames_;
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

// The floor of the CRC check alone: the CRC-32 of a version-1 item is over its decoded content,
// so every item is decoded once (one-shot zstd into a reused buffer, CRC with zlib), from memory.
void BM_DecodeAndCheckFloor(benchmark::State& state)
{
    auto& data = BenchData();
    std::shared_ptr<ZSTD_DCtx> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        for (const auto& frame : data.Frames()) {
            buffer.resize(frame.contentSize);
            const size_t size = ZSTD_decompressDCtx(context.get(), buffer.data(), buffer.size(), frame.stored.data(),
                                                    frame.stored.size());
            if (ZSTD_isError(size) || size != frame.contentSize ||
                crc32(0, buffer.data(), static_cast<uInt>(size)) != frame.crc) {
                state.SkipWithError("an item did not decode to its CRC");
                return;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.Bytes()));
}

// The floor of the crash-safe replacement alone: each file read, written whole as a copy, synced
// and renamed over a file of the same name, as the migration replaces every archive.
void BM_CopySyncRenameFloor(benchmark::State& state)
{
    auto& data = BenchData();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(data.Pristine() / "Mails"))
        files.push_back(entry.path());
    const fs::path target = data.Work() / "floor";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(data.Work());
        fs::create_directories(target);
        for (const auto& file : files)
            fs::copy_file(file, target / file.filename());
        state.ResumeTiming();
        std::vector<char> bytes;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            const fs::path temp = target / ".migrate.orv";
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                                 ::fdatasync(fd) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!written || ::rename(temp.c_str(), (target / file.filename()).c_str()) != 0) {
                state.SkipWithError("the copy failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.Bytes()));
}

}  // namespace

BENCHMARK(BM_DecodeAndCheckFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CopySyncRenameFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MigrateVersionOneArchives)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CopyArchivesWithCp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
namespace {

// The floors as rates beside cp's: the goal cannot be met where they lie below it.
std::string FloorsBesideCp(const VelmoorBench::RunTimesReporter& t)
{
    const double cp = t.Seconds("BM_CopyArchivesWithCp");
    const double decode = t.Seconds("BM_DecodeAndCheckFloor");
    const double write = t.Seconds("BM_CopySyncRenameFloor");
    if (cp <= 0 || decode <= 0 || write <= 0)
        return {};
    char text[200];
    std::snprintf(text, sizeof text,
                  " (floors: decoding every item for its CRC %.2f, writing, syncing and renaming every file %.2f, "
                  "the two %.2f of cp's rate)",
                  cp / decode, cp / write, cp / (decode + write));
    return text;
}

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintRateGoal(t, "BM_MigrateVersionOneArchives", "BM_CopyArchivesWithCp", 0.5, FloorsBesideCp(t));
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
