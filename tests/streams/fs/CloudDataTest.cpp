#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "streams/LockedData.h"
#include "streams/fs/CloudData.h"
#include "streams/fs/PathTraits.h"
#include "tests/streams/fs/FakeDrives.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using DVFileSystem::DVPath;
using DVFileSystem::DVPathTraitsCloud;

namespace {

constexpr uint64_t kBlock = DVCloudData::kBlockSize;

// How the drive completes its futures.
enum class Completion { Inline, OtherThread, False, Throwing };

std::string ReadAllOf(const std::shared_ptr<DVDataReadable>& data)
{
    std::string bytes;
    if (!data)
        return bytes;
    DVDataLock<DVDataReadable> hold(data);
    char part[65536];
    while (uint64_t n = data->Read_UnLocked(part, sizeof(part)))
        bytes.append(part, n);
    return bytes;
}

std::string Pattern(size_t n, unsigned seed)
{
    std::string bytes(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// A drive with upload sessions over in-memory files. It records every chunk and download, and
// completes its futures as `completion` says (appends only; downloads follow `downloadsOnThread`).
class SessionDrive : public CloudDrive {
public:
    SessionDrive() : CloudDrive(CloudGoogleDrive, std::make_shared<CloudDriveCredentials>(""), "", "", "")
    {
        entities[u"/"] = std::make_shared<CloudDriveFolder>("root", "", "", u"/");
        entities[u"/dir"] = std::make_shared<CloudDriveFolder>("dir", "root", "dir", u"/dir");
    }
    ~SessionDrive() override
    {
        for (auto& t : threads)
            t.join();
    }

    void AddFile(const std::string& name, std::string bytes, uint64_t recordedSize)
    {
        const std::u16string path = u"/dir/" + std::u16string(name.begin(), name.end());
        entities[path] = std::make_shared<CloudDriveFile>("f:" + name, "dir", name, path, "app/x", recordedSize);
        contents["f:" + name] = std::move(bytes);
    }

    bool GetQuota(uint64_t&, uint64_t&) override { return false; }
    std::shared_ptr<CloudDriveFolder> GetRootFolder() override { return nullptr; }
    std::shared_ptr<CloudDriveFolder> CreateFolder(const std::shared_ptr<CloudDriveEntity>&, const std::string&) override
    {
        return nullptr;
    }
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>&, std::string&,
                                                                CloudCallResult* status) override
    {
        *status = CloudCallSuccess;
        return {};
    }
    std::shared_ptr<CloudDriveEntity> GetEntityById(const std::string& id, CloudCallResult* status) override
    {
        for (auto& [path, entity] : entities)
            if (entity->id == id)
                return entity;
        if (status)
            *status = CloudCallNotFound;
        return nullptr;
    }
    std::shared_ptr<CloudDriveEntity> GetEntityByPath(const std::u16string& path, CloudCallResult* status) override
    {
        auto it = entities.find(path);
        if (status)
            *status = it == entities.end() ? CloudCallNotFound : CloudCallSuccess;
        return it == entities.end() ? nullptr : it->second;
    }
    bool Rename(const std::u16string&, const std::u16string&) override { return false; }
    bool DeleteFile(const std::string&) override { return false; }

    CloudUploadSession InitializeUpload(const std::string& fileId, const std::shared_ptr<CloudDriveEntity>& parent,
                                        const std::string& name, const std::string& mimeType) override
    {
        CloudUploadSession session;
        session.parent = parent;
        session.name = name;
        session.mimeType = mimeType;
        session.uploadURL = "session:" + (fileId.empty() ? name : fileId);
        sessionContent.clear();
        return session;
    }
    boost::future<bool> AppendUpload(const CloudUploadSession& session, uint64_t offset,
                                     std::shared_ptr<DVDataReadable> chunk, CloudProgressFunction) override
    {
        std::string bytes = ReadAllOf(chunk);
        {
            std::lock_guard<std::mutex> hold(mutex);
            chunks.push_back({offset, bytes.size(), false});
        }
        if (completion == Completion::Throwing)
            return boost::make_exceptional_future<bool>(std::runtime_error("connection reset"));
        if (completion == Completion::False)
            return boost::make_ready_future(false);
        auto apply = [this, offset, bytes, url = session.uploadURL] {
            std::lock_guard<std::mutex> hold(mutex);
            // A chunk is accepted only where the received bytes end, as a resumable session does.
            if (offset != sessionContent.size())
                return false;
            sessionContent += bytes;
            return true;
        };
        if (completion == Completion::Inline)
            return boost::make_ready_future(apply());
        auto promise = std::make_shared<boost::promise<bool>>();
        auto future = promise->get_future();
        threads.emplace_back([promise, apply] { promise->set_value(apply()); });
        return future;
    }
    std::shared_ptr<CloudDriveFile> FinishUpload(const CloudUploadSession& session, uint64_t offset,
                                                 std::shared_ptr<DVDataReadable> last, CloudProgressFunction) override
    {
        std::string bytes = ReadAllOf(last);
        std::lock_guard<std::mutex> hold(mutex);
        chunks.push_back({offset, bytes.size(), true});
        if (finishThrows)
            throw std::runtime_error("finish failed");
        if (offset != sessionContent.size())
            return nullptr;
        sessionContent += bytes;
        const std::u16string path = session.parent->path + u"/" + std::u16string(session.name.begin(), session.name.end());
        auto file = std::make_shared<CloudDriveFile>("f:" + session.name, session.parent->id, session.name, path,
                                                     session.mimeType, sessionContent.size());
        entities[path] = file;
        contents[file->id] = sessionContent;
        return file;
    }
    boost::future<bool> DownloadBytes(const std::string& id, uint64_t first, uint64_t, CloudProgressFunction,
                                      std::shared_ptr<DVDataStreamOut> sink) override
    {
        std::string bytes;
        {
            std::lock_guard<std::mutex> hold(mutex);
            downloads.push_back(first);
            bytes = contents[id];
        }
        auto run = [bytes, first, sink, this] {
            if (downloadFails)
                return false;
            uint64_t at = first;
            while (at < bytes.size()) {
                const uint64_t n = std::min<uint64_t>(70000, bytes.size() - at);
                DVDataLock<DVDataStreamOut> hold(sink);
                if (sink->Write_UnLocked(bytes.data() + at, n) < n)
                    return false;
                at += n;
            }
            return true;
        };
        if (!downloadsOnThread)
            return boost::make_ready_future(run());
        auto promise = std::make_shared<boost::promise<bool>>();
        auto future = promise->get_future();
        std::lock_guard<std::mutex> hold(mutex);
        threads.emplace_back([promise, run] { promise->set_value(run()); });
        return future;
    }

    struct Chunk {
        uint64_t offset;
        uint64_t size;
        bool final;
        bool operator==(const Chunk&) const = default;
    };

    std::map<std::u16string, std::shared_ptr<CloudDriveEntity>> entities;
    std::map<std::string, std::string> contents;
    std::string sessionContent;
    std::vector<Chunk> chunks;
    std::vector<uint64_t> downloads;
    std::vector<std::thread> threads;
    std::mutex mutex;
    Completion completion = Completion::Inline;
    bool downloadsOnThread = false;
    bool downloadFails = false;
    bool finishThrows = false;
};

std::shared_ptr<DVCloudData> Open(const std::shared_ptr<CloudDrive>& drive, const std::u16string& path)
{
    return std::make_shared<DVCloudData>(DVPath(std::make_shared<DVPathTraitsCloud>(drive), path));
}

uint64_t WriteText(const std::shared_ptr<DVCloudData>& data, const std::string& bytes)
{
    DVDataLock<DVCloudData> hold(data);
    return data->Write_UnLocked(bytes.data(), bytes.size());
}

bool FlushOf(const std::shared_ptr<DVCloudData>& data)
{
    DVDataLock<DVCloudData> hold(data);
    return data->Flush_UnLocked();
}

std::string ReadFrom(const std::shared_ptr<DVCloudData>& data, int64_t at, uint64_t count)
{
    DVDataLock<DVCloudData> hold(data);
    data->Seek_UnLocked(at, DVSeekBegin);
    std::string out(count, '\0');
    out.resize(data->Read_UnLocked(out.data(), count));
    return out;
}

}  // namespace

// Appending to an existing file re-sends it from its start in whole-block chunks; the flush sends
// the rest. Each completion style must give the same bytes at the same offsets.
TEST(DVCloudData, AppendSendsBlockChunksAtConsistentOffsets)
{
    for (auto completion : {Completion::Inline, Completion::OtherThread}) {
        auto drive = std::make_shared<SessionDrive>();
        drive->completion = completion;
        const std::string original = Pattern(1000, 1), first = Pattern(300000, 2);
        drive->AddFile("a.bin", original, original.size());
        {
            auto data = Open(drive, u"/dir/a.bin");
            EXPECT_EQ(WriteText(data, first), first.size());
            EXPECT_TRUE(drive->chunks.empty());  // the buffer was still empty when the chunk was chosen
            EXPECT_EQ(WriteText(data, "z"), 1u);
            EXPECT_TRUE(FlushOf(data));
            EXPECT_EQ(data->File()->size, 1000u + 300001u);
        }
        const std::vector<SessionDrive::Chunk> expected{{0, kBlock, false}, {kBlock, 38857, true}};
        EXPECT_EQ(drive->chunks, expected);
        EXPECT_EQ(drive->contents["f:a.bin"], original + first + "z");
    }
}

// A drive whose file is shorter than its recorded size: later chunks follow the downloaded
// length, so the file stays whole instead of losing or doubling bytes.
TEST(DVCloudData, DownloadedLengthOtherThanRecordedSizeKeepsTheFileConsistent)
{
    for (uint64_t recorded : {900u, 1200u}) {
        auto drive = std::make_shared<SessionDrive>();
        const std::string original = Pattern(1000, 3), written = Pattern(600000, 4);
        drive->AddFile("a.bin", original, recorded);
        VelmoorTest::LogCapture log(DraveneCommon::LogError);
        {
            auto data = Open(drive, u"/dir/a.bin");
            EXPECT_EQ(WriteText(data, written.substr(0, 300000)), 300000u);
            EXPECT_EQ(WriteText(data, written.substr(300000)), 300000u);
            EXPECT_EQ(WriteText(data, "!"), 1u);
            EXPECT_TRUE(FlushOf(data));
        }
        EXPECT_EQ(drive->contents["f:a.bin"], original + written + "!") << recorded;
        EXPECT_NE(log.Text().find("Unexpected download size [cloud_file = " + std::to_string(recorded) +
                                  ", current_size = 1000]"),
                  std::string::npos);
    }
}

// A chunk that fails goes again, widened, with the next one; one that throws stops chunking and the
// flush sends everything from the start of the session.
TEST(DVCloudData, FailedChunksAreSentAgain)
{
    for (auto completion : {Completion::False, Completion::Throwing}) {
        auto drive = std::make_shared<SessionDrive>();
        drive->completion = completion;
        const std::string written = Pattern(3 * kBlock + 5, 5);
        {
            auto data = Open(drive, u"/dir/new.bin");
            for (size_t at = 0; at < written.size(); at += 100000)
                WriteText(data, written.substr(at, 100000));
            drive->completion = Completion::Inline;
            EXPECT_TRUE(FlushOf(data));
        }
        EXPECT_EQ(drive->contents["f:new.bin"], written);
        ASSERT_FALSE(drive->chunks.empty());
        EXPECT_TRUE(drive->chunks.back().final);
        if (completion == Completion::Throwing)
            EXPECT_EQ(drive->chunks.size(), 2u);  // one thrown chunk, then everything at the flush
    }
}

TEST(DVCloudData, DestructorFlushFailureIsLoggedNotThrown)
{
    auto drive = std::make_shared<SessionDrive>();
    drive->finishThrows = true;
    VelmoorTest::LogCapture log(DraveneCommon::LogError);
    {
        auto data = Open(drive, u"/dir/lost.bin");
        WriteText(data, "twelve bytes");
    }
    EXPECT_NE(log.Text().find("12 bytes lost [/dir/lost.bin]"), std::string::npos) << log.Text();
}

TEST(DVCloudData, ReadsThroughTheWindow)
{
    for (bool onThread : {false, true}) {
        auto drive = std::make_shared<SessionDrive>();
        drive->downloadsOnThread = onThread;
        drive->AddFile("small", Pattern(100, 6), 100);
        const std::string big = Pattern(1 << 20, 7);
        drive->AddFile("big", big, big.size());
        const std::string large = Pattern(5 * 1024 * 1024 + 17, 8);
        drive->AddFile("large", large, large.size());

        auto small = Open(drive, u"/dir/small");
        EXPECT_EQ(ReadFrom(small, 0, 4096), Pattern(100, 6));
        EXPECT_EQ(ReadFrom(small, 100, 10), "");
        EXPECT_EQ(drive->downloads, std::vector<uint64_t>{0});

        drive->downloads.clear();
        auto tail = Open(drive, u"/dir/big");
        EXPECT_EQ(ReadFrom(tail, (1 << 20) - 10, 100), big.substr((1 << 20) - 10));
        EXPECT_EQ(drive->downloads, std::vector<uint64_t>{(1 << 20) - kBlock});

        // A sequential reader, then a jump back: every byte as stored.
        auto whole = Open(drive, u"/dir/large");
        std::string got;
        for (std::string part; !(part = ReadFrom(whole, got.size(), 100003)).empty();)
            got += part;
        EXPECT_TRUE(got == large) << onThread;
        EXPECT_EQ(ReadFrom(whole, 12345, 1000), large.substr(12345, 1000));
    }
}

TEST(DVCloudData, FailedOrShortDownloadsEndTheRead)
{
    auto drive = std::make_shared<SessionDrive>();
    drive->AddFile("short", Pattern(1000, 9), 5000);  // the drive recorded more than it holds
    auto data = Open(drive, u"/dir/short");
    EXPECT_EQ(ReadFrom(data, 0, 5000), Pattern(1000, 9));

    drive->downloadFails = true;
    drive->AddFile("broken", Pattern(1000, 9), 1000);
    auto broken = Open(drive, u"/dir/broken");
    EXPECT_EQ(ReadFrom(broken, 0, 1000), "");
}

TEST(DVCloudData, SizeSeekAndAppendedBytes)
{
    auto drive = std::make_shared<SessionDrive>();
    drive->AddFile("a", "0123456789", 10);
    auto data = Open(drive, u"/dir/a");
    DVDataLock<DVCloudData> hold(data);
    struct {
        int64_t offset;
        int origin;
        uint64_t expected;
    } const seeks[] = {{5, DVSeekEnd, 10}, {-5, DVSeekBegin, 0}, {-3, DVSeekEnd, 7}, {2, DVSeekCurrent, 9},
                       {100, DVSeekBegin, 10}};
    for (const auto& s : seeks)
        EXPECT_EQ(data->Seek_UnLocked(s.offset, s.origin), s.expected) << s.offset << "/" << s.origin;
    data->Seek_UnLocked(0, DVSeekBegin);
    EXPECT_EQ(data->Write_UnLocked("abcdefghij", 10), 10u);
    EXPECT_EQ(data->Seek_UnLocked(0, DVSeekCurrent), 0u);
    EXPECT_EQ(data->GetSize_UnLocked(), 20u);
    data->Seek_UnLocked(5, DVSeekBegin);
    std::string out(20, '\0');
    out.resize(data->Read_UnLocked(out.data(), out.size()));
    EXPECT_EQ(out, "56789abcdefghij");  // the drive part, then the bytes not yet flushed
    data->Seek_UnLocked(12, DVSeekBegin);
    out.assign(20, '\0');
    out.resize(data->Read_UnLocked(out.data(), out.size()));
    EXPECT_EQ(out, "cdefghij");
}

TEST(DVCloudData, DrivesWithoutSessionsUploadAtTheFlush)
{
    auto drive = std::make_shared<VelmoorTest::FakeCloudDrive>();
    drive->AddFolder(u"/d");
    {
        auto data = Open(drive, u"/d/new.bin");
        EXPECT_EQ(WriteText(data, "hello"), 5u);
        EXPECT_EQ(WriteText(data, " world"), 6u);
        EXPECT_FALSE(drive->contents.count(u"/d/new.bin"));
        EXPECT_TRUE(FlushOf(data));
        EXPECT_EQ(drive->contents[u"/d/new.bin"], "hello world");
        // Appending re-sends the whole file.
        EXPECT_EQ(WriteText(data, "!"), 1u);
    }
    EXPECT_EQ(drive->contents[u"/d/new.bin"], "hello world!");

    auto orphan = Open(drive, u"/missing/x.bin");
    EXPECT_EQ(WriteText(orphan, "x"), 0u);
}

// Bytes written faster than chunks go up never make one huge request: the flush sends them in
// chunks of at most the chunk room before the last one, and one read back before the flush finds
// them whole.
TEST(DVCloudData, LargeWritesGoUpInBoundedChunks)
{
    constexpr uint64_t kRoom = DVCloudData::kMaxChunk;
    auto drive = std::make_shared<SessionDrive>();
    const std::string written = Pattern(2 * kRoom + kRoom / 2 + 5, 10);
    {
        auto data = Open(drive, u"/dir/big.bin");
        EXPECT_EQ(WriteText(data, written), written.size());
        EXPECT_EQ(ReadFrom(data, kRoom - 3, 10), written.substr(kRoom - 3, 10));
        EXPECT_TRUE(FlushOf(data));
    }
    const std::vector<SessionDrive::Chunk> expected{
        {0, kRoom, false}, {kRoom, kRoom, false}, {2 * kRoom, kRoom / 2 + 5, true}};
    EXPECT_EQ(drive->chunks, expected);
    EXPECT_TRUE(drive->contents["f:big.bin"] == written);
}
