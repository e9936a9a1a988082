// The cloud data stream and the path layer over a Google Drive client of the Drive stand-in.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <string>

#include "streams/LockedData.h"
#include "streams/fs/CloudData.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "tests/cloud/googledrive/DriveStandInFixture.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using DVFileSystem::DVPath;
using DVFileSystem::DVPathTraitsCloud;

namespace {

// Adds to the fixture what the stream tests share: paths bound to the Drive client, reproducible
// content, and a reader that drains a stream.
class CloudDataOverDriveTest : public VelmoorTest::GoogleDriveStandInTest {
protected:
    // Each path gets its own traits object, but all of them hold the same drive_, so they share
    // its token and its cache.
    DVPath PathOf(const std::u16string& path) { return DVPath(std::make_shared<DVPathTraitsCloud>(drive_), path); }

    // The same size and seed give the same bytes again. Multiplying the seed sets neighbouring
    // seeds far apart, and the unsigned arithmetic wraps by definition.
    static std::string Pattern(size_t n, unsigned seed)
    {
        std::string text(n, '\0');
        uint32_t x = seed * 2654435761u + 1;
        for (auto& c : text) {
            x = x * 1664525u + 1013904223u;
            // The top byte is taken because the low byte of such a generator repeats after at most
            // 256 steps, which would hide a block misplaced by a multiple of 256.
            c = static_cast<char>(x >> 24);
        }
        return text;
    }
    // Gives the 32 raw digest bytes, not hex text, so the result is for comparing and not for
    // printing.
    static std::string Sha256(const std::string& bytes)
    {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
        return std::string(reinterpret_cast<char*>(digest), sizeof(digest));
    }
    static std::string ReadAll(const std::shared_ptr<DVDataStreamIn>& stream, size_t piece = 65536)
    {
        std::string bytes;
        // The lock is held over the whole loop, since the _UnLocked calls leave locking to the
        // caller.
        DVDataLock<DVDataStreamIn> hold(stream);
        std::string part(piece, '\0');
        // A read of 0 bytes ends the loop. Only the n bytes delivered are appended, as a short
        // read leaves older bytes in the rest of the buffer.
        while (uint64_t n = stream->Read_UnLocked(part.data(), part.size()))
            bytes.append(part.data(), n);
        return bytes;
    }
};

}  // namespace

// Chunks go up while the stream is written: whole blocks at the offsets that went before, the
// rest with the flush.
TEST_F(CloudDataOverDriveTest, WritesGoUpInBlockChunks)
{
    ASSERT_TRUE(drive_->GetEntityByPathComponents(u"/Streams"));
    // 301001 bytes in three writes: the first 1000 fill no block, the next 300000 complete one of
    // 262144, and the remaining 38857 wait for the flush.
    const std::string bytes = Pattern(1000 + 300000 + 1, 1);
    const size_t before = RequestLog().size();
    {
        DVCloudData data(PathOf(u"/Streams/chunks.bin"));
        EXPECT_EQ(data.Write_UnLocked(bytes.data(), 1000), 1000u);
        EXPECT_EQ(data.Write_UnLocked(bytes.data() + 1000, 300000), 300000u);
        EXPECT_EQ(data.Write_UnLocked(bytes.data() + 301000, 1), 1u);
        ASSERT_TRUE(data.Flush_UnLocked()) << RequestLog();
        ASSERT_TRUE(data.File());
        EXPECT_EQ(data.File()->size, bytes.size());
        EXPECT_TRUE(Content(data.File()->id) == bytes);
    }
    const std::string log = RequestLog().substr(before);
    // While the stream is open its total is unknown and the range ends in "*". The last chunk
    // names it: offsets 262144 to 301000, both inclusive, of 301001.
    EXPECT_NE(log.find("|bytes 0-262143/*|"), std::string::npos) << log;
    EXPECT_NE(log.find("|bytes 262144-301000/301001|"), std::string::npos) << log;
    EXPECT_EQ(log.find("uploadType=multipart"), std::string::npos) << log;
}

// 10 MB written and read back through the path layer; the transfers log at level 200 without the
// account's token.
TEST_F(CloudDataOverDriveTest, TenMegabytesThroughThePathLayer)
{
    ASSERT_TRUE(drive_->GetEntityByPathComponents(u"/Streams"));
    // 40 blocks of 262144 bytes and 17 more, so the upload also has to send a short last chunk.
    const std::string bytes = Pattern(10 * 1024 * 1024 + 17, 2);
    VelmoorTest::LogCapture log(DraveneCommon::LogVerbose);
    const DVPath path = PathOf(u"/Streams/ten.bin");
    {
        // The inner scope releases the lock and this stream before the file is opened again for
        // reading.
        std::shared_ptr<DVDataStreamIn> stream;
        ASSERT_EQ(DVFileSystem::OpenStream(path, stream, 1), DVFileSystem::Success);
        auto out = std::dynamic_pointer_cast<DVDataStreamOut>(stream);
        ASSERT_TRUE(out);
        DVDataLock<DVDataStreamOut> hold(out);
        // 100003 does not divide a block, so writes run across block borders. The last piece is
        // shorter: after 104 pieces 85465 bytes are left.
        for (size_t at = 0; at < bytes.size(); at += 100003) {
            const size_t n = std::min<size_t>(100003, bytes.size() - at);
            ASSERT_EQ(out->Write_UnLocked(bytes.data() + at, n), n);
        }
        ASSERT_TRUE(out->Flush_UnLocked());
    }
    // Without this the second open could be answered from what the client remembers of the upload.
    drive_->ClearCache();
    std::shared_ptr<DVDataStreamIn> stream;
    ASSERT_EQ(DVFileSystem::OpenStream(path, stream, 0), DVFileSystem::Success);
    const std::string back = ReadAll(stream, 70001);
    EXPECT_EQ(back.size(), bytes.size());
    EXPECT_TRUE(Sha256(back) == Sha256(bytes));
    const std::string token = drive_->GetCredentials()->GetAccessToken();
    // An empty token would be found at position 0 of any text and fail the next check for the
    // wrong reason.
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(log.Text().find(token), std::string::npos);
}

// A service that answers a range with the whole file fails the read; the bytes the reader gets are
// always the file's own.
TEST_F(CloudDataOverDriveTest, WholeFileForARangeFailsTheRead)
{
    ASSERT_TRUE(drive_->GetEntityByPathComponents(u"/Streams"));
    const std::string bytes = Pattern(3 * 1024 * 1024, 3);
    {
        DVCloudData data(PathOf(u"/Streams/ranged.bin"));
        ASSERT_EQ(data.Write_UnLocked(bytes.data(), bytes.size()), bytes.size());
        ASSERT_TRUE(data.Flush_UnLocked());
    }
    struct {
        const char* fault;
        int64_t at;
    } const cases[] = {{"ignore-range", 1000000}, {"wrong-range", 2000000}, {"stall", 1500000}};
    for (const auto& c : cases) {
        // A new stream for each case, so that no bytes buffered in an earlier one can serve the
        // read.
        DVCloudData data(PathOf(u"/Streams/ranged.bin"));
        // Size and position are settled before the fault is armed, which leaves the fault for the
        // download itself.
        ASSERT_EQ(data.GetSize_UnLocked(), bytes.size());
        data.Seek_UnLocked(c.at, DVSeekBegin);
        Control(std::string(R"({"fault":")") + c.fault + "\"}");
        std::string part(100000, '\0');
        const uint64_t n = data.Read_UnLocked(part.data(), part.size());
        // A stalled transfer ends short of the window, after the bytes this read asked for.
        if (std::string(c.fault) != "stall")
            EXPECT_LT(n, part.size()) << c.fault;
        // Whatever count came back, those bytes must match the file from c.at on; a count of 0
        // passes here, and the second read below must then deliver all 100000.
        EXPECT_TRUE(part.substr(0, n) == bytes.substr(c.at, n)) << c.fault;
        // Read again: the next download answers as asked.
        data.Seek_UnLocked(c.at, DVSeekBegin);
        std::string again(100000, '\0');
        EXPECT_EQ(data.Read_UnLocked(again.data(), again.size()), again.size()) << c.fault;
        EXPECT_TRUE(again == bytes.substr(c.at, again.size())) << c.fault;
    }
}
