#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "streams/CacheData.h"
#include "streams/ContainerData.h"
#include "streams/SubDataReadable.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::shared_ptr<std::vector<uint8_t>> Counting(size_t n)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(n);
    for (size_t i = 0; i < n; ++i)
        bytes->at(i) = static_cast<uint8_t>(i % 251);
    return bytes;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

std::vector<uint8_t> ReadAt(DVDataReadable& data, uint64_t at, uint64_t count)
{
    std::vector<uint8_t> out(count);
    data.Lock();
    data.Seek_UnLocked(static_cast<int64_t>(at), DVSeekBegin);
    out.resize(data.Read_UnLocked(out.data(), count));
    data.Unlock();
    return out;
}

// Counts the reads that reach it.
class CountingSource : public DVByteVectorData {
public:
    using DVByteVectorData::DVByteVectorData;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override
    {
        ++reads;
        return DVByteVectorData::Read_UnLocked(buffer, count);
    }
    int reads = 0;
};

}  // namespace

TEST(DVSubDataReadable, WindowIsClippedToItsSource)
{
    auto bytes = Counting(120);
    auto source = std::make_shared<DVByteVectorData>(bytes);
    DVSubDataReadable window(source, 100, 50);
    window.Lock();
    EXPECT_EQ(window.GetSize_UnLocked(), 20u);
    EXPECT_EQ(window.Seek_UnLocked(30, DVSeekBegin), 20u);
    EXPECT_EQ(window.Seek_UnLocked(-5, DVSeekEnd), 15u);
    EXPECT_EQ(window.Seek_UnLocked(-100, DVSeekCurrent), 0u);
    window.Unlock();
    EXPECT_EQ(ReadAt(window, 15, 50), Slice(*bytes, 115, 5));
}

TEST(DVSubDataReadable, WindowOverWindowStaysInsideTheInnerWindow)
{
    auto bytes = Counting(300);
    auto source = std::make_shared<DVByteVectorData>(bytes);
    auto inner = std::make_shared<DVSubDataReadable>(source, 100, 20);
    struct Case {
        uint64_t start;
        uint64_t length;
        uint64_t absoluteStart;
        uint64_t size;
    };
    for (const Case c : {Case{10, 5, 110, 5}, Case{10, 50, 110, 10}, Case{30, 10, 120, 0}, Case{0, 1000, 100, 20}}) {
        SCOPED_TRACE(c.start);
        DVSubDataReadable outer(inner, c.start, c.length);
        EXPECT_EQ(outer.Source(), source);
        outer.Lock();
        EXPECT_EQ(outer.GetSize_UnLocked(), c.size);
        outer.Unlock();
        EXPECT_EQ(ReadAt(outer, 0, 1000), Slice(*bytes, c.absoluteStart, c.size));
    }
}

TEST(DVSubDataReadable, WindowStartingPastTheEndIsEmptyAndLeavesTheSourceAlone)
{
    auto bytes = Counting(50);
    auto source = std::make_shared<DVByteVectorData>(bytes);
    DVSubDataReadable window(source, 100, 10);
    window.Lock();
    EXPECT_EQ(window.GetSize_UnLocked(), 0u);
    EXPECT_EQ(window.Seek_UnLocked(5, DVSeekBegin), 0u);
    uint8_t buffer[10];
    EXPECT_EQ(window.Read_UnLocked(buffer, 10), 0u);
    window.Unlock();
    EXPECT_EQ(bytes->size(), 50u);
}

TEST(DVCacheData, ReadsBlocksAndServesStraddlingReads)
{
    auto bytes = Counting(100);
    auto source = std::make_shared<CountingSource>(bytes);
    DVCacheData cache(source, 16);
    EXPECT_EQ(ReadAt(cache, 0, 10), Slice(*bytes, 0, 10));
    EXPECT_EQ(source->reads, 1);
    // [10, 20) straddles the cached block [0, 16).
    EXPECT_EQ(ReadAt(cache, 10, 10), Slice(*bytes, 10, 10));
    EXPECT_EQ(source->reads, 2);
    // Begins before the cached block [16, 32).
    EXPECT_EQ(ReadAt(cache, 12, 8), Slice(*bytes, 12, 8));
    EXPECT_EQ(ReadAt(cache, 90, 50), Slice(*bytes, 90, 10));
    cache.Lock();
    EXPECT_EQ(cache.Seek_UnLocked(0, DVSeekCurrent), 100u);
    uint8_t buffer[4];
    EXPECT_EQ(cache.Read_UnLocked(buffer, 4), 0u);
    EXPECT_EQ(cache.Seek_UnLocked(500, DVSeekBegin), 500u);
    EXPECT_EQ(cache.Read_UnLocked(buffer, 4), 0u);
    cache.Unlock();
}

TEST(DVCacheData, SequentialSmallReadsReadTheSourceOncePerBlock)
{
    auto bytes = Counting(10000);
    auto source = std::make_shared<CountingSource>(bytes);
    DVCacheData cache(source, 4096);
    std::vector<uint8_t> all;
    cache.Lock();
    uint8_t piece[100];
    uint64_t got;
    while ((got = cache.Read_UnLocked(piece, sizeof piece)) > 0)
        all.insert(all.end(), piece, piece + got);
    cache.Unlock();
    EXPECT_EQ(all, *bytes);
    EXPECT_EQ(source->reads, 3);
}

TEST(DVCacheData, WriteOverCachedRangeIsReadBackFromTheSource)
{
    auto bytes = Counting(64);
    auto source = std::make_shared<CountingSource>(bytes);
    DVCacheData cache(source, 32);
    EXPECT_EQ(ReadAt(cache, 0, 8), Slice(*bytes, 0, 8));
    cache.Lock();
    cache.Seek_UnLocked(4, DVSeekBegin);
    EXPECT_EQ(cache.Write_UnLocked("WXYZ", 4), 4u);
    EXPECT_TRUE(cache.Flush_UnLocked());
    cache.Unlock();
    const int before = source->reads;
    const auto back = ReadAt(cache, 0, 8);
    EXPECT_EQ(std::string(back.begin(), back.end()), std::string("\x00\x01\x02\x03WXYZ", 8));
    EXPECT_EQ(source->reads, before + 1);

    // A source that cannot be written takes nothing.
    auto window = std::make_shared<DVSubDataReadable>(source, 0, 64);
    DVCacheData readOnly(window, 32);
    readOnly.Lock();
    EXPECT_EQ(readOnly.Write_UnLocked("x", 1), 0u);
    readOnly.Unlock();
}

TEST(DVCacheData, ShortSourceIsReportedAndCounted)
{
    // A window that claims more than its source holds cannot deliver it all.
    class ShortSource : public DVByteVectorData {
    public:
        using DVByteVectorData::DVByteVectorData;
        uint64_t GetSize_UnLocked() override { return 40; }
    };
    auto source = std::make_shared<ShortSource>(Counting(20));
    DVCacheData cache(source, 16);
    VelmoorTest::LogCapture log;
    EXPECT_EQ(ReadAt(cache, 10, 30).size(), 10u);
    EXPECT_NE(log.Text().find("ERROR: CacheData couldn't read complete data.\n"), std::string::npos);
}

TEST(MakeSubDataHandle, SharesTheHoldersLockAndReadsItsWindow)
{
    auto bytes = Counting(100);
    std::shared_ptr<DVDataReadable> source = std::make_shared<DVByteVectorData>(bytes);
    const LockedData<DVDataReadable> handle = LockDataStream(source);
    const LockedData<DVDataReadable> window = MakeSubDataHandle(handle, 10, 20);
    EXPECT_EQ(window.lock, handle.lock);
    EXPECT_EQ(window->GetSize_UnLocked(), 20u);
    EXPECT_EQ(DVDataLock<DVLockable>::Seek(window, 5, DVSeekBegin), 5u);
    uint8_t byte = 0;
    EXPECT_EQ(window->Read_UnLocked(&byte, 1), 1u);
    EXPECT_EQ(byte, bytes->at(15));
    EXPECT_EQ(DVDataLock<DVLockable>::Seek(window, -2, DVSeekEnd), 18u);
    EXPECT_EQ(DVDataLock<DVLockable>::Seek(window, 1, DVSeekCurrent), 19u);
    // Past the source's end the window is empty and the source keeps its size.
    const LockedData<DVDataReadable> past = MakeSubDataHandle(handle, 0xFFFFFFF0u, 0xFFFFFFF0u);
    EXPECT_EQ(past->GetSize_UnLocked(), 0u);
    EXPECT_EQ(bytes->size(), 100u);
    EXPECT_FALSE(MakeSubDataHandle(LockedData<DVDataReadable>{}, 0, 1));
}
