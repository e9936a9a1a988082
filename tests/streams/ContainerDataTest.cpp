#include <gtest/gtest.h>

#include <thread>

#include "streams/ContainerData.h"
#include "streams/CopyStreamData.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::shared_ptr<DVByteVectorData> VectorOf(size_t n, uint8_t fill = 0xAB)
{
    return std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(n, fill));
}

// A source that hands out its bytes in small pieces and may announce a size it does not hold.
class PiecewiseSource : public DVDataStreamIn {
public:
    PiecewiseSource(std::string bytes, uint64_t announced, uint64_t piece)
        : bytes_(std::move(bytes)), announced_(announced), piece_(piece) {}
    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }
    uint64_t GetSize_UnLocked() override { return announced_; }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override
    {
        uint64_t n = std::min({count, piece_, static_cast<uint64_t>(bytes_.size() - pos_)});
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string bytes_;
    uint64_t announced_, piece_, pos_ = 0;
    DVStreamLock lock_;
};

// A sink that records the size of every write and can refuse bytes.
class RecordingSink : public DVDataStreamOut {
public:
    explicit RecordingSink(uint64_t acceptLimit = UINT64_MAX) : limit_(acceptLimit) {}
    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }
    uint64_t Write_UnLocked(const void*, uint64_t count) override
    {
        writes.push_back(count);
        return std::min(count, limit_);
    }
    bool Flush_UnLocked() override { return true; }
    std::vector<uint64_t> writes;

private:
    uint64_t limit_;
    DVStreamLock lock_;
};

}  // namespace

TEST(ContainerData, VectorSeekRules)
{
    auto data = VectorOf(20);
    auto h = LockDataStream(data);
    // Ten bytes past the end with origin 2 grows by ten zero bytes.
    EXPECT_EQ(h->Seek_UnLocked(10, DVSeekEnd), 30u);
    ASSERT_EQ(data->Data()->size(), 30u);
    EXPECT_EQ((*data->Data())[29], 0);
    EXPECT_EQ((*data->Data())[19], 0xAB);
    EXPECT_EQ(h->Seek_UnLocked(-100, DVSeekCurrent), 0u);
    EXPECT_EQ(h->Seek_UnLocked(5, DVSeekBegin), 5u);
    EXPECT_EQ(h->Seek_UnLocked(3, 7), 5u);  // unknown origin leaves the position
    EXPECT_EQ(h->Seek_UnLocked(INT64_MIN, DVSeekEnd), 0u);
}

TEST(ContainerData, WriteGrowsAndSharesTheContainer)
{
    auto shared = std::make_shared<std::string>("abc");
    auto data = std::make_shared<DVStringData>(shared);
    auto h = LockDataStream(data);
    h->Seek_UnLocked(2, DVSeekBegin);
    EXPECT_EQ(h->Write_UnLocked("XYZ", 3), 3u);
    EXPECT_EQ(*shared, "abXYZ");
    char buffer[8] = {};
    h->Seek_UnLocked(0, DVSeekBegin);
    EXPECT_EQ(h->Read_UnLocked(buffer, 8), 5u);
    EXPECT_EQ(h->Read_UnLocked(buffer, 8), 0u);
}

TEST(ContainerData, FixedArrayRules)
{
    constexpr size_t N = 443;
    auto data = std::make_shared<DVFixedArrayData<N>>(std::make_shared<std::array<uint8_t, N>>());
    auto h = LockDataStream(data);
    EXPECT_EQ(h->GetSize_UnLocked(), N);
    EXPECT_EQ(h->Seek_UnLocked(N + 1, DVSeekBegin), N);
    EXPECT_EQ(h->Seek_UnLocked(-1, DVSeekBegin), 0u);
    h->Seek_UnLocked(N - 10, DVSeekBegin);
    std::vector<uint8_t> hundred(100, 7);
    EXPECT_EQ(h->Write_UnLocked(hundred.data(), hundred.size()), 10u);
    EXPECT_EQ(h->Write_UnLocked(hundred.data(), hundred.size()), 0u);
    EXPECT_EQ((*data->Data())[N - 1], 7);
    uint8_t buffer[16];
    h->Seek_UnLocked(N - 4, DVSeekBegin);
    EXPECT_EQ(h->Read_UnLocked(buffer, sizeof buffer), 4u);
}

TEST(ContainerData, ReadingConstructorsKeepExactlyWhatWasRead)
{
    struct Case {
        const char* name;
        uint64_t announced;
        uint64_t piece;
    };
    const std::string bytes(5000, 'q');
    const Case cases[] = {
        {"size unknown", 0, 700},
        {"size known, one read", 5000, 100000},
        {"size known, short reads", 5000, 333},
        {"announced more than delivered", 9000, 512},
        {"announced less than delivered", 1000, 512},
        {"announced four terabytes", uint64_t(1) << 42, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<DVDataStreamIn> source = std::make_shared<PiecewiseSource>(bytes, c.announced, c.piece);
        DVByteVectorData plain(source);
        EXPECT_EQ(plain.Data()->size(), bytes.size());
        EXPECT_EQ(plain.Position(), 0u);

        std::shared_ptr<DVDataStreamIn> again = std::make_shared<PiecewiseSource>(bytes, c.announced, c.piece);
        auto handle = LockDataStream(again);
        DVStringData viaHandle(handle);
        EXPECT_EQ(*viaHandle.Data(), bytes);
    }
}

TEST(ContainerData, CastToMissingInterfaceIsEmptyAndHoldsNoLock)
{
    auto data = VectorOf(4);
    auto h = LockDataStream(data);
    EXPECT_FALSE(CastLockedData<DVResetable>(h));
    auto seekable = CastLockedData<DVDataSeekable>(h);
    ASSERT_TRUE(seekable);
    EXPECT_EQ(seekable.lock, h.lock);
}

TEST(DataLock, ReleasedByAnotherThread)
{
    auto data = VectorOf(4);
    auto handle = LockDataStream(data);
    std::thread other([h = std::move(handle)]() mutable { h = {}; });
    other.join();
    // The lock was released on the other thread: taking it again here must not block.
    auto again = LockDataStream(data);
    EXPECT_TRUE(again);
}

TEST(CopyStreamData, ChunksOfFourKibibytes)
{
    std::shared_ptr<DVDataStreamIn> source = VectorOf(10000);
    auto sink = std::make_shared<RecordingSink>();
    std::vector<uint64_t> progress;
    bool ok = CopyStreamData(LockDataStream(source), LockDataStream(std::shared_ptr<DVDataStreamOut>(sink)),
                             [&](uint64_t n) { progress.push_back(n); return false; });
    EXPECT_TRUE(ok);
    EXPECT_EQ(sink->writes, (std::vector<uint64_t>{4096, 4096, 1808}));
    EXPECT_EQ(progress, sink->writes);
}

TEST(CopyStreamData, FailureCases)
{
    std::shared_ptr<DVDataStreamIn> source = VectorOf(10000);
    auto sink = std::make_shared<RecordingSink>();
    std::shared_ptr<DVDataStreamOut> out = sink;
    // Cancelled on the first chunk.
    EXPECT_FALSE(CopyStreamData(LockDataStream(source), LockDataStream(out), [](uint64_t) { return true; }));
    EXPECT_EQ(sink->writes.size(), 1u);

    std::shared_ptr<DVDataStreamIn> source2 = VectorOf(10000);
    std::shared_ptr<DVDataStreamOut> refusing = std::make_shared<RecordingSink>(100);
    EXPECT_FALSE(CopyStreamData(LockDataStream(source2), LockDataStream(refusing)));

    EXPECT_FALSE(CopyStreamData({}, LockDataStream(out)));

    // A source that announces more than it delivers is an incomplete copy.
    std::shared_ptr<DVDataStreamIn> liar = std::make_shared<PiecewiseSource>(std::string(100, 'x'), 200, 64);
    std::shared_ptr<DVDataStreamOut> out2 = std::make_shared<RecordingSink>();
    EXPECT_FALSE(CopyStreamData(LockDataStream(liar), LockDataStream(out2)));
}
