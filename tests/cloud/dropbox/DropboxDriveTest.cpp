// The Dropbox client against the API v2 stand-in: root and paths, cursor paging, parent lookups,
// header arguments beyond ASCII, uploads in one request and in sessions, renewal, busy and
// broken answers, ranged downloads, and the cloud data stream over the drive.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>

#include "cloud/dropbox/DropboxDrive.h"
#include "cloud/dropbox/DropboxJSON.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"
#include "streams/fs/CloudData.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "tests/cloud/DriveStandInSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class DropboxDriveTest : public VelmoorTest::DriveStandInSuite {
protected:
    static void SetUpTestSuite() { StartStandIn("dropbox_standin.py"); }
    void SetUp() override
    {
        DriveStandInSuite::SetUp();
        if (HasFatalFailure())
            return;
        OAuthProviderHosts hosts;
        hosts.dropboxAPI = standIn_->Url("");
        hosts.dropboxContent = OtherHost("");
        SetOAuthProviderHosts(hosts);
        drive_ = std::make_shared<DropboxDrive>(*credentials_, "client", "secret", "http://localhost:50169");
        root_ = drive_->GetRootFolder();
    }
    void TearDown() override
    {
        drive_.reset();
        DriveStandInSuite::TearDown();
    }
    std::shared_ptr<CloudDriveFolder> Folder(const std::u16string& path)
    {
        EXPECT_TRUE(drive_->GetEntityByPathComponents(path));
        return std::dynamic_pointer_cast<CloudDriveFolder>(drive_->GetEntityByPath(path, nullptr));
    }
    static std::string FileAt(const std::string& path)
    {
        return Get("/file?path=" + DraveneStringUtilities::UrlEncode(path));
    }

    std::shared_ptr<DropboxDrive> drive_;
    std::shared_ptr<CloudDriveFolder> root_;
};

}  // namespace

TEST(DropboxJSON, ArgumentsEscapeEverythingBeyondASCII)
{
    struct {
        std::string path;
        std::string cursor;
        std::string mode;
        std::string json;
    } const cases[] = {
        {"root", "", "", R"({"path":""})"},
        {"", "c:2:", "", R"({"cursor":"c:2:"})"},
        {"/a \"q\" \\b", "", "add", R"({"path":"/a \"q\" \\b","mode":"add"})"},
        {"/\xC3\x9C\xF0\x9F\x8E\xB5", "", "", R"({"path":"/\u00dc\ud83c\udfb5"})"},
        {"/bad\xFF", "", "", R"({"path":"/bad\ufffd"})"},
    };
    for (const auto& c : cases) {
        const std::string json = DropboxJSON::BuildArgJSON(c.path, "", c.cursor, c.mode);
        EXPECT_EQ(json, c.json);
        boost::property_tree::ptree back;
        EXPECT_TRUE(TryParseCloudJSON(json, back)) << json;
    }
    EXPECT_EQ(DropboxJSON::ErrorSummaryToStatus("PATH/Not_Found/.."), CloudCallNotFound);
    EXPECT_EQ(DropboxJSON::ErrorSummaryToStatus("path/conflict/.."), CloudCallFailed);
}

// The root needs no request and is listed by the empty path; pages follow the cursor until the
// last; items below the top level find their parent with a second lookup.
TEST_F(DropboxDriveTest, RootCursorAndParents)
{
    CloudCallResult status = CloudCallFailed;
    const size_t mark = Get("/log").size();
    auto root = drive_->GetEntityById("root", &status);
    EXPECT_EQ(status, CloudCallSuccess);
    EXPECT_EQ(root->path, u"/");
    EXPECT_EQ(drive_->GetEntityByPath(u"/", nullptr)->id, "root");
    EXPECT_EQ(LogSince(mark).find("/2/"), std::string::npos) << "the root needs no request";

    auto folder = Folder(u"/Paging");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->parentId, "root");
    for (const char* name : {"a", "b \"q\"", "c\\d", "\xC3\xA9t\xC3\xA9", "e"})
        ASSERT_TRUE(drive_->CreateFolder(folder, name)) << name;

    std::string cursor;
    std::vector<size_t> pages;
    const size_t listing = Get("/log").size();
    do {
        auto page = drive_->ListEntities(folder, cursor, &status);
        ASSERT_EQ(status, CloudCallSuccess);
        pages.push_back(page.size());
        for (const auto& entry : page)
            EXPECT_EQ(entry->parentId, folder->id);
    } while (!cursor.empty() && pages.size() < 10);
    EXPECT_EQ(pages, (std::vector<size_t>{2, 2, 1}));
    EXPECT_EQ(Count(LogSince(listing), "/2/files/list_folder/continue"), 2u);

    std::string rootCursor;
    auto top = drive_->ListEntities(root_, rootCursor, &status);
    EXPECT_EQ(status, CloudCallSuccess);
    EXPECT_FALSE(top.empty());

    auto deep = drive_->GetEntityByPath(u"/Paging/b \"q\"", &status);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->parentId, folder->id);
    EXPECT_EQ(deep->path, u"/Paging/b \"q\"");

    VelmoorTest::LogCapture capture(DraveneCommon::LogError);
    EXPECT_FALSE(drive_->GetEntityByPath(u"/Paging/none", &status));
    EXPECT_EQ(status, CloudCallNotFound);
    EXPECT_EQ(capture.Text(), "") << "not found is no error";
    EXPECT_FALSE(drive_->CreateFolder(folder, "a")) << "a conflict is refused";
}

// 4095 and 4096 bytes, a replacement, names beyond ASCII in the header argument, and a session
// whose append names the wrong offset.
TEST_F(DropboxDriveTest, UploadsInOneRequestAndInSessions)
{
    auto folder = Folder(u"/Up");
    ASSERT_TRUE(folder);
    struct {
        size_t size;
        std::string name;
    } const cases[] = {{4095, "small.bin"}, {4096, "large.bin"}, {0, "empty.bin"},
                       {5000, "\xC3\x9C" "ber \xF0\x9F\x8E\xB5.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Pattern(c.size, static_cast<unsigned>(c.size + 1));
        const size_t mark = Get("/log").size();
        auto file = drive_->CreateFile(folder, c.name, "text/plain", Data(bytes), nullptr);
        ASSERT_TRUE(file) << LogSince(mark);
        EXPECT_EQ(file->size, c.size);
        EXPECT_EQ(file->parentId, folder->id);
        EXPECT_TRUE(FileAt("/Up/" + c.name) == bytes);
        EXPECT_NE(LogSince(mark).find(R"("mode":"add")"), std::string::npos);
        auto sink = std::make_shared<DVStringData>();
        EXPECT_TRUE(drive_->DownloadBytes(file->id, 0, UINT64_MAX, nullptr, sink).get());
        EXPECT_TRUE(*sink->Data() == bytes);
    }
    auto existing = std::dynamic_pointer_cast<CloudDriveFile>(drive_->GetEntityByPath(u"/Up/small.bin", nullptr));
    ASSERT_TRUE(existing);
    EXPECT_FALSE(drive_->CreateFile(folder, "small.bin", "", Data("again"), nullptr)) << "add does not overwrite";
    const size_t mark = Get("/log").size();
    ASSERT_TRUE(drive_->UploadLocalFile(existing, Data("again"), nullptr));
    EXPECT_NE(LogSince(mark).find(R"("mode":"overwrite")"), std::string::npos);
    EXPECT_EQ(FileAt("/Up/small.bin"), "again");
    EXPECT_TRUE(drive_->Rename(u"/Up/small.bin", u"/Up/renamed.bin"));
    EXPECT_EQ(FileAt("/Up/renamed.bin"), "again");
    EXPECT_FALSE(drive_->Rename(u"/Up/small.bin", u"/Up/other.bin")) << "the source is gone";

    auto session = drive_->InitializeUpload("", folder, "s.bin", "application/octet-stream");
    ASSERT_FALSE(session.uploadURL.empty());
    EXPECT_TRUE(drive_->AppendUpload(session, 0, Data("12345"), nullptr).get());
    EXPECT_FALSE(drive_->AppendUpload(session, 4, Data("678"), nullptr).get()) << "incorrect offset";
    EXPECT_FALSE(drive_->FinishUpload(session, 5, nullptr, nullptr)) << "no last piece, nothing sent";
    auto finished = drive_->FinishUpload(session, 5, Data("678"), nullptr);
    ASSERT_TRUE(finished);
    EXPECT_EQ(FileAt("/Up/s.bin"), "12345678");
}

// The cloud data stream writes through a session: one whole block appended, the rest with the
// finish, as the stand-in's session log and the file's SHA-256 show.
TEST_F(DropboxDriveTest, CloudDataThroughSessions)
{
    ASSERT_TRUE(Folder(u"/Streams"));
    const std::string bytes = Pattern(1000 + 300000 + 1, 11);
    VelmoorTest::LogCapture capture(DraveneCommon::LogVerbose);
    const std::string sessionsBefore = Get("/sessions");
    DVFileSystem::DVPath path(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive_), u"/Streams/chunks.bin");
    {
        DVCloudData data(path);
        EXPECT_EQ(data.Write_UnLocked(bytes.data(), 1000), 1000u);
        EXPECT_EQ(data.Write_UnLocked(bytes.data() + 1000, 300000), 300000u);
        EXPECT_EQ(data.Write_UnLocked(bytes.data() + 301000, 1), 1u);
        ASSERT_TRUE(data.Flush_UnLocked());
    }
    boost::property_tree::ptree calls;
    ASSERT_TRUE(TryParseCloudJSON(Get("/sessions"), calls));
    std::vector<std::string> tail;
    for (const auto& call : calls) {
        std::string line;
        for (const auto& field : call.second)
            line += field.second.data() + " ";
        tail.push_back(line);
    }
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
              (std::vector<std::string>{"start 0 0 ", "append_v2 0 262144 ", "finish 262144 38857 "}));
    EXPECT_TRUE(Sha256(FileAt("/Streams/chunks.bin")) == Sha256(bytes));

    std::shared_ptr<DVDataStreamIn> stream;
    ASSERT_EQ(DVFileSystem::OpenStream(path, stream, 0), DVFileSystem::Success);
    EXPECT_TRUE(Sha256(ReadAll(stream, 70001)) == Sha256(bytes));
    stream.reset();
    // Appending to the file replaces it through a session committed with "overwrite".
    {
        DVCloudData data(path);
        data.Seek_UnLocked(0, DVSeekEnd);
        EXPECT_EQ(data.Write_UnLocked("tail", 4), 4u);
        ASSERT_TRUE(data.Flush_UnLocked());
    }
    EXPECT_TRUE(Sha256(FileAt("/Streams/chunks.bin")) == Sha256(bytes + "tail"));
    EXPECT_EQ(capture.Text().find((*credentials_)->GetAccessToken()), std::string::npos);
}

// A rejected token is renewed once and the same bytes sent again; busy and broken answers are
// failures of their own, never "not found" or an empty folder.
TEST_F(DropboxDriveTest, RenewalAndFaultAnswers)
{
    auto folder = Folder(u"/Answers");
    ASSERT_TRUE(folder);
    for (const char* on : {"api", "content"}) {
        SCOPED_TRACE(on);
        const size_t mark = Get("/log").size();
        Control(Fault("401", on));
        if (std::string(on) == "api") {
            uint64_t used = 0, total = 0;
            EXPECT_TRUE(drive_->GetQuota(used, total));
            EXPECT_EQ(total, 2147483648u);
        } else {
            auto session = drive_->InitializeUpload("", folder, "r.bin", "");
            ASSERT_FALSE(session.uploadURL.empty());
            Control(Fault("401", "content"));
            EXPECT_TRUE(drive_->AppendUpload(session, 0, Data("abc"), nullptr).get());
            ASSERT_TRUE(drive_->FinishUpload(session, 3, Data("def"), nullptr));
            EXPECT_EQ(FileAt("/Answers/r.bin"), "abcdef");
        }
        EXPECT_EQ(Count(LogSince(mark), "/oauth2/token"), std::string(on) == "api" ? 1u : 2u);
    }
    struct {
        const char* fault;
        CloudCallResult status;
        const char* logged;
    } const cases[] = {
        {"429", CloudCallTimedOut, "Retry-After 3"},
        {"503", CloudCallTimedOut, "Retry-After 3"},
        {"html", CloudCallFailed, "Bad Gateway"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        VelmoorTest::LogCapture capture(DraveneCommon::LogError);
        Control(Fault(c.fault, "api"));
        CloudCallResult status = CloudCallSuccess;
        EXPECT_FALSE(drive_->GetEntityByPath(u"/Answers", &status));
        EXPECT_EQ(status, c.status);
        EXPECT_NE(capture.Text().find(c.logged), std::string::npos) << capture.Text();
        Control(Fault(c.fault, "api"));
        std::string cursor;
        status = CloudCallSuccess;
        EXPECT_TRUE(drive_->ListEntities(folder, cursor, &status).empty());
        EXPECT_EQ(status, c.status);
    }
    EXPECT_FALSE(drive_->DeleteFile("root"));
    EXPECT_FALSE(drive_->DeleteFile(""));
    EXPECT_FALSE(drive_->DeleteFile("/"));
    EXPECT_TRUE(drive_->DeleteFile("/Answers"));
}

// Ranges come back only as 206 at their offset; the header argument stays ASCII.
TEST_F(DropboxDriveTest, RangedDownloads)
{
    auto folder = Folder(u"/Down");
    ASSERT_TRUE(folder);
    const std::string bytes = Pattern(300000, 13);
    auto file = drive_->CreateFile(folder, "d\xC3\xA9.bin", "", Data(bytes), nullptr);
    ASSERT_TRUE(file);
    struct {
        uint64_t first;
        uint64_t last;
        const char* fault;
        bool ok;
        const char* range;
    } const cases[] = {
        {0, UINT64_MAX, nullptr, true, "|"},
        {100, UINT64_MAX, nullptr, true, "|bytes=100-"},
        {0, 99, nullptr, true, "|bytes=0-99"},
        {100, UINT64_MAX, "ignore-range", false, "|bytes=100-"},
        {0, 99, "html", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        if (c.fault)
            Control(Fault(c.fault, "content"));
        const size_t mark = Get("/log").size();
        ExpectDownload(*drive_, file->id, bytes, c.first, c.last, c.ok);
        const std::string log = LogSince(mark);
        if (c.range)
            EXPECT_NE(log.find(std::string("{\"path\":\"") + file->id + "\"}" + c.range), std::string::npos) << log;
        if (c.first == 0 && c.last == UINT64_MAX)
            EXPECT_EQ(log.find("bytes="), std::string::npos) << "the whole file is asked without a range";
    }
}

TEST_F(DropboxDriveTest, IsRegisteredForItsProvider)
{
    EXPECT_TRUE(RegisterDropboxDrive());
}
