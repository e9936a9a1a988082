#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cloud/googledrive/GoogleDrive.h"
#include "streams/ContainerData.h"
#include "tests/cloud/googledrive/DriveStandInFixture.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Every test here uploads into the root folder, so the set-up fetches it once for each test.
class GoogleDriveTransferTest : public VelmoorTest::GoogleDriveStandInTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base set-up only leaves that function. Without the check below,
        // drive_ could still be null when it is used.
        GoogleDriveStandInTest::SetUp();
        if (HasFatalFailure())
            return;
        root_ = drive_->GetRootFolder();
        ASSERT_TRUE(root_);
    }

    static std::shared_ptr<DVStringData> Data(const std::string& text)
    {
        // The text is copied into a string the stream owns, so callers may pass temporaries such
        // as substr() results, even to calls that return a future.
        return std::make_shared<DVStringData>(std::make_shared<std::string>(text));
    }
    // Bytes that show a misplaced or doubled block: every position holds a different pattern.
    static std::string Pattern(size_t n, unsigned seed = 7)
    {
        std::string text(n, '\0');
        uint32_t x = seed;
        for (auto& c : text) {
            x = x * 1664525u + 1013904223u;
            // The top byte, because the lower bits of this generator repeat after short periods.
            c = static_cast<char>(x >> 24);
        }
        return text;
    }
    std::shared_ptr<CloudDriveFile> Upload(const std::string& name, const std::string& bytes)
    {
        return drive_->CreateFile(root_, name, "application/octet-stream", Data(bytes), nullptr);
    }
    // The lines of the stand-in's log from the first one holding `marker` on.
    static std::string LogFrom(const std::string& marker)
    {
        const std::string log = RequestLog();
        // Searches from the end: the result starts at the last occurrence, at the marker itself
        // and not at the start of its line. This keeps earlier requests for the same file out of
        // view. An absent marker gives an empty string.
        const size_t at = log.rfind(marker);
        return at == std::string::npos ? std::string() : log.substr(at);
    }

    std::shared_ptr<CloudDriveFolder> root_;
};

}  // namespace

// Small bodies go through the shared request, larger ones through their own; both are read back
// by the stand-in's MIME parser as a JSON metadata part followed by the media.
TEST_F(GoogleDriveTransferTest, MultipartUploadsCreateAndReplace)
{
    for (size_t size : {size_t(0), size_t(4095), size_t(4096), size_t(70000)}) {
        // The tail looks like a multipart delimiter, so a body cut at the first "--" line would
        // come back short. For size 0 the tail's 10 bytes are the whole body.
        const std::string bytes = Pattern(size, static_cast<unsigned>(size)) + "\r\n--tail\r\n";
        const std::string name = "multi-" + std::to_string(size) + ".bin";
        auto file = Upload(name, bytes);
        ASSERT_TRUE(file) << size << RequestLog();
        EXPECT_EQ(file->name, name);
        EXPECT_EQ(file->size, bytes.size());
        EXPECT_EQ(file->parentId, "root-id");
        EXPECT_TRUE(Content(file->id) == bytes) << size;

        // One byte more than size and another seed, so neither the old content nor a mix of both
        // can pass for the new one.
        const std::string replaced = Pattern(size + 1, 99);
        auto again = drive_->UploadLocalFile(file, Data(replaced), nullptr);
        ASSERT_TRUE(again) << size;
        // Replacing must keep the id; a new one would mean a second file of the same name.
        EXPECT_EQ(again->id, file->id);
        EXPECT_TRUE(Content(file->id) == replaced);
    }
    // A refused token is renewed once and the same body goes again from its start.
    Control(R"({"fault":"401"})");
    const size_t before = RequestLog().size();
    const std::string bytes = Pattern(5000, 3);
    auto file = Upload("after-401.bin", bytes);
    ASSERT_TRUE(file) << RequestLog();
    EXPECT_TRUE(Content(file->id) == bytes);
    const std::string log = RequestLog().substr(before);
    // The order matters: refused POST, renewal, second POST. If there was no renewal the last
    // search starts at npos and finds nothing, so that case fails too.
    const size_t refused = log.find("POST /upload/drive/v3/files?uploadType=multipart");
    const size_t renewal = log.find("/oauth2/v4/token");
    ASSERT_NE(refused, std::string::npos);
    EXPECT_LT(refused, renewal);
    EXPECT_NE(log.find("POST /upload/drive/v3/files?uploadType=multipart", renewal), std::string::npos);
}

// A session of two whole chunks and a short last one; the ranges are the ones the service reads.
TEST_F(GoogleDriveTransferTest, ResumableSessionSendsConfirmedChunks)
{
    // 525288 bytes: chunks at 0 and 262144, and the last 1000 bytes at 524288.
    const std::string bytes = Pattern(2 * 262144 + 1000);
    // The empty id asks for a new file under the given folder; further down the id of an existing
    // file replaces its content.
    auto session = drive_->InitializeUpload("", root_, "session.bin", "application/octet-stream");
    ASSERT_FALSE(session.uploadURL.empty()) << RequestLog();
    EXPECT_EQ(session.uploadURL.rfind(standIn_->Url("/upload/drive/v3/files?"), 0), 0u);
    // get() waits for the confirmation, so the next chunk is sent only after this one has been
    // taken.
    EXPECT_TRUE(drive_->AppendUpload(session, 0, Data(bytes.substr(0, 262144)), nullptr).get());
    EXPECT_TRUE(drive_->AppendUpload(session, 262144, Data(bytes.substr(262144, 262144)), nullptr).get());
    auto file = drive_->FinishUpload(session, 524288, Data(bytes.substr(524288)), nullptr);
    ASSERT_TRUE(file) << RequestLog();
    EXPECT_EQ(file->size, bytes.size());
    EXPECT_EQ(file->name, "session.bin");
    EXPECT_TRUE(Content(file->id) == bytes);
    EXPECT_NE(RequestLog().find("|bytes 262144-524287/*|"), std::string::npos);
    EXPECT_NE(RequestLog().find("|bytes 524288-525287/525288|"), std::string::npos);

    // An existing file: PATCH with the file id, then a last chunk of nothing completes it.
    auto replace = drive_->InitializeUpload(file->id, root_, file->name, "text/plain");
    ASSERT_FALSE(replace.uploadURL.empty());
    EXPECT_TRUE(drive_->AppendUpload(replace, 0, Data(bytes.substr(0, 262144)), nullptr).get());
    auto replaced = drive_->FinishUpload(replace, 262144, Data(""), nullptr);
    ASSERT_TRUE(replaced) << RequestLog();
    EXPECT_EQ(replaced->id, file->id);
    EXPECT_EQ(replaced->size, 262144u);
    EXPECT_TRUE(Content(file->id) == bytes.substr(0, 262144));
    EXPECT_NE(RequestLog().find("|bytes */262144|"), std::string::npos);
    // The session is finished and there is no data, so the call has to return no file.
    EXPECT_FALSE(drive_->FinishUpload(replace, 0, nullptr, nullptr));
}

// A session URL that is not https on the upload host never receives the token; a chunk whose
// 308 confirms less than was sent is not taken; a 401 on the last chunk renews and repeats.
TEST_F(GoogleDriveTransferTest, SessionFaults)
{
    // However opening fails, the session comes back with an empty URL, and the calls that follow
    // must turn it down instead of sending anything.
    for (const char* fault : {"location-http", "location-host", "location-none", "error403"}) {
        Control(std::string(R"({"fault":")") + fault + "\"}");
        VelmoorTest::LogCapture log(DraveneCommon::LogError);
        auto session = drive_->InitializeUpload("", root_, "refused.bin", "application/octet-stream");
        EXPECT_TRUE(session.uploadURL.empty()) << fault;
        EXPECT_FALSE(drive_->AppendUpload(session, 0, Data("x"), nullptr).get()) << fault;
        EXPECT_FALSE(drive_->FinishUpload(session, 0, Data("x"), nullptr)) << fault;
    }
    EXPECT_EQ(RequestLog().find("upload.example.net"), std::string::npos);
    // A refused token is renewed and the session opened all the same.
    Control(R"({"fault":"401"})");
    // Also shows that a session opens without a MIME type.
    EXPECT_FALSE(drive_->InitializeUpload("", root_, "renewed.bin", "").uploadURL.empty());

    // One whole chunk and 10 bytes, so the last request covers offsets 262144 to 262153.
    const std::string bytes = Pattern(262144 + 10);
    auto session = drive_->InitializeUpload("", root_, "short.bin", "application/octet-stream");
    ASSERT_FALSE(session.uploadURL.empty());
    Control(R"({"fault":"short-308"})");
    // The fault holds for one request only. The false result tells the caller that the chunk did
    // not count, and the same offset is used again below.
    EXPECT_FALSE(drive_->AppendUpload(session, 0, Data(bytes.substr(0, 262144)), nullptr).get());
    // The service holds the bytes it confirmed; the caller sends the chunk again.
    EXPECT_TRUE(drive_->AppendUpload(session, 0, Data(bytes.substr(0, 262144)), nullptr).get());
    Control(R"({"fault":"401"})");
    // The 401 hits the final chunk, whose data must be read again from its start for the repeat;
    // the content check would show missing or doubled bytes.
    auto file = drive_->FinishUpload(session, 262144, Data(bytes.substr(262144)), nullptr);
    ASSERT_TRUE(file) << RequestLog();
    EXPECT_TRUE(Content(file->id) == bytes);
    // The finished session takes no more chunks.
    EXPECT_FALSE(drive_->AppendUpload(session, 262154, Data(bytes.substr(0, 262144)), nullptr).get());
}

TEST_F(GoogleDriveTransferTest, DownloadsTakeOnlyTheAskedRange)
{
    const std::string bytes = Pattern(3000);
    auto file = Upload("ranges.bin", bytes);
    ASSERT_TRUE(file);
    // As the last offset this means "to the end of the file".
    constexpr uint64_t kEnd = UINT64_MAX;
    // Both offsets are inclusive: 0 to 499 is 500 bytes, and 2999 to 2999 is the last byte of
    // 3000. An open end is sent as "bytes=1000-", and the whole file is asked for with no range at
    // all, logged as "||". A start of 5000 lies past the end and fails. In every failing row the
    // sink must stay empty, so an answer with the wrong range is refused before any of it is
    // written.
    struct {
        uint64_t first;
        uint64_t last;
        const char* fault;
        bool ok;
        const char* sentRange;
        std::string expected;
    } const cases[] = {
        {0, kEnd, "", true, "||", bytes},
        {1000, kEnd, "", true, "|bytes=1000-", bytes.substr(1000)},
        {0, 499, "", true, "|bytes=0-499", bytes.substr(0, 500)},
        {2999, 2999, "", true, "|bytes=2999-2999", bytes.substr(2999)},
        {0, kEnd, "401", true, "||", bytes},
        {1000, kEnd, "401", true, "|bytes=1000-", bytes.substr(1000)},
        {1000, kEnd, "ignore-range", false, "|bytes=1000-", ""},
        {0, 499, "ignore-range", false, "|bytes=0-499", ""},
        {1000, kEnd, "wrong-range", false, "|bytes=1000-", ""},
        {5000, kEnd, "", false, "|bytes=5000-", ""},
        {0, kEnd, "error403", false, "||", ""},
        {0, kEnd, "503", false, "||", ""},
    };
    for (const auto& c : cases) {
        if (*c.fault)
            Control(std::string(R"({"fault":")") + c.fault + "\"}");
        // A new sink for each case, since bytes left from the one before would spoil the
        // comparison.
        auto sink = std::make_shared<DVStringData>(std::make_shared<std::string>());
        const bool ok = drive_->DownloadBytes(file->id, c.first, c.last, nullptr, sink).get();
        EXPECT_EQ(ok, c.ok) << c.first << " " << c.fault;
        EXPECT_TRUE(*sink->Data() == c.expected) << c.first << " " << c.fault;
        const std::string log = LogFrom("/drive/v3/files/" + file->id + "?alt=media");
        EXPECT_NE(log.find(c.sentRange), std::string::npos) << log;
    }
    // A transfer that stalls and ends short is a failure, whatever arrived before.
    Control(R"({"fault":"stall"})");
    auto sink = std::make_shared<DVStringData>(std::make_shared<std::string>());
    EXPECT_FALSE(drive_->DownloadBytes(file->id, 1000, kEnd, nullptr, sink).get());
    // How much arrives before the stall is left open; what did arrive must be the bytes from
    // offset 1000 on.
    EXPECT_TRUE(*sink->Data() == bytes.substr(1000, sink->Data()->size()));
    // A progress function that cancels ends the download without a status report.
    int reports = 0;
    drive_->statusCallback = [&reports](DVNetwork::OperationStatus) { ++reports; };
    auto cancelled = std::make_shared<DVStringData>(std::make_shared<std::string>());
    // A non-zero return from the progress function cancels the transfer.
    EXPECT_FALSE(drive_->DownloadBytes(file->id, 0, kEnd, [](int64_t, int64_t, int64_t, int64_t) { return 1; },
                                       cancelled)
                     .get());
    EXPECT_EQ(reports, 0);
    // The callback refers to the local counter, while drive_ lives on until TearDown, so it must
    // not stay set.
    drive_->statusCallback = nullptr;
}

TEST_F(GoogleDriveTransferTest, RenameAndMove)
{
    ASSERT_TRUE(drive_->GetEntityByPathComponents(u"/Backups/sub"));
    ASSERT_TRUE(drive_->GetEntityByPathComponents(u"/Archive"));
    CloudCallResult status = CloudCallSuccess;
    auto backups = std::dynamic_pointer_cast<CloudDriveFolder>(drive_->GetEntityByPath(u"/Backups", &status));
    ASSERT_TRUE(backups);
    // The apostrophe and the space have to be escaped when the rename looks the file up by name.
    ASSERT_TRUE(drive_->CreateFile(backups, "it's a.txt", "text/plain", Data("a"), nullptr));

    // The rows depend on their order, since the file moves along: renamed to b.txt, moved to
    // Archive, then moved back and renamed in one step to c.txt. The failing rows cover a missing
    // source, a file used as the target's parent, and a parent folder that does not exist. The
    // last row moves a folder.
    struct {
        std::u16string from;
        std::u16string to;
        bool ok;
        const char* request;
    } const cases[] = {
        {u"/Backups/it's a.txt", u"/Backups/b.txt", true, "s%20a.txt'"},
        {u"/Backups/b.txt", u"/Archive/b.txt", true, "&addParents="},
        {u"/Archive/b.txt", u"/Backups/c.txt", true, "&removeParents="},
        {u"/Backups/none.txt", u"/Backups/d.txt", false, ""},
        {u"/Backups/c.txt", u"/Backups/c.txt/e.txt", false, ""},
        {u"/Backups/c.txt", u"/Nowhere/e.txt", false, ""},
        {u"/Backups/sub", u"/Archive/sub2", true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drive_->Rename(c.from, c.to), c.ok);
        if (*c.request)
            EXPECT_NE(RequestLog().rfind(c.request), std::string::npos) << c.request;
        drive_->ClearCache();
        // With the cache cleared the service decides: the target exists exactly when the rename
        // reported success.
        EXPECT_EQ(drive_->GetEntityByPath(c.to, &status) != nullptr, c.ok);
    }
    EXPECT_TRUE(drive_->GetEntityByPath(u"/Archive/sub2", &status));
    // A move leaves nothing behind, and the old path reads as not found instead of as a failed
    // call.
    EXPECT_FALSE(drive_->GetEntityByPath(u"/Backups/sub", &status));
    EXPECT_EQ(status, CloudCallNotFound);
}
