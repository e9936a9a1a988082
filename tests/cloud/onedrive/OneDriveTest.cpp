// The OneDrive client against the Graph stand-in: paths, paging, upload sessions cut in 320 KiB
// chunks, token renewal, busy and broken answers, ranged downloads through the content redirect,
// and the cloud data stream over the drive.
#include <gtest/gtest.h>

#include <algorithm>

#include "cloud/onedrive/ChunkedStream.h"
#include "cloud/onedrive/OneDrive.h"
#include "streams/fs/CloudData.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "tests/cloud/DriveStandInSupport.h"
#include "core/text/StringConversions.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class OneDriveTest : public VelmoorTest::DriveStandInSuite {
protected:
    static void SetUpTestSuite() { StartStandIn("onedrive_standin.py"); }
    void SetUp() override
    {
        DriveStandInSuite::SetUp();
        if (HasFatalFailure())
            return;
        OAuthProviderHosts hosts;
        hosts.microsoftGraph = standIn_->Url("");
        hosts.microsoftLogin = standIn_->Url("");
        // The hosts are replaced before the client is built, so that none of its requests can go
        // to the real service.
        SetOAuthProviderHosts(hosts);
        drive_ = std::make_shared<OneDrive>(*credentials_, "client", "secret", "http://localhost:50169");
        // The callback holds a bare pointer to the fixture, so the client must not outlive it.
        // TearDown therefore gives up the client first.
        drive_->statusCallback = [this](DVNetwork::OperationStatus status) { reports_.push_back(status); };
        root_ = drive_->GetRootFolder();
    }
    void TearDown() override
    {
        drive_.reset();
        DriveStandInSuite::TearDown();
    }
    // Creates the missing parts of the path, then looks the folder up. The result is null if the
    // lookup fails or the entry is no folder, and the check inside isn't fatal, so callers must
    // assert on the pointer.
    std::shared_ptr<CloudDriveFolder> Folder(const std::u16string& path)
    {
        EXPECT_TRUE(drive_->GetEntityByPathComponents(path));
        return std::dynamic_pointer_cast<CloudDriveFolder>(drive_->GetEntityByPath(path, nullptr));
    }

    std::shared_ptr<OneDrive> drive_;
    std::shared_ptr<CloudDriveFolder> root_;
    std::vector<DVNetwork::OperationStatus> reports_;
};

}  // namespace

TEST(ChunkedStream, CutsTheSourceInChunksFromItsPosition)
{
    auto source = std::make_shared<DVStringData>(std::make_shared<std::string>("0123456789abcdefghij"));
    // Three of the 20 bytes are skipped, which leaves a total of 17: chunks of 8, 8 and 1.
    source->Seek_UnLocked(3, DVSeekBegin);
    ChunkedStream chunks(source, 8);
    EXPECT_EQ(chunks.TotalSize_UnLocked(), 17u);
    std::string seen;
    // One round more than there are chunks: the fourth must read 0 bytes, which gives the empty
    // last field in the expected text.
    for (int i = 0; i < 4; ++i) {
        // The buffer is wider than a chunk, so a read that ran past the chunk's end would show up
        // as too many bytes.
        std::string part(32, '\0');
        const uint64_t n = chunks.Read_UnLocked(part.data(), part.size());
        EXPECT_EQ(n, chunks.GetSize_UnLocked());
        EXPECT_EQ(chunks.Read_UnLocked(part.data(), part.size()), 0u) << "a chunk ends at its length";
        seen += part.substr(0, n) + "|";
        chunks.NextChunk();
    }
    EXPECT_EQ(seen, "3456789a|bcdefghi|j||");
}

// Paths are escaped whole, the root needs no request, items below the root get "/" paths, and a
// folder is listed page by page with the next-page links.
TEST_F(OneDriveTest, PathsAndPages)
{
    auto folder = Folder(u"/Paging");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path, u"/Paging");
    EXPECT_EQ(folder->parentId, "root");
    // Five entries at two to a page give the pages 2, 2 and 1 expected below. The space in the
    // first name tests the escaping.
    for (const char* name : {"a b.vlm", "c", "d", "e", "f"})
        ASSERT_TRUE(drive_->CreateFolder(folder, name)) << name;

    const size_t before = Get("/log").size();
    struct {
        std::u16string path;
        CloudCallResult status;
        std::u16string found;
        const char* request;
    } const cases[] = {
        {u"", CloudCallSuccess, u"/", nullptr},
        {u"/", CloudCallSuccess, u"/", nullptr},
        {u"/Paging/a b.vlm", CloudCallSuccess, u"/Paging/a b.vlm", "GET /v1.0/me/drive/root:%2FPaging%2Fa%20b.vlm "},
        {u"/Paging/none", CloudCallNotFound, u"", "GET /v1.0/me/drive/root:%2FPaging%2Fnone "},
    };
    for (const auto& c : cases) {
        // The present length of the log is the mark LogSince reads from, so requests of earlier
        // rows don't count for this one.
        const size_t mark = Get("/log").size();
        // Starts at a value that no row expects, so a call that leaves the status unset is
        // noticed.
        CloudCallResult status = CloudCallFailed;
        auto entity = drive_->GetEntityByPath(c.path, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(entity ? entity->path : u"", c.found);
        const std::string log = LogSince(mark);
        if (c.request)
            EXPECT_NE(log.find(c.request), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("/v1.0/"), std::string::npos) << log;
    }
    EXPECT_EQ(drive_->GetEntityByPath(u"/", nullptr)->id, "root");

    std::string link;
    std::vector<size_t> pages;
    std::vector<std::string> names;
    // The link goes in and out: empty asks for the first page, each call replaces it with the link
    // to the next one, and empty again means the end. The limit of 10 pages stops the loop if the
    // link never empties.
    do {
        CloudCallResult status = CloudCallFailed;
        auto page = drive_->ListEntities(folder, link, &status);
        ASSERT_EQ(status, CloudCallSuccess);
        pages.push_back(page.size());
        for (const auto& entry : page)
            names.push_back(entry->name);
    } while (!link.empty() && pages.size() < 10);
    EXPECT_EQ(pages, (std::vector<size_t>{2, 2, 1}));
    EXPECT_EQ(names.size(), 5u);
    EXPECT_GT(Get("/log").size(), before);

    // A next link elsewhere would carry the token off the service.
    std::string foreign = "https://example.net/v1.0/me/drive/items/root/children";
    CloudCallResult status = CloudCallSuccess;
    EXPECT_TRUE(drive_->ListEntities(folder, foreign, &status).empty());
    EXPECT_EQ(status, CloudCallFailed);
}

// Chunks of exactly 327,680 bytes with contiguous ranges, the last one shorter; no chunk carries
// the token (the stand-in refuses those with 401); an empty file goes by a simple upload.
TEST_F(OneDriveTest, UploadSessionChunks)
{
    auto folder = Folder(u"/Chunks");
    ASSERT_TRUE(folder);
    // The sizes lie around the chunk length. 1,000,000 is three full chunks (983,040 bytes) and a
    // rest of 16,960; one byte over a chunk needs a second request for that byte alone; exact
    // multiples must not be followed by an empty chunk.
    struct {
        size_t size;
        std::vector<std::string> ranges;
    } const cases[] = {
        {1000000, {"bytes 0-327679/1000000", "bytes 327680-655359/1000000", "bytes 655360-983039/1000000",
                   "bytes 983040-999999/1000000"}},
        {327680, {"bytes 0-327679/327680"}},
        {327679, {"bytes 0-327678/327679"}},
        {327681, {"bytes 0-327679/327681", "bytes 327680-327680/327681"}},
        {655360, {"bytes 0-327679/655360", "bytes 327680-655359/655360"}},
        {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string bytes = Pattern(c.size, static_cast<unsigned>(c.size));
        const std::string name = "f" + std::to_string(c.size) + ".bin";
        const size_t mark = Get("/log").size();
        auto file = drive_->CreateFile(folder, name, "application/octet-stream", Data(bytes), nullptr);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size, c.size);
        EXPECT_EQ(file->path, u"/Chunks/" + DraveneStringUtilities::UTF8ToWide(name));
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print the whole file.
        EXPECT_TRUE(Get("/item/" + file->id) == bytes);
        const std::string log = LogSince(mark);
        std::vector<std::string> ranges;
        // The range stands between the first and the last bar of a log line, and the token would
        // stand before the first one, so a space directly followed by "|bytes" shows that none was
        // sent. Searching on from at + 1 keeps the same line from being found twice.
        for (size_t at = log.find("PUT /upload/"); at != std::string::npos; at = log.find("PUT /upload/", at + 1)) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            EXPECT_NE(line.find(" |bytes"), std::string::npos) << "a chunk without its token: " << line;
            ranges.push_back(line.substr(line.find('|') + 1, line.rfind('|') - line.find('|') - 1));
        }
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(Count(log, ":/content"), c.size == 0 ? 1u : 0u) << log;
        EXPECT_EQ(Count(log, "createUploadSession"), c.size == 0 ? 0u : 1u);
    }
    // A second upload of a name that exists: "fail" for a new file, "replace" for an existing id.
    const std::string again = Pattern(5000, 9);
    EXPECT_FALSE(drive_->CreateFile(folder, "f327680.bin", "", Data(again), nullptr));
    auto existing = std::dynamic_pointer_cast<CloudDriveFile>(drive_->GetEntityByPath(u"/Chunks/f327680.bin", nullptr));
    ASSERT_TRUE(existing);
    auto replaced = drive_->UploadLocalFile(existing, Data(again), nullptr);
    ASSERT_TRUE(replaced);
    // The same id shows that the content was replaced in place and no second item was made.
    EXPECT_EQ(replaced->id, existing->id);
    EXPECT_TRUE(Get("/item/" + existing->id) == again);

    // Rename and move in one request; a missing new parent sends none.
    ASSERT_TRUE(Folder(u"/Moved"));
    EXPECT_TRUE(drive_->Rename(u"/Chunks/f327680.bin", u"/Moved/g.bin"));
    auto moved = drive_->GetEntityByPath(u"/Moved/g.bin", nullptr);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, existing->id);
    // Marked after the successful rename, whose own PATCH would otherwise be counted.
    const size_t mark = Get("/log").size();
    EXPECT_FALSE(drive_->Rename(u"/Moved/g.bin", u"/Nowhere/g.bin"));
    EXPECT_EQ(LogSince(mark).find("PATCH"), std::string::npos);
}

// A session that reports a gap, a refused or busy chunk, or an upload cancelled in its second
// chunk: no file, and no chunk after the failed one.
TEST_F(OneDriveTest, SessionFaults)
{
    auto folder = Folder(u"/Faults");
    ASSERT_TRUE(folder);
    // 700,000 bytes would need three chunks (327,680, 327,680 and 44,640), so a single PUT in the
    // log proves that the upload stopped at the first answer.
    const std::string bytes = Pattern(700000, 3);
    struct {
        const char* fault;  // for the first chunk
        size_t chunks;
        const char* logged;
    } const cases[] = {
        {"skip-ranges", 1, "Session expects byte 327681"},
        {"html", 1, "Bad Gateway"},
        {"503", 1, "Retry-After 7"},
        {"error403", 1, "accessDenied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        VelmoorTest::LogCapture capture(DraveneCommon::LogError);
        Control(Fault(c.fault, "upload"));
        const size_t mark = Get("/log").size();
        EXPECT_FALSE(drive_->CreateFile(folder, std::string("x-") + c.fault, "", Data(bytes), nullptr));
        EXPECT_EQ(Count(LogSince(mark), "PUT /upload/"), c.chunks);
        EXPECT_NE(capture.Text().find(c.logged), std::string::npos) << capture.Text();
    }
    // Begins after the captures of the rows above have ended, so their expected errors can't fail
    // the check for a quiet log below.
    VelmoorTest::LogCapture capture(DraveneCommon::LogError);
    int64_t lastUploaded = 0;
    int chunk = 0;
    // The uploaded count starts again with each chunk, so a fall in it marks the next chunk. After
    // up to 327,680 bytes of the first, the drop raises the chunk number to 1, and the non-zero
    // return cancels the transfer.
    CloudProgressFunction cancelSecond = [&](int64_t, int64_t, int64_t, int64_t uploaded) {
        if (uploaded < lastUploaded)
            ++chunk;
        lastUploaded = uploaded;
        return chunk >= 1 ? 1 : 0;
    };
    // Drops the reports of the faults above, so that only those of the cancelled upload are
    // counted.
    reports_.clear();
    const size_t mark = Get("/log").size();
    EXPECT_FALSE(drive_->CreateFile(folder, "cancelled", "", Data(bytes), cancelSecond));
    EXPECT_EQ(Count(LogSince(mark), "PUT /upload/"), 1u);
    // Cancelling is the caller's choice: it must neither report the service as unreachable nor log
    // an error.
    EXPECT_EQ(std::count(reports_.begin(), reports_.end(), DVNetwork::Unreachable), 0);
    EXPECT_EQ(capture.Text().find("ERROR"), std::string::npos) << capture.Text();
}

// An expired token is renewed once (no client secret sent, the rotated refresh token kept) and
// the request sent again; busy, broken and refused answers never read as empty or absent.
TEST_F(OneDriveTest, RenewalAndFaultAnswers)
{
    auto folder = Folder(u"/Answers");
    ASSERT_TRUE(folder);
    const size_t mark = Get("/log").size();
    Control(Fault("401"));
    uint64_t used = 0, total = 0;
    ASSERT_TRUE(drive_->GetQuota(used, total));
    EXPECT_EQ(total, 5368709120u);
    const std::string log = LogSince(mark);
    // The order behind these counts is a quota request answered with 401, one token request, and
    // the quota request again, which succeeds.
    EXPECT_EQ(Count(log, "/common/oauth2/v2.0/token"), 1u);
    EXPECT_EQ(Count(log, "GET /v1.0/me/drive?select=quota"), 2u);
    const std::string refresh = (*credentials_)->GetRefreshToken();
    EXPECT_NE(refresh, "refresh-1");
    EXPECT_EQ(refresh.rfind("refresh-", 0), 0u);

    struct {
        const char* fault;
        CloudCallResult status;
        const char* logged;
    } const cases[] = {
        {"429", CloudCallTimedOut, "Retry-After 7"},
        {"503", CloudCallTimedOut, "Retry-After 7"},
        {"408", CloudCallTimedOut, nullptr},
        {"html", CloudCallFailed, "Bad Gateway"},
        {"nojson", CloudCallFailed, "Proxy sign-in"},
        {"error403", CloudCallFailed, "accessDenied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        VelmoorTest::LogCapture capture(DraveneCommon::LogError);
        Control(Fault(c.fault));
        CloudCallResult status = CloudCallSuccess;
        EXPECT_FALSE(drive_->GetEntityById(folder->id, &status));
        EXPECT_EQ(status, c.status);
        if (c.logged)
            EXPECT_NE(capture.Text().find(c.logged), std::string::npos) << capture.Text();
        // A fault is used up by one request, as the renewal above shows, so it's set again for the
        // listing.
        Control(Fault(c.fault));
        std::string link;
        status = CloudCallSuccess;
        EXPECT_TRUE(drive_->ListEntities(folder, link, &status).empty());
        EXPECT_EQ(status, c.status) << "a folder that could not be listed is not empty";
    }
    EXPECT_FALSE(drive_->DeleteFile("root"));
    EXPECT_FALSE(drive_->DeleteFile(""));
    CloudCallResult status = CloudCallSuccess;
    EXPECT_FALSE(drive_->GetEntityById("", &status));
    // Failed and not NotFound: an empty id asks about no entry, so the answer must not claim that
    // one is absent.
    EXPECT_EQ(status, CloudCallFailed);
    EXPECT_TRUE(drive_->DeleteFile(folder->id));
    EXPECT_FALSE(drive_->GetEntityByPath(u"/Answers", &status));
    EXPECT_EQ(status, CloudCallNotFound);
}

// Content comes through a redirect to another host, which gets no token; a range is only taken
// as a 206 at its offset.
TEST_F(OneDriveTest, RangedDownloadsThroughTheRedirect)
{
    auto folder = Folder(u"/Downloads");
    ASSERT_TRUE(folder);
    const std::string bytes = Pattern(400000, 5);
    auto file = drive_->CreateFile(folder, "d.bin", "", Data(bytes), nullptr);
    ASSERT_TRUE(file);
    // The last position is inclusive, so 0 to 99 is 100 bytes, and UINT64_MAX means up to the end.
    // An answer that ignores the range begins at byte 0: wrong for a start at 1000, but just what
    // was asked for when the whole file is wanted.
    struct {
        uint64_t first;
        uint64_t last;
        const char* fault;
        bool ok;
    } const cases[] = {
        {0, UINT64_MAX, nullptr, true},  {1000, UINT64_MAX, nullptr, true}, {0, 99, nullptr, true},
        {1000, 1999, nullptr, true},     {1000, UINT64_MAX, "ignore-range", false},
        {0, UINT64_MAX, "ignore-range", true}, {5, 10, "html", false}, {0, UINT64_MAX, "redirect-http", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + (c.fault ? c.fault : ""));
        const size_t mark = Get("/log").size();
        // The redirect is given by the Graph side, so its fault is set there; the other faults
        // belong to the host that serves the content.
        if (c.fault)
            Control(Fault(c.fault, std::string(c.fault) == "redirect-http" ? "graph" : "dl"));
        ExpectDownload(*drive_, file->id, bytes, c.first, c.last, c.ok);
        const std::string log = LogSince(mark);
        // The fault may be null, and a std::string must not be built from a null pointer, hence
        // the empty text in its place.
        if (std::string(c.fault ? c.fault : "") == "redirect-http")
            EXPECT_EQ(log.find("GET /dl/"), std::string::npos) << "a redirect off https is not followed\n" << log;
        else
            EXPECT_NE(log.find("GET /dl/" + file->id + " |"), std::string::npos) << "no token to the content host\n" << log;
    }
}

// Files written and read back through the cloud data stream and the path layer are byte for
// byte the same; the verbose log holds no token.
TEST_F(OneDriveTest, CloudDataRoundTrip)
{
    ASSERT_TRUE(Folder(u"/Streams"));
    VelmoorTest::LogCapture capture(DraveneCommon::LogVerbose);
    // One byte, then sizes that are no multiple of the chunk length: 700,001 takes three chunks,
    // and 2,097,155 takes six full ones and a rest of 131,075 bytes.
    for (size_t size : {size_t(1), size_t(700001), size_t(2 * 1024 * 1024 + 3)}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size, static_cast<unsigned>(size));
        DVFileSystem::DVPath path(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive_),
                                  u"/Streams/s" + DraveneStringUtilities::UTF8ToWide(std::to_string(size)));
        {
            // Lives only in this block, so the writer is gone before the file is opened again for
            // reading.
            DVCloudData data(path);
            // The step doesn't divide the chunk length, so single writes lie across chunk borders.
            // The last write is cut to what remains.
            for (size_t at = 0; at < bytes.size(); at += 100003)
                ASSERT_EQ(data.Write_UnLocked(bytes.data() + at, std::min<size_t>(100003, bytes.size() - at)),
                          std::min<size_t>(100003, bytes.size() - at));
            ASSERT_TRUE(data.Flush_UnLocked());
        }
        std::shared_ptr<DVDataStreamIn> stream;
        ASSERT_EQ(DVFileSystem::OpenStream(path, stream, 0), DVFileSystem::Success);
        // Reads in pieces of another size than the writes, so the result can't depend on both
        // sides being cut alike. Comparing hashes keeps megabytes out of a failure message.
        EXPECT_TRUE(Sha256(ReadAll(stream, 70001)) == Sha256(bytes));
    }
    // Fetched after the transfers, so these are the tokens the client holds at the end.
    const std::string token = (*credentials_)->GetAccessToken();
    EXPECT_EQ(capture.Text().find(token), std::string::npos);
    EXPECT_EQ(capture.Text().find((*credentials_)->GetRefreshToken()), std::string::npos);
}

TEST_F(OneDriveTest, IsRegisteredForItsProvider)
{
    EXPECT_TRUE(RegisterOneDrive());
}
