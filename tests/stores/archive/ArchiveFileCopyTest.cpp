// The byte progress of an archive copy from cloud storage: the read progress follows the bytes,
// the drive's transfer asks the cancel object, and a cancel stops the copy.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "stores/archive/ArchiveFileCopy.h"
#include "streams/fs/PathTraits.h"
#include "streams/fs/FileSystem.h"
#include "streams/ContainerData.h"
#include "tests/stores/archive/ArchiveStoreTestSupport.h"
#include "tests/streams/fs/FakeDrives.h"

using namespace ArchiveStoreTest;

namespace {

// Asks the transfer-progress function it is given once per download, as a real drive does while
// bytes arrive, and keeps its answer.
class ProgressAskingDrive : public VelmoorTest::FakeCloudDrive {
public:
    // Puts one question to the progress function before a byte is delivered, then passes the call
    // on to FakeCloudDrive, which gets the same function. The sink stays untouched when the answer
    // is to stop.
    boost::future<bool> DownloadBytes(const std::string& id, uint64_t first, uint64_t last,
                                      CloudProgressFunction progress,
                                      std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> sink) override
    {
        if (progress) {
            ++asked;
            // A non-zero answer means stop. The download then ends as a ready future holding
            // false, so the reader learns of it as a failed transfer and not as an exception.
            if (progress(1, 0, 0, 0) != 0) {
                ++stopped;
                return boost::make_ready_future(false);
            }
        }
        return FakeCloudDrive::DownloadBytes(id, first, last, progress, sink);
    }
    // Atomic, so the counts hold whichever thread a download runs on.
    std::atomic<int> asked {0};
    std::atomic<int> stopped {0};
};

// Keeps what the copy reports so that the test can compare it afterwards. SetTotal replaces the
// total while AddProgress adds up, so `done` equals `total` after a full copy if the copy reports
// increments and not positions.
class ByteProgress : public DraveneCommon::IProgressPresenter {
public:
    void BeginProgress() override { ++begun; }
    void EndProgress() override { ++ended; }
    void SetItemCount(int64_t) override {}
    void SetTotal(int64_t value) override { total = value; }
    void AddProgress(int64_t amount) override { done += amount; }
    void SetProgressText(std::u16string) override {}
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string) override {}
    void SetStatusText(std::u16string text) override { status = std::move(text); }

    int begun = 0;
    int ended = 0;
    int64_t total = 0;
    int64_t done = 0;
    std::u16string status;
};

// The answer is set before the copy starts, so the cancelled run is cancelled from its first
// question on and does not depend on timing.
class FixedCancel : public DraveneCommon::ICancelable {
public:
    explicit FixedCancel(bool value) : cancelled(value) {}
    bool IsCancelled() override { return cancelled; }
    void Cancel() override { cancelled = true; }
    bool cancelled;
};

}  // namespace

// The mirror reads a cloud source archive into memory this way before it is written out.
TEST(ArchiveFileCopyTest, ACloudSourceShowsItsBytesAndItsTransferStopsOnCancel)
{
    // 10000 + 3 = 10003 bytes. The tail differs from the filler, so a last block put in the wrong
    // place would not compare equal.
    const std::string content = std::string(10000, 'x') + "end";
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "running");
        auto drive = std::make_shared<ProgressAskingDrive>();
        drive->AddFolder(u"/b");
        drive->AddFile(u"/b/00.orv", content);
        const DVPath from(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), u"/b/00.orv");
        std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn> source;
        // Mode 0 opens for reading and mode 1, in the next test, for writing; a result of 1 is
        // success in both.
        ASSERT_EQ(DVFileSystem::OpenStream(from, source, 0), 1);
        auto memory = std::make_shared<DraveneMIMEEngineCommon::DVByteVectorData>();
        auto read = std::make_shared<ByteProgress>();
        auto write = std::make_shared<ByteProgress>();

        // The source's path is given twice, as the third argument and again beside the presenters,
        // and the read presenter runs. The next test leaves the second one empty, and there the
        // write presenter runs.
        const bool copied = ArchivedStorage::CopyArchiveBytes(source, memory, from, std::make_shared<FixedCancel>(cancelled),
                                                              {read, write, from});

        // Holds for the cancelled run too: the transfer is begun, and the cancel reaches it
        // through the progress function.
        EXPECT_GE(drive->asked.load(), 1) << "the transfer asks the cancel object";
        EXPECT_EQ(write->begun, 0) << "only the watched side shows progress";
        EXPECT_EQ(read->begun, 1);
        // The copy begins the progress but does not end it, even after a cancel; ending it is left
        // to the caller.
        EXPECT_EQ(read->ended, 0);
        EXPECT_EQ(read->total, static_cast<int64_t>(content.size()));
        // The prefix is ASCII, so narrowing the UTF-16 units one by one keeps it; rfind from
        // position 0 matches at the start of the text alone.
        EXPECT_EQ(std::string(read->status.begin(), read->status.end()).rfind("Reading: ", 0), 0u);
        if (cancelled) {
            EXPECT_FALSE(copied);
            EXPECT_GE(drive->stopped.load(), 1);
        } else {
            ASSERT_TRUE(copied);
            EXPECT_EQ(drive->stopped.load(), 0);
            EXPECT_EQ(read->done, static_cast<int64_t>(content.size()));
            EXPECT_EQ(std::string(memory->Data()->begin(), memory->Data()->end()), content);
        }
    }
}

// Copies to cloud storage (relocation, mirror and the purge's writes to a cloud member) show the
// write side: the bytes as they go out, and the file uploaded whole when the copy ends.
TEST(ArchiveFileCopyTest, ACloudTargetShowsItsBytesAndACancelStopsTheCopy)
{
    const std::string content = std::string(10000, 'y') + "end";
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "running");
        auto drive = std::make_shared<VelmoorTest::FakeCloudDrive>();
        drive->AddFolder(u"/b");
        const DVPath to(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), u"/b/00.orv");
        std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn> target;
        ASSERT_EQ(DVFileSystem::OpenStream(to, target, 1), 1);
        // OpenStream hands the target back as an input stream, so the writing side has to be
        // reached by a cast.
        auto out = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVDataStreamOut>(target);
        ASSERT_TRUE(out);
        auto source = std::make_shared<DraveneMIMEEngineCommon::DVByteVectorData>(
            std::make_shared<std::vector<uint8_t>>(content.begin(), content.end()));
        auto read = std::make_shared<ByteProgress>();
        auto write = std::make_shared<ByteProgress>();

        const bool copied = ArchivedStorage::CopyArchiveBytes(source, out, to, std::make_shared<FixedCancel>(cancelled),
                                                              {read, write, DVPath()});

        EXPECT_EQ(read->begun, 0) << "only the watched side shows progress";
        EXPECT_EQ(write->begun, 1);
        EXPECT_EQ(write->ended, 0);
        EXPECT_EQ(write->total, static_cast<int64_t>(content.size()));
        EXPECT_EQ(std::string(write->status.begin(), write->status.end()).rfind("Writing: ", 0), 0u);
        if (cancelled) {
            EXPECT_FALSE(copied);
            // How far a cancelled copy gets is left open; it just must not have counted all 10003
            // bytes.
            EXPECT_LT(write->done, static_cast<int64_t>(content.size()));
        } else {
            ASSERT_TRUE(copied);
            EXPECT_EQ(write->done, static_cast<int64_t>(content.size()));
            // `out` and `target` are still alive here, so the upload has to be finished by the
            // copy itself and not by a stream's destructor.
            EXPECT_EQ(drive->contents[u"/b/00.orv"], content);
        }
    }
}
