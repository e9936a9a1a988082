// The buffer a migrated archive is written through: whatever mix of appends, seeks, reads and
// flushes comes, the file ends up byte for byte as if written directly, sizes and positions answer
// the same meanwhile, and a write the file refuses fails the flush the archive relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "profiles/engine/MigrationWriteBuffer.h"
#include "streams/FileData.h"
#include "streams/LockedData.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

namespace {

using DraveneMIMEEngineCommon::DVFileData;
using DraveneMIMEEngineCommon::DVSeekBegin;
using DraveneMIMEEngineCommon::DVSeekCurrent;
using DraveneMIMEEngineCommon::DVSeekEnd;
using DraveneMIMEEngineCommon::LockDataStream;
using VMRAppCommon::MigrationWriteBuffer;
using VelmoorTest::SystemPath;

// Checks MigrationWriteBuffer in two ways. The first test sends the same 200 random operations to
// a buffered and a direct file, comparing results, size and position at each step and the files'
// contents after a final flush. The second puts the buffer over WriteBufferFullFile, which stops
// taking bytes at a set limit, and checks that the loss is reported and stays reported. Both use
// the _UnLocked calls; the first test takes both stream locks up front and keeps them to its end.
TEST(MigrationWriteBuffer, AnyMixOfAccessLeavesTheFileAsDirectWritesWould)
{
    VelmoorTest::TempDir dir;
    auto direct = std::make_shared<DVFileData>(SystemPath(dir / "direct"), 1);
    auto buffered = std::make_shared<MigrationWriteBuffer>(std::make_shared<DVFileData>(SystemPath(dir / "buffered"), 1));
    auto lockDirect = LockDataStream(direct);
    auto lockBuffered = LockDataStream(buffered);
    // The fixed seed gives the same sequence on each run, so a failure at "step n" can be
    // repeated.
    std::mt19937_64 random(21);
    // Small sizes are listed more than once to be drawn more often: 8 and 40 each fill three of
    // the 14 places. The last two sit just below and just above the buffer's capacity.
    const uint64_t sizes[] = {8,    40, 64, 300, 8, 40, 64, 300, 8, 40, 70000, 300000, MigrationWriteBuffer::kBufferBytes - 1,
                              MigrationWriteBuffer::kBufferBytes + 5};
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> readDirect;
    std::vector<uint8_t> readBuffered;
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        const uint64_t size = sizes[random() % std::size(sizes)];
        // Values 0 to 3 have a case each, and 4 to 9 fall to the default, so about six steps in
        // ten are writes.
        switch (random() % 10) {
        case 0: {  // back into what was written, as an index rewrite at the data's end does
            // The + 1 makes the end of the data a possible target and keeps the modulo from
            // dividing by zero while the file is empty.
            const int64_t to = static_cast<int64_t>(random() % (direct->GetSize_UnLocked() + 1));
            ASSERT_EQ(buffered->Seek_UnLocked(to, DVSeekBegin), direct->Seek_UnLocked(to, DVSeekBegin));
            break;
        }
        case 1:
            // On a file that is still empty this asks for a position before the start; the buffer
            // has to answer that as the direct file does too.
            ASSERT_EQ(buffered->Seek_UnLocked(-8, DVSeekEnd), direct->Seek_UnLocked(-8, DVSeekEnd));
            break;
        case 2: {
            // 70000 and 300000 are multiples of 5000, so they become reads of zero bytes. Both
            // vectors are zeroed first, so bytes beyond a short read compare equal.
            readDirect.assign(size % 5000, 0);
            readBuffered.assign(size % 5000, 0);
            ASSERT_EQ(buffered->Read_UnLocked(readBuffered.data(), readBuffered.size()),
                      direct->Read_UnLocked(readDirect.data(), readDirect.size()));
            ASSERT_EQ(readBuffered, readDirect);
            break;
        }
        case 3:
            ASSERT_EQ(buffered->Flush_UnLocked(), direct->Flush_UnLocked());
            break;
        default: {  // appends, and seeks to where the last one ended
            // As 37 is odd, the fill byte repeats only after 256 steps, more than the 200 run
            // here. Each step thus writes its own value (1 at step 0, 38 at step 1), and a
            // misplaced block shows up in the comparison.
            bytes.assign(size, static_cast<uint8_t>(n * 37 + 1));
            ASSERT_EQ(buffered->Write_UnLocked(bytes.data(), bytes.size()), direct->Write_UnLocked(bytes.data(), bytes.size()));
            const int64_t end = static_cast<int64_t>(direct->Seek_UnLocked(0, DVSeekCurrent));
            ASSERT_EQ(buffered->Seek_UnLocked(end, DVSeekBegin), direct->Seek_UnLocked(end, DVSeekBegin));
            break;
        }
        }
        // Checked after every step, flushed or not, so the buffered size and position must count
        // bytes that have not reached the file yet.
        ASSERT_EQ(buffered->GetSize_UnLocked(), direct->GetSize_UnLocked());
        ASSERT_EQ(buffered->Seek_UnLocked(0, DVSeekCurrent), direct->Seek_UnLocked(0, DVSeekCurrent));
    }
    ASSERT_TRUE(buffered->Flush_UnLocked());
    EXPECT_EQ(VelmoorTest::ReadFile(dir / "buffered"), VelmoorTest::ReadFile(dir / "direct"));
}

// A file that takes only so many bytes, as a full disk would.
class WriteBufferFullFile : public DraveneMIMEEngineCommon::DVDataReadWrite {
public:
    explicit WriteBufferFullFile(uint64_t room) : room_(room) {}
    void Lock() override {}
    void Unlock() override {}
    uint64_t GetSize_UnLocked() override { return bytes.size(); }
    uint64_t Read_UnLocked(void*, uint64_t) override { return 0; }
    uint64_t Seek_UnLocked(int64_t offset, int origin) override
    {
        // A negative offset wraps when cast to unsigned, and adding the base wraps it back: -8
        // from the end of 100 bytes gives 92.
        position_ = static_cast<uint64_t>(offset) + (origin == DVSeekCurrent ? position_ : 0) +
                    (origin == DVSeekEnd ? bytes.size() : 0);
        return position_;
    }
    uint64_t Write_UnLocked(const void* data, uint64_t count) override
    {
        // The position is tested first because room_ - position_ would wrap once the position
        // passed the limit. With room 100 and position 96, a write of 4096 takes 4 bytes, and the
        // next takes 0.
        const uint64_t taken = position_ >= room_ ? 0 : std::min(count, room_ - position_);
        // Grows only, so writing over earlier bytes keeps what follows them.
        if (bytes.size() < position_ + taken)
            bytes.resize(position_ + taken);
        if (taken > 0)
            std::memcpy(bytes.data() + position_, data, taken);
        position_ += taken;
        return taken;
    }
    bool Flush_UnLocked() override
    {
        ++flushes;
        return true;
    }
    std::vector<uint8_t> bytes;
    int flushes = 0;

private:
    uint64_t room_;
    uint64_t position_ = 0;
};

TEST(MigrationWriteBuffer, AWriteTheFileRefusesFailsTheFlushAndEveryLaterWrite)
{
    // The limits make the file refuse at different points: at the first byte, inside the first
    // 4096-byte block, and 50 bytes beyond one full buffer.
    for (const uint64_t room : {uint64_t(0), uint64_t(100), MigrationWriteBuffer::kBufferBytes + 50}) {
        SCOPED_TRACE("room " + std::to_string(room));
        auto file = std::make_shared<WriteBufferFullFile>(room);
        MigrationWriteBuffer buffered(file);
        const std::vector<uint8_t> block(4096, 7);
        uint64_t accepted = 0;
        bool refused = false;
        // Offers at most 300 * 4096 = 1,228,800 bytes and stops at the first short write. A
        // refusal may also surface no earlier than the flush below.
        for (int n = 0; n < 300 && !refused; ++n) {
            const uint64_t written = buffered.Write_UnLocked(block.data(), block.size());
            refused = written != block.size();
            accepted += written;
        }
        EXPECT_FALSE(buffered.Flush_UnLocked());
        EXPECT_EQ(file->flushes, 0) << "a sync after a lost write would report the archive whole";
        // The failure sticks: after it the buffer takes nothing more, so later data cannot land
        // behind a gap.
        EXPECT_EQ(buffered.Write_UnLocked(block.data(), block.size()), 0u);
        EXPECT_LE(file->bytes.size(), room);
        // The buffer accepted more than the file could hold, so a full count from a write does not
        // prove the bytes were stored; the flush result decides that.
        EXPECT_GT(accepted, room);
    }
}

}  // namespace
