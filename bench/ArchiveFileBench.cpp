// The archive file beside the programs that do the same work on the same bytes: pushing the
// messages of the seeded corpus (plain and encrypted) against `zstd -6` and `openssl enc
// -aes-256-ctr`, reading them back against `zstd -d`, the recovery scan against reading the file,
// and opening a 500-item archive. Archives live in /dev/shm when it exists, so the per-push sync
// measures the archive and not the disk.
//
// The corpus comes from bench/corpus/make_corpus.py (2,000 messages of 2-200 KB); it is made once
// into the folder named by VELMOOR_BENCH_CORPUS, or "bench-corpus" beside the program (in the
// build folder).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "streams/ContainerData.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "stores/archive/Archive.h"
#include "stores/archive/ArchiveItem.h"
#include "tests/support/ChildProcess.h"
#include "bench/ArchiveBenchCorpus.h"

namespace fs = std::filesystem;
using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;

namespace {

using namespace ArchiveBench;

// Returns null when no stream was opened or when the stream is not a DVDataReadable. It is called
// for finished archives and also for a path PushAll has just deleted.
std::shared_ptr<DVDataReadable> OpenFile(const fs::path& path)
{
    static auto traits = std::make_shared<DVFileSystem::DVPathTraitsFile>();
    std::shared_ptr<DVDataStreamIn> stream;
    DVFileSystem::OpenStream(DVFileSystem::DVPath(traits, DVPlatform::FromHostPath(path.string())), stream, 1);
    return std::dynamic_pointer_cast<DVDataReadable>(stream);
}

// The key is 32 bytes, the size AES-256 takes, and the same on every call, so an archive pushed
// with it can be opened again later.
DVAESKey StoreKey()
{
    return std::make_shared<std::vector<uint8_t>>(32, uint8_t(0x42));
}

// `encrypted` has to match the value the file was pushed with, since it alone decides whether a
// key is passed.
std::shared_ptr<Archive> OpenArchive(const fs::path& path, bool encrypted)
{
    return std::make_shared<Archive>(OpenFile(path), Email, 1, UUIDBytes {}, UUIDBytes {},
                                     encrypted ? StoreKey() : nullptr, nullptr);
}

// Writes a new archive of `count` items and closes it on return, when the last pointer to it goes.
// Callers can then measure, damage or reopen the file.
void PushAll(const fs::path& path, bool encrypted, size_t count)
{
    Corpus& corpus = Corpus::Get();
    // Without this, each iteration of the push benchmark would open the archive left by the one
    // before.
    fs::remove(path);
    auto archive = OpenArchive(path, encrypted);
    PropertyMap properties;
    properties[1] = std::make_shared<Bytes>(16, 1);
    for (size_t i = 0; i < count; ++i) {
        // The message is copied, so the shared corpus stays unchanged, and that copy is part of
        // the push time. The index wraps when `count` exceeds the corpus: with 200 messages, item
        // 450 takes message 50.
        auto source = std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(corpus.messages[i % corpus.messages.size()]));
        // A negative result ends the whole program, because later figures would otherwise come
        // from an archive with items missing.
        if (archive->PushItem(source, properties, Email, ContentItem, UUIDBytes {}, i) < 0)
            std::abort();
    }
}

// Argument 0 pushes plain and 1 encrypted. Deleting the old file, opening the archive and closing
// it are all inside the timed part.
void BM_ArchivePush(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    const bool encrypted = state.range(0) != 0;
    const fs::path path = corpus.scratch / (encrypted ? "push-e.orv" : "push-p.orv");
    for (auto _ : state)
        PushAll(path, encrypted, corpus.messages.size());
    SetCorpusCounters(state);
    // The last iteration's archive is closed by now, so the file has its final size. 105 MB
    // against 100 MB of separate zstd frames gives 1.05.
    state.counters["size_vs_zstd6"] = static_cast<double>(fs::file_size(path)) / static_cast<double>(corpus.zstdBytes);
}
BENCHMARK(BM_ArchivePush)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program on the same files: one process for all of them, each file its own frame.
void BM_ZstdProgramCompress(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    const fs::path out = corpus.scratch / "zstd-out";
    // `out` is passed twice and must be the same folder: the command writes into it and
    // TimeProgram empties it before each run.
    TimeProgram(state, ZstdCommand({"-6"}, out, corpus.files), out);
}
// Wall time is needed because the work happens in a child process, whose CPU time is not counted
// for this one.
BENCHMARK(BM_ZstdProgramCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

// The encryption share: openssl over all the compressed frames at once.
void BM_OpensslProgramEncrypt(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    const fs::path frames = corpus.scratch / "frames.bin";
    {
        std::ofstream out(frames, std::ios::binary);
        for (const Bytes& message : corpus.messages) {
            Bytes frame(ZSTD_compressBound(message.size()));
            // The buffer starts at zstd's worst-case size and is cut to the length ZSTD_compress
            // returns. The enclosing block closes the file before openssl reads it.
            frame.resize(ZSTD_compress(frame.data(), frame.size(), message.data(), message.size(), 6));
            out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
    }
    // openssl takes the key and IV in hex: 64 digits make the 32-byte key and 32 digits the
    // 16-byte IV.
    const std::string key(64, '4');
    for (auto _ : state) {
        if (!VelmoorTest::RunCommand({"/usr/bin/openssl", "enc", "-aes-256-ctr", "-K", key, "-iv", std::string(32, '0'), "-in", frames.string(), "-out",
                  (corpus.scratch / "frames.enc").string()}))
            state.SkipWithError("openssl failed");
    }
    // The byte rate counts the uncompressed corpus, not frames.bin, which puts it on the same
    // scale as the push benchmark.
    SetCorpusCounters(state);
}
BENCHMARK(BM_OpensslProgramEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchiveReadBack(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    const bool encrypted = state.range(0) != 0;
    const fs::path path = corpus.scratch / (encrypted ? "read-e.orv" : "read-p.orv");
    // Writing and opening the archive happen before the loop, so only fetching and reading the
    // items is timed.
    PushAll(path, encrypted, corpus.messages.size());
    auto archive = OpenArchive(path, encrypted);
    std::vector<uint8_t> piece(65536);
    for (auto _ : state) {
        for (uint32_t n = 0; n < archive->GetItemCount(); ++n) {
            auto handle = LockDataStream(archive->GetItemDataStream(n));
            // Zero or a negative result ends the item. If each read fills the 64 KiB piece, a 200
            // KiB item takes four reads with data and one that ends the loop.
            while (handle->Read_UnLocked(piece.data(), piece.size()) > 0) {
            }
        }
    }
    SetCorpusCounters(state);
}
BENCHMARK(BM_ArchiveReadBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZstdProgramDecompress(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    const fs::path in = corpus.scratch / "zstd-in";
    const fs::path out = corpus.scratch / "zstd-plain";
    // Every file found in this folder becomes an input below, so leftovers from an earlier run
    // must go first.
    fs::remove_all(in);
    fs::create_directories(in);
    VelmoorTest::RunCommand(ZstdCommand({"-6"}, in, corpus.files));
    std::vector<fs::path> frames;
    for (const auto& entry : fs::directory_iterator(in))
        frames.push_back(entry.path());
    TimeProgram(state, ZstdCommand({"-d"}, out, frames), out);
}
BENCHMARK(BM_ZstdProgramDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan over a file whose trailer is damaged, beside reading the same file in 64 KiB pieces.
void BM_ArchiveRecoveryScan(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    const fs::path path = corpus.scratch / "scan.orv";
    PushAll(path, false, corpus.messages.size());
    Bytes bytes = ReadWhole(path);
    // Flipping all eight bits guarantees that the byte differs, whatever it was: 0x50 becomes
    // 0xAF.
    bytes.back() ^= 0xFF;
    auto rewrite = [&] {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    rewrite();
    for (auto _ : state) {
        auto archive = OpenArchive(path, false);
        if (archive->GetItemCount() != corpus.messages.size())
            state.SkipWithError("scan lost items");
        state.PauseTiming();
        // The reset must come before the rewrite. In the other order the archive would write its
        // rebuilt index over the damaged copy, and the next iteration would have nothing to
        // recover.
        archive.reset();  // writes the rebuilt index back
        rewrite();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ArchiveRecoveryScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFileRead(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    // This is the recovery benchmark's file, left damaged by its last rewrite, which makes no
    // difference to a plain read. It is created here only when that benchmark has not run.
    const fs::path path = corpus.scratch / "scan.orv";
    if (!fs::exists(path))
        PushAll(path, false, corpus.messages.size());
    std::vector<uint8_t> piece(65536);
    for (auto _ : state) {
        auto file = LockDataStream(OpenFile(path));
        while (file->Read_UnLocked(piece.data(), piece.size()) > 0) {
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only 500 messages are pushed, before the loop; each iteration then times opening, counting and
// closing the archive.
void BM_ArchiveOpen500(benchmark::State& state)
{
    Corpus& corpus = Corpus::Get();
    const fs::path path = corpus.scratch / "open500.orv";
    PushAll(path, state.range(0) != 0, 500);
    for (auto _ : state) {
        auto archive = OpenArchive(path, state.range(0) != 0);
        benchmark::DoNotOptimize(archive->GetItemCount());
    }
}
BENCHMARK(BM_ArchiveOpen500)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("the archive's push, read-back, recovery scan and opening beside zstd, openssl "
                              "and a plain read, for comparison");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
