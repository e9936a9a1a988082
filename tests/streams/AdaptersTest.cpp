/*
 * Checks the bridges between standard streams and the library's data streams, in both directions.
 * On the input side an istream is read through an adapter or copied whole into memory; on the
 * output side an ostream writes into a data stream through a block buffer, or a data stream
 * interface writes into an ostream. The tests follow positions across size queries, seeks and
 * short reads, and check that a failed write is reported and stays failed.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "streams/ContainerData.h"
#include "streams/CopyStreamData.h"
#include "streams/IStreamAdapter.h"
#include "streams/IStreamCopy.h"
#include "streams/OStreamAdapter.h"
#include "streams/OStreamBuf.h"

using namespace DraveneMIMEEngineCommon;

TEST(DVIStreamAdapter, SizeLeavesPositionAndReadsPastTheEndStaySeekable)
{
    std::istringstream input("0123456789");
    DVIStreamAdapter adapter(&input);
    char buffer[16];
    EXPECT_EQ(adapter.Read_UnLocked(buffer, 3), 3u);
    // Finding the size may mean moving to the end, so the position has to be put back: the next
    // read must go on at "34".
    EXPECT_EQ(adapter.GetSize_UnLocked(), 10u);
    EXPECT_EQ(adapter.Read_UnLocked(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "34");
    // Running into the end sets the eof and fail bits of a standard stream, and seekg does nothing
    // while the fail bit is set. The seeks below work only if the adapter clears that state.
    EXPECT_EQ(adapter.Read_UnLocked(buffer, 16), 5u);  // short: the end
    EXPECT_EQ(adapter.Seek_UnLocked(-4, DVSeekEnd), 6u);
    EXPECT_EQ(adapter.Seek_UnLocked(1, DVSeekCurrent), 7u);
    EXPECT_EQ(adapter.Read_UnLocked(buffer, 16), 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(adapter.Seek_UnLocked(2, DVSeekBegin), 2u);
}

TEST(CopyIStreamToMemory, HoldsTheWholeTextFromItsStartWhateverWasReadBefore)
{
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after "a".
    const std::string binary("a\0b\r\n\xff", 6);
    const struct {
        std::string text;
        size_t readBefore;
    } cases[] = {{"", 0}, {"BEGIN:VCARD\r\nEND:VCARD\r\n", 0}, {"0123456789", 4}, {"0123456789", 10}, {binary, 2}};
    for (const auto& c : cases) {
        std::istringstream input(c.text);
        std::string skipped(c.readBefore, '\0');
        input.read(skipped.data(), std::streamsize(c.readBefore));
        const auto copy = CopyIStreamToMemory(input);
        auto handle = LockDataStream(copy);
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->GetSize_UnLocked(), c.text.size());
        // One byte more than expected, so a copy that is too long would show up in the comparison.
        std::string back(c.text.size() + 1, '\0');
        back.resize(size_t(handle->Read_UnLocked(back.data(), back.size())));
        EXPECT_EQ(back, c.text);
    }
}

// A stream built on a null buffer starts out bad. The copy must still be a usable object of size
// 0, not a null pointer.
TEST(CopyIStreamToMemory, AStreamWithoutABufferGivesEmptyData)
{
    std::istream input(nullptr);
    auto handle = LockDataStream(CopyIStreamToMemory(input));
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->GetSize_UnLocked(), 0u);
}

TEST(DVOStreamBuf, EverythingReachesTheTargetWhenTheBufferGoes)
{
    auto text = std::make_shared<std::string>();
    auto target = std::make_shared<DVStringData>(text);
    std::string expected;
    {
        DVOStreamBuf buffer(target);
        std::ostream out(&buffer);
        // Writes 1390 digits and 500 spaces, 1890 bytes in all, so the output does not end on a
        // block edge.
        for (int i = 0; i < 500; ++i) {
            out << i << ' ';
            expected += std::to_string(i) + ' ';
        }
        // A flush does not push out a partly filled block, and still reports success.
        out.flush();
        EXPECT_TRUE(out.good());
        EXPECT_EQ(text->size() % 1024, 0u);  // whole blocks only while it lives
    }
    // The stream and then the buffer are gone by now, and the buffer's destructor has written the
    // rest. The target is complete only from here on.
    EXPECT_EQ(*text, expected);
}

TEST(DVOStreamBuf, ShortWriteFailsTheStream)
{
    // Takes at most 100 bytes of every write.
    class Stingy : public DVStringData {
    public:
        using DVStringData::DVStringData;
        uint64_t Write_UnLocked(const void* bytes, uint64_t count) override
        {
            return DVStringData::Write_UnLocked(bytes, count < 100 ? count : 100);
        }
    };
    auto target = std::make_shared<Stingy>(std::make_shared<std::string>());
    DVOStreamBuf buffer(target);
    std::ostream out(&buffer);
    // Exactly fills one block, and no error shows yet. The next character forces the block out,
    // the target takes 100 of 1024 bytes, and the stream turns bad.
    out << std::string(1024, 'a');
    EXPECT_TRUE(out.good());
    out << 'b';
    EXPECT_TRUE(out.bad());
    EXPECT_TRUE(buffer.Failed());
    // This resets the stream's state but not the buffer's, which remembers the failure and refuses
    // further output. Going on after lost bytes would leave a gap in the target.
    out.clear();
    out << "more";
    EXPECT_TRUE(out.bad());
}

TEST(DVOStreamAdapter, CopiesIntoTheStreamSeeksAndStopsOnceItFails)
{
    std::ostringstream out;
    auto source = std::make_shared<DVStringData>(std::make_shared<std::string>(std::string(10000, 'x') + "end"));
    auto adapter = std::make_shared<DVOStreamAdapter>(&out);
    EXPECT_TRUE(CopyStreamData(LockDataStream(std::shared_ptr<DVDataStreamIn>(source)),
                               LockDataStream(std::shared_ptr<DVDataStreamOut>(adapter))));
    EXPECT_EQ(out.str(), std::string(10000, 'x') + "end");
    // Writing at 2 replaces two bytes and leaves the position at 4, so one step on is 5. The
    // length stays 10003, and 3 before the end is 10000.
    EXPECT_EQ(adapter->Seek_UnLocked(2, DVSeekBegin), 2u);
    EXPECT_EQ(adapter->Write_UnLocked("AB", 2), 2u);
    EXPECT_EQ(adapter->Seek_UnLocked(1, DVSeekCurrent), 5u);
    EXPECT_EQ(adapter->Seek_UnLocked(-3, DVSeekEnd), 10000u);
    EXPECT_EQ(out.str().substr(0, 5), "xxABx");
    EXPECT_TRUE(adapter->Flush_UnLocked());

    // A failed stream takes nothing more, and says so, so a copy into it reports failure.
    out.setstate(std::ios_base::failbit);
    EXPECT_EQ(adapter->Write_UnLocked("more", 4), 0u);
    EXPECT_FALSE(adapter->Flush_UnLocked());
    auto again = std::make_shared<DVStringData>(std::make_shared<std::string>("more"));
    EXPECT_FALSE(CopyStreamData(LockDataStream(std::shared_ptr<DVDataStreamIn>(again)),
                                LockDataStream(std::shared_ptr<DVDataStreamOut>(adapter))));
}
