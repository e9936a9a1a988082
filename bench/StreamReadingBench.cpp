// Line reading and small sequential reads through the data streams, each beside the plain
// library way of doing the same on the same file.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/HostPath.h"
#include "streams/CacheData.h"
#include "streams/FileData.h"
#include "streams/LineReader.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// About 8 MiB of mail-like text lines, made once per run.
const std::filesystem::path& SampleFile()
{
    // The stream is closed when the lambda ends, so the file is fully written before a benchmark
    // opens it.
    static const std::filesystem::path path = [] {
        auto file = std::filesystem::temp_directory_path() / ("velmoor-bench-lines-" + std::to_string(getpid()));
        std::ofstream out(file, std::ios::binary);
        std::string line;
        for (int i = 0; i < 110000; ++i) {
            line = "Received: from mx" + std::to_string(i) + ".example.org by relay with ESMTP id ";
            // Lengths run from 40 to 119: i = 0 cuts the text to 40 characters, i = 2 gives 40 +
            // 74 = 114 and pads with q.
            line.resize(40 + (i * 37) % 80, 'q');
            // One line in three ends in a bare line feed and the others in CR LF, so both endings
            // are met.
            out << line << (i % 3 == 0 ? "\n" : "\r\n");
        }
        return file;
    }();
    return path;
}

struct RemoveSample {
    ~RemoveSample()
    {
        std::error_code ec;
        // With an error code a failed removal does not throw, which in a destructor would end the
        // program.
        std::filesystem::remove(SampleFile(), ec);
    }
} removeSample;

void BM_DVLineReader(benchmark::State& state)
{
    const auto path = DVPlatform::FromHostPath(SampleFile().string());
    int64_t lines = 0;
    for (auto _ : state) {
        // The file is opened anew in each iteration, as the ifstream is in the getline benchmark,
        // so opening is timed on both sides.
        auto data = std::make_shared<DVFileData>(path, 0);
        DVLineReader reader(LockDataStream(std::shared_ptr<DVDataStreamIn>(data)));
        std::string line;
        while (reader.ReadLine(line)) {
            ++lines;
            benchmark::DoNotOptimize(line.data());
            // Emptied by hand before the next ReadLine; std::getline does this itself.
            line.clear();
        }
    }
    state.SetItemsProcessed(lines);
}
BENCHMARK(BM_DVLineReader)->Unit(benchmark::kMillisecond);

// std::getline splits at the line feed only, so two lines in three keep their carriage return.
void BM_StdGetline(benchmark::State& state)
{
    int64_t lines = 0;
    for (auto _ : state) {
        std::ifstream in(SampleFile(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            ++lines;
            benchmark::DoNotOptimize(line.data());
        }
    }
    state.SetItemsProcessed(lines);
}
BENCHMARK(BM_StdGetline)->Unit(benchmark::kMillisecond);

// Small against the 4,096 given to the cache, which holds 40 whole pieces and part of the next.
constexpr uint64_t kPiece = 100;

void BM_DVCacheDataSmallReads(benchmark::State& state)
{
    const auto path = DVPlatform::FromHostPath(SampleFile().string());
    int64_t bytes = 0;
    for (auto _ : state) {
        auto cache = std::make_shared<DVCacheData>(std::make_shared<DVFileData>(path, 0), 4096);
        // Read_UnLocked leaves locking to the caller. The lock is taken once around the loop, so
        // its cost is not spread over each small read.
        cache->Lock();
        char piece[kPiece];
        uint64_t got;
        while ((got = cache->Read_UnLocked(piece, kPiece)) > 0) {
            // The last piece may be shorter than kPiece, so the bytes really read are added.
            bytes += static_cast<int64_t>(got);
            benchmark::DoNotOptimize(piece);
        }
        cache->Unlock();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DVCacheDataSmallReads)->Unit(benchmark::kMillisecond);

void BM_RawPreadSmallReads(benchmark::State& state)
{
    int64_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(SampleFile().c_str(), O_RDONLY);
        char piece[kPiece];
        off_t at = 0;
        ssize_t got;
        // pread does not move the file position, so at has to advance by what was read. Each piece
        // costs a system call; 0 at the end of the file, or -1 on an error, stops the loop.
        while ((got = ::pread(fd, piece, kPiece, at)) > 0) {
            at += got;
            bytes += got;
            benchmark::DoNotOptimize(piece);
        }
        ::close(fd);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RawPreadSmallReads)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("line and small reads through the data streams beside the plain library ways");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
