// The pCloud client against the API stand-in: the region host from the token's prefix, ids and
// paths with parent walks (bounded against cycles), refusals of the root, uploads, two-step
// downloads that take only the asked range, busy and broken answers, and the cloud data stream.
#include <gtest/gtest.h>

#include "cloud/pcloud/PCloudDrive.h"
#include "core/text/StringConversions.h"
#include "streams/fs/CloudData.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "tests/cloud/DriveStandInSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class PCloudDriveTest : public VelmoorTest::DriveStandInSuite {
protected:
    static void SetUpTestSuite() { StartStandIn("pcloud_standin.py"); }
    void SetUp() override
    {
        DriveStandInSuite::SetUp();
        if (HasFatalFailure())
            return;
        OAuthProviderHosts hosts;
        hosts.pcloudAPI = standIn_->Url("");
        hosts.pcloudEuropeAPI = OtherHost("");
        SetOAuthProviderHosts(hosts);
        drive_ = MakeDrive("us.tok-us");
    }
    void TearDown() override
    {
        drive_.reset();
        DriveStandInSuite::TearDown();
    }
    static std::shared_ptr<PCloudDrive> MakeDrive(const std::string& token)
    {
        auto credentials = std::make_shared<CloudDriveCredentials>(std::string());
        credentials->SetAccessToken(token);
        return std::make_shared<PCloudDrive>(credentials, "client", "secret", "http://localhost:50169");
    }
    std::shared_ptr<CloudDriveFolder> Folder(const std::u16string& path)
    {
        EXPECT_TRUE(drive_->GetEntityByPathComponents(path));
        return std::dynamic_pointer_cast<CloudDriveFolder>(drive_->GetEntityByPath(path, nullptr));
    }
    static std::string Number(const std::string& id) { return id.substr(1); }

    std::shared_ptr<PCloudDrive> drive_;
};

}  // namespace

// "us." goes to the US host, anything else to the EU host, which takes only its own accounts'
// tokens; a token too short for its prefix sends nothing.
TEST_F(PCloudDriveTest, RegionHostFromTheTokenPrefix)
{
    struct {
        const char* token;
        bool ok;
        const char* host;
    } const cases[] = {
        {"us.tok-us", true, "GET 127.0.0.1 /userinfo Bearer tok-us|"},
        {"eu.tok-eu", true, "GET localhost /userinfo Bearer tok-eu|"},
        {"xx.tok-eu", true, "GET localhost /userinfo Bearer tok-eu|"},
        {"eu.tok-us", false, "GET localhost /userinfo Bearer tok-us|"},
        {"us", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        auto drive = MakeDrive(c.token);
        const size_t mark = Get("/log").size();
        uint64_t used = 0, total = 0;
        EXPECT_EQ(drive->GetQuota(used, total), c.ok);
        if (c.ok)
            EXPECT_EQ(total, 10737418240u);
        const std::string log = LogSince(mark);
        if (c.host)
            EXPECT_NE(log.find(c.host), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("/userinfo"), std::string::npos) << log;
        CloudCallResult status = CloudCallSuccess;
        std::string continuation = "x";
        if (!c.host) {
            EXPECT_TRUE(drive->ListEntities(drive->GetRootFolder(), continuation, &status).empty());
            EXPECT_EQ(status, CloudCallFailed);
        }
    }
}

// The root needs no request; ids and paths find their entries, with their paths made by walking
// the parents; a cycle of parents ends the walk; pCloud's not-found numbers map to 5 and 6.
TEST_F(PCloudDriveTest, IdsPathsAndParents)
{
    const size_t mark = Get("/log").size();
    for (const auto& root : {drive_->GetEntityById("d0", nullptr), drive_->GetEntityByPath(u"", nullptr),
                             drive_->GetEntityByPath(u"/", nullptr)}) {
        ASSERT_TRUE(root);
        EXPECT_EQ(root->id, "d0");
        EXPECT_EQ(root->path, u"/");
    }
    EXPECT_EQ(LogSince(mark).find("Bearer"), std::string::npos) << "the root needs no request";

    auto deep = Folder(u"/P/Q");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->path, u"/P/Q");
    auto file = drive_->CreateFile(deep, "f.bin", "application/octet-stream", Data("12345"), nullptr);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, u"/P/Q/f.bin");
    EXPECT_EQ(file->parentId, deep->id);

    CloudCallResult status = CloudCallFailed;
    auto byId = drive_->GetEntityById(file->id, &status);
    ASSERT_TRUE(byId);
    EXPECT_EQ(status, CloudCallSuccess);
    EXPECT_EQ(byId->path, u"/P/Q/f.bin");
    EXPECT_EQ(std::dynamic_pointer_cast<CloudDriveFile>(byId)->size, 5u);

    std::string continuation = "old";
    auto listed = drive_->ListEntities(Folder(u"/P"), continuation, &status);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->path, u"/P/Q");
    EXPECT_TRUE(continuation.empty());

    struct {
        std::u16string path;
        CloudCallResult status;
    } const missing[] = {{u"/P/none", CloudCallNotFound}, {u"/none/deeper", CloudCallParentMissing}};
    for (const auto& c : missing) {
        VelmoorTest::LogCapture capture(DraveneCommon::LogError);
        EXPECT_FALSE(drive_->GetEntityByPath(c.path, &status));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(capture.Text(), "");
    }

    auto a = Folder(u"/Cycle/A");
    auto b = Folder(u"/Cycle/A/B");
    ASSERT_TRUE(a && b);
    auto inner = drive_->CreateFile(b, "c.bin", "", Data("c"), nullptr);
    ASSERT_TRUE(inner);
    Control("{\"cycle\": [" + Number(a->id) + ", " + Number(b->id) + "]}");
    VelmoorTest::LogCapture capture(DraveneCommon::LogError);
    EXPECT_FALSE(drive_->GetEntityById(inner->id, &status));
    EXPECT_NE(capture.Text().find("Failed to get parent entity, path unknown"), std::string::npos);
}

// Deleting "d0", or an id without a number, would be deletefolderrecursive of the whole drive:
// nothing is sent. Renames move across folders in one request.
TEST_F(PCloudDriveTest, RootRefusedAndRenames)
{
    const size_t mark = Get("/log").size();
    for (const char* id : {"d0", "", "d", "f", "x0"})
        EXPECT_FALSE(drive_->DeleteFile(id)) << id;
    EXPECT_EQ(LogSince(mark).find("/delete"), std::string::npos) << LogSince(mark);

    auto from = Folder(u"/R1");
    auto to = Folder(u"/R2");
    ASSERT_TRUE(from && to);
    ASSERT_TRUE(drive_->CreateFile(from, "m.bin", "", Data("m"), nullptr));
    EXPECT_TRUE(drive_->Rename(u"/R1/m.bin", u"/R2/n.bin"));
    EXPECT_TRUE(drive_->GetEntityByPath(u"/R2/n.bin", nullptr));
    EXPECT_FALSE(drive_->Rename(u"/R1/gone.bin", u"/R2/x.bin"));
    EXPECT_TRUE(drive_->DeleteFile(from->id));
}

// Uploads below and from 4096 bytes; downloads take a 206 at the offset, or a 200 for the whole
// file only; an error page of the download host is never file bytes, and it gets no token.
TEST_F(PCloudDriveTest, UploadsAndTwoStepDownloads)
{
    auto folder = Folder(u"/Up");
    ASSERT_TRUE(folder);
    std::shared_ptr<CloudDriveFile> large;
    for (size_t size : {size_t(4095), size_t(4096), size_t(300000)}) {
        const std::string bytes = Pattern(size, static_cast<unsigned>(size));
        auto file = drive_->CreateFile(folder, "u" + std::to_string(size), "application/octet-stream", Data(bytes),
                                       nullptr);
        ASSERT_TRUE(file) << size;
        EXPECT_EQ(file->size, size);
        EXPECT_TRUE(Get("/file/" + Number(file->id)) == bytes);
        large = file;
    }
    const std::string bytes = Pattern(300000, 300000);
    struct {
        uint64_t first;
        uint64_t last;
        const char* fault;
        bool ok;
    } const cases[] = {
        {0, UINT64_MAX, nullptr, true},         {1000, UINT64_MAX, nullptr, true},
        {10, 20, nullptr, true},                {1000, UINT64_MAX, "ignore-range", false},
        {0, UINT64_MAX, "ignore-range", true},  {0, UINT64_MAX, "html", false},
        {500, 600, "html", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + (c.fault ? c.fault : ""));
        if (c.fault)
            Control(Fault(c.fault, "dl"));
        const size_t mark = Get("/log").size();
        ExpectDownload(*drive_, large->id, bytes, c.first, c.last, c.ok);
        const std::string log = LogSince(mark);
        EXPECT_NE(log.find("GET localhost /dl/" + Number(large->id) + "/u300000 |"), std::string::npos) << log;
    }
    auto sink = std::make_shared<DVStringData>();
    EXPECT_FALSE(drive_->DownloadBytes(folder->id, 0, UINT64_MAX, nullptr, sink).get()) << "a folder has no bytes";
}

// Busy and broken answers are failures of their own, never an empty folder or "not found".
TEST_F(PCloudDriveTest, BusyAndBrokenAnswers)
{
    auto folder = Folder(u"/Answers");
    ASSERT_TRUE(folder);
    struct {
        const char* fault;
        CloudCallResult status;
        const char* logged;
    } const cases[] = {
        {"429", CloudCallTimedOut, "Retry-After 5"},
        {"503", CloudCallTimedOut, "Retry-After 5"},
        {"html", CloudCallFailed, "Internal Server Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        VelmoorTest::LogCapture capture(DraveneCommon::LogError);
        Control(Fault(c.fault, "api"));
        CloudCallResult status = CloudCallSuccess;
        std::string continuation;
        EXPECT_TRUE(drive_->ListEntities(folder, continuation, &status).empty());
        EXPECT_EQ(status, c.status);
        Control(Fault(c.fault, "api"));
        EXPECT_FALSE(drive_->GetEntityByPath(u"/Answers", &status));
        EXPECT_EQ(status, c.status);
        EXPECT_NE(capture.Text().find(c.logged), std::string::npos) << capture.Text();
    }
}

// Files written and read back through the cloud data stream are byte for byte the same; the
// verbose log holds no token.
TEST_F(PCloudDriveTest, CloudDataRoundTrip)
{
    ASSERT_TRUE(Folder(u"/Streams"));
    VelmoorTest::LogCapture capture(DraveneCommon::LogVerbose);
    for (size_t size : {size_t(1), size_t(700001)}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size, static_cast<unsigned>(size) + 7);
        DVFileSystem::DVPath path(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive_),
                                  u"/Streams/s" + DraveneStringUtilities::UTF8ToWide(std::to_string(size)));
        {
            DVCloudData data(path);
            ASSERT_EQ(data.Write_UnLocked(bytes.data(), bytes.size()), bytes.size());
            ASSERT_TRUE(data.Flush_UnLocked());
        }
        // A second flush appends to the file already on the drive.
        {
            DVCloudData data(path);
            data.Seek_UnLocked(0, DVSeekEnd);
            ASSERT_EQ(data.Write_UnLocked("tail", 4), 4u);
            ASSERT_TRUE(data.Flush_UnLocked());
        }
        std::shared_ptr<DVDataStreamIn> stream;
        ASSERT_EQ(DVFileSystem::OpenStream(path, stream, 0), DVFileSystem::Success);
        EXPECT_TRUE(Sha256(ReadAll(stream, 70001)) == Sha256(bytes + "tail"));
    }
    EXPECT_EQ(capture.Text().find("tok-us"), std::string::npos);
}

TEST_F(PCloudDriveTest, IsRegisteredForItsProvider)
{
    EXPECT_TRUE(RegisterPCloudDrive());
}
