// Runs of blocks written on the file's worker: a read or write over a run still in flight waits
// for it, a run the system refused is written again by the next sync (and its failure reported
// there), and a slow disk holds the writer back instead of letting the runs pile up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "pst/ndb/AheadWrites.h"
#include "pst/ndb/BackgroundSync.h"
#include "pst/ndb/File.h"
#include "tests/pst/PstTestFiles.h"

namespace {

using VelmoorTest::SystemPath;
using VelmoorTest::TempDir;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A writer that holds every run until released, then keeps it or refuses it.
struct HeldDisk {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    std::vector<std::pair<uint64_t, size_t>> written;
    std::set<uint64_t> refused;

    bool write(const pstsdk::ahead_writes::run& r)
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return open; });
        if (refused.count(r.location) != 0)
            return false;
        written.emplace_back(r.location, r.bytes.size());
        return true;
    }
    void release()
    {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
};

pstsdk::ahead_writes::run AheadRun(uint64_t location, size_t size, uint8_t fill = 1)
{
    return {location, Bytes(size, fill)};
}

TEST(PstAheadWrites, WhatOverlapsARunInFlightWaitsForItAndNothingElseDoes)
{
    HeldDisk disk;
    pstsdk::background_sync worker([] { return true; });
    pstsdk::ahead_writes writes([&](const auto& r) { return disk.write(r); }, 1u << 20);
    writes.hand(worker, AheadRun(1000, 500));
    writes.hand(worker, AheadRun(4000, 100));
    // Bytes beside the runs are free to read at once.
    for (auto [location, size] : {std::pair<uint64_t, uint64_t>{0, 1000}, {1500, 2500}, {4100, 50}})
        writes.wait_for(location, size);
    // Overlapping ones wait until the disk has them.
    auto waiting = std::async(std::launch::async, [&] { writes.wait_for(1499, 2); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    disk.release();
    EXPECT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(writes.settle().empty());
    // In the order they were handed.
    EXPECT_EQ(disk.written, (std::vector<std::pair<uint64_t, size_t>>{{1000, 500}, {4000, 100}}));
}

TEST(PstAheadWrites, ARefusedRunIsGivenBackWhole)
{
    HeldDisk disk;
    disk.refused = {2000};
    disk.release();
    pstsdk::background_sync worker([] { return true; });
    pstsdk::ahead_writes writes([&](const auto& r) { return disk.write(r); }, 1u << 20);
    writes.hand(worker, AheadRun(1000, 300, 7));
    writes.hand(worker, AheadRun(2000, 400, 8));
    writes.hand(worker, AheadRun(3000, 500, 9));
    const auto failed = writes.settle();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].location, 2000u);
    EXPECT_EQ(failed[0].bytes, Bytes(400, 8));
    // Given back once: the next settle has nothing more.
    EXPECT_TRUE(writes.settle().empty());
    // The written runs' buffers come back empty for the next runs.
    const Bytes spare = writes.take_buffer();
    EXPECT_TRUE(spare.empty());
    EXPECT_GE(spare.capacity(), 300u);
}

TEST(PstAheadWrites, ASlowDiskHoldsTheWriterBackAtTheLimit)
{
    HeldDisk disk;
    pstsdk::background_sync worker([] { return true; });
    pstsdk::ahead_writes writes([&](const auto& r) { return disk.write(r); }, 1000);
    writes.hand(worker, AheadRun(0, 600));
    // The second run would pass the limit: it waits for the first to be written.
    auto second = std::async(std::launch::async, [&] { writes.hand(worker, AheadRun(600, 600)); });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
    disk.release();
    EXPECT_EQ(second.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(writes.settle().empty());
    EXPECT_EQ(disk.written.size(), 2u);
    // A run larger than the limit alone still goes.
    writes.hand(worker, AheadRun(5000, 3000));
    EXPECT_TRUE(writes.settle().empty());
}

TEST(PstAheadWrites, AShortRunInALargeBufferCountsAsTheBuffer)
{
    HeldDisk disk;
    pstsdk::background_sync worker([] { return true; });
    pstsdk::ahead_writes writes([&](const auto& r) { return disk.write(r); }, 1000);
    pstsdk::ahead_writes::run large = AheadRun(0, 10);
    large.bytes.reserve(900);
    writes.hand(worker, std::move(large));
    // Ten bytes to write, but nine hundred held: a second short run waits.
    auto second = std::async(std::launch::async, [&] {
        pstsdk::ahead_writes::run next = AheadRun(100, 10);
        next.bytes.reserve(900);
        writes.hand(worker, std::move(next));
    });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
    disk.release();
    EXPECT_EQ(second.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(writes.settle().empty());
}

Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 31);
    return bytes;
}

TEST(PstAheadWrites, TheFileReadsWhatWentAheadAndSyncPutsItOnDisk)
{
    TempDir dir;
    const auto path = dir.WriteFile("f.pst", std::string(256 * 1024, '\0'));
    pstsdk::file f(SystemPath(path), false);
    // A small read first, so the file keeps a window of the bytes around it.
    Bytes small(16);
    f.read(small, 1000);
    const Bytes first = Pattern(100000, 3), second = Pattern(5000, 5);
    f.write_ahead(first, 1024);
    f.write_ahead(second, 1024 + 50000);
    Bytes expected = first;
    std::copy(second.begin(), second.end(), expected.begin() + 50000);
    // The window held the old bytes there: it shows the new ones.
    f.read(small, 1020);
    Bytes start(4, 0);
    start.insert(start.end(), expected.begin(), expected.begin() + 12);
    EXPECT_EQ(small, start);
    Bytes back(first.size());
    f.read(back, 1024);
    EXPECT_EQ(back, expected);
    f.sync();
    const Bytes onDisk = VelmoorTest::ReadFileBytes(path);
    EXPECT_EQ(Bytes(onDisk.begin() + 1024, onDisk.begin() + 1024 + expected.size()), expected);
}

// A file the system refuses to write (opened for reading): what went ahead fails on the worker,
// and the sync writes it again through write, whose failure it then reports.
class RefusedFile : public pstsdk::file {
public:
    explicit RefusedFile(const DVWString& path) : pstsdk::file(path, true) {}
    size_t write(const std::vector<uint8_t>& buffer, uint64_t location) override
    {
        rewritten.emplace_back(location, buffer);
        if (fail)
            throw std::out_of_range("fwrite failed");
        return buffer.size();
    }
    std::vector<std::pair<uint64_t, Bytes>> rewritten;
    bool fail = false;
};

TEST(PstAheadWrites, WhatTheSystemRefusedAheadTheSyncWritesAgainAndReports)
{
    TempDir dir;
    const auto path = dir.WriteFile("f.pst", std::string(8192, '\0'));
    {
        RefusedFile f(SystemPath(path));
        f.write_ahead(Pattern(3000, 1), 512);
        f.write_ahead(Pattern(700, 2), 4096);
        f.sync();
        EXPECT_EQ(f.rewritten, (std::vector<std::pair<uint64_t, Bytes>>{{512, Pattern(3000, 1)}, {4096, Pattern(700, 2)}}));
    }
    {
        RefusedFile f(SystemPath(path));
        f.fail = true;
        f.write_ahead(Pattern(3000, 1), 512);
        EXPECT_THROW(f.sync(), std::out_of_range);
    }
}

}  // namespace
