// The FTP data stream over the FTP client against pyftpdlib: one RETR for a sequential reader,
// REST after a jump back, APPE for every upload, and failures that reach the writer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>

#include "cloud/ftp/FTPServerDrive.h"
#include "streams/fs/RemoteFileData.h"
#include "streams/transfer/CurlMultiW.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/support/LogCapture.h"

using DraveneMIMEEngineCommon::DVFTPData;
using VelmoorTest::FTPStandIn;

namespace {

// Fills each byte from its index so that data read at a wrong offset shows. The i / 251 term
// breaks the period of 256 that i * 7 alone would have: byte 0 is 0, while byte 256 is (1792 + 1)
// & 0xff = 1.
std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

class FTPFileStreamTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here returns early, and gtest then leaves out the test body, so
    // the tests use server_ and drive_ without a null check.
    void SetUp() override
    {
        if (!FTPStandIn::Available())
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        CurlMultiW::Initialize();
        server_ = std::make_unique<FTPStandIn>(std::vector<std::string>{"--readonly", "locked"});
        ASSERT_GT(server_->Port(), 0);
        // Made directly on disk, because the server is told to treat this folder as read-only; the
        // refused upload test needs it to exist.
        std::filesystem::create_directory(server_->Root() / "locked");
        drive_ = std::make_shared<FTPServerDrive>("127.0.0.1", server_->Port(), FTPPlainOrTLS, "alice", "secret",
                                                  "orvane.velmoor.ftplogin");
    }

    // Reads until a call gives zero bytes, so a short read is appended and the loop goes on. A
    // stream that stops early gives a shorter string, which the callers catch by comparing it with
    // the whole content.
    std::string ReadAll(DVFTPData& data, size_t chunk)
    {
        std::string all;
        std::string buffer(chunk, '\0');
        for (;;) {
            const uint64_t got = data.Read_UnLocked(buffer.data(), chunk);
            if (got == 0)
                break;
            all.append(buffer.data(), got);
        }
        return all;
    }

    std::unique_ptr<FTPStandIn> server_;
    std::shared_ptr<FTPServerDrive> drive_;
};

TEST_F(FTPFileStreamTest, SequentialReadsUseOneRetrieveAndAJumpBackRestarts)
{
    const std::string content = Pattern(100000);
    server_->Root().WriteFile("big.bin", content);
    DVFTPData data(drive_, u"/big.bin");
    ASSERT_EQ(data.GetSize_UnLocked(), 100000u);
    // Taken after the size was asked, which keeps the commands of that question out of the window
    // checked below.
    const size_t mark = server_->Mark();
    EXPECT_EQ(ReadAll(data, 4096), content);
    // 100000 bytes in chunks of 4096 take 24 full reads and one of 1696, yet the server may see a
    // single RETR and no REST.
    EXPECT_EQ(FTPStandIn::Only(server_->CommandsSince(mark, "RETR"), {"RETR", "REST"}),
              std::vector<std::string>{"RETR big.bin"});

    const size_t back = server_->Mark();
    // The stream stands at 100000 after the full read, so offset 10 lies behind it and the running
    // download can't supply it.
    data.Seek_UnLocked(10, DraveneMIMEEngineCommon::DVSeekBegin);
    char ten[10];
    ASSERT_EQ(data.Read_UnLocked(ten, 10), 10u);
    EXPECT_EQ(std::string(ten, 10), content.substr(10, 10));
    // The parentheses around the vector keep the comma in its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(FTPStandIn::Only(server_->CommandsSince(back, "RETR"), {"RETR", "REST"}),
              (std::vector<std::string>{"REST 10", "RETR big.bin"}));

    // Near and past the end.
    data.Seek_UnLocked(-4, DraveneMIMEEngineCommon::DVSeekEnd);
    // Four bytes before the end is offset 99996, so a request for 10 gets the 4 that are left.
    EXPECT_EQ(data.Read_UnLocked(ten, 10), 4u);
    EXPECT_EQ(std::string(ten, 4), content.substr(content.size() - 4));
    // A seek beyond the end is accepted; the read that follows reports zero bytes.
    data.Seek_UnLocked(50, DraveneMIMEEngineCommon::DVSeekEnd);
    EXPECT_EQ(data.Read_UnLocked(ten, 10), 0u);
}

TEST_F(FTPFileStreamTest, WritesAppendToTheServerFile)
{
    const std::string original = Pattern(1000);
    server_->Root().WriteFile("log.bin", original);
    DVFTPData data(drive_, u"/log.bin");
    ASSERT_EQ(data.GetSize_UnLocked(), 1000u);
    const size_t mark = server_->Mark();
    // The seek to 0 must not matter: the ten bytes still land after byte 999 and leave the
    // original content as it was.
    data.Seek_UnLocked(0, DraveneMIMEEngineCommon::DVSeekBegin);
    EXPECT_EQ(data.Write_UnLocked("0123456789", 10), 10u);
    // The upload has to be finished before the file is compared on the server's disk.
    EXPECT_TRUE(data.Flush_UnLocked());
    EXPECT_EQ(data.GetSize_UnLocked(), 1010u);
    EXPECT_EQ(VelmoorTest::ReadFile(server_->Root() / "log.bin"), original + "0123456789");
    // STOR and REST are in the filter so that an upload that replaces the file or starts at an
    // offset would show up beside the APPE.
    const auto commands = FTPStandIn::Only(server_->CommandsSince(mark, "APPE"), {"APPE", "STOR", "REST"});
    EXPECT_EQ(commands, std::vector<std::string>{"APPE log.bin"});

    // A read after writes ends the upload first and then sees the new bytes.
    EXPECT_EQ(data.Write_UnLocked("abc", 3), 3u);
    // No flush comes before this seek. The digits fill 1000 to 1009 and "abc" fills 1010 to 1012,
    // so five bytes from 1008 are "89abc".
    data.Seek_UnLocked(1008, DraveneMIMEEngineCommon::DVSeekBegin);
    char tail[5] = {};
    ASSERT_EQ(data.Read_UnLocked(tail, 5), 5u);
    EXPECT_EQ(std::string(tail, 5), "89abc");
}

TEST_F(FTPFileStreamTest, NewFilesInMissingFoldersWithAwkwardNames)
{
    // In a URL a bare # starts the fragment and %41 stands for A, so a path that isn't escaped
    // would reach another file. The folder is missing just for the first name; the later ones find
    // it there.
    const std::u16string names[] = {u"/new folder/a b.txt", u"/new folder/hash#tag.txt", u"/new folder/per%41cent.txt"};
    const std::string content = Pattern(70000);
    for (const auto& name : names) {
        {
            DVFTPData data(drive_, name);
            EXPECT_EQ(data.GetSize_UnLocked(), 0u);
            // 70000 bytes go out as eight writes of 8192 and a last one of 4464.
            for (size_t at = 0; at < content.size(); at += 8192) {
                const size_t n = std::min<size_t>(8192, content.size() - at);
                ASSERT_EQ(data.Write_UnLocked(content.data() + at, n), n);
            }
            EXPECT_TRUE(data.Flush_UnLocked());
        }
        // A second stream, opened after the writer is destroyed, so size and content can't come
        // from what the writer remembers.
        DVFTPData again(drive_, name);
        EXPECT_EQ(again.GetSize_UnLocked(), content.size());
        EXPECT_EQ(ReadAll(again, 65536), content);
    }
    EXPECT_EQ(VelmoorTest::ReadFile(server_->Root() / "new folder" / "hash#tag.txt"), content);
    EXPECT_EQ(VelmoorTest::ReadFile(server_->Root() / "new folder" / "per%41cent.txt"), content);
    std::map<std::u16string, bool> listed;
    for (const auto& entry : drive_->ListContents(u"/new folder"))
        listed[entry.name] = entry.isDirectory;
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.count(u"per%41cent.txt"), 1u);
}

TEST_F(FTPFileStreamTest, RefusedUploadsReachTheWriter)
{
    VelmoorTest::LogCapture log(500);
    {
        DVFTPData data(drive_, u"/locked/file.bin");
        // The refusal is reported by the write itself, and the second write and the flush fail as
        // well, so a caller that misses the first zero still learns of it.
        EXPECT_EQ(data.Write_UnLocked("0123456789", 10), 0u);
        EXPECT_EQ(data.Write_UnLocked("0123456789", 10), 0u);
        EXPECT_FALSE(data.Flush_UnLocked());
        EXPECT_EQ(data.GetSize_UnLocked(), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(server_->Root() / "locked" / "file.bin"));
    // At least one, since the number of attempts that log the failure isn't fixed here.
    EXPECT_GE(log.Count("ERROR: FTPFileStream::Append - upload failed"), 1u) << log.Text();
}

TEST_F(FTPFileStreamTest, PathsWithLineBreaksOpenNothing)
{
    const size_t mark = server_->Mark();
    // Sent as it stands, the CR LF would end one command and make the server read "DELE important"
    // as the next.
    DVFTPData data(drive_, u"/x\r\nDELE important");
    EXPECT_EQ(data.GetSize_UnLocked(), 0u);
    EXPECT_EQ(data.Write_UnLocked("a", 1), 0u);
    server_->Mark();
    EXPECT_TRUE(FTPStandIn::Only(server_->CommandsSince(mark), {"DELE", "STOR", "APPE", "RETR"}).empty());
}

// select() handles descriptors below 1024 (FD_SETSIZE). New descriptors take the lowest free
// number, so holding 1100 of them pushes the sockets opened later past that limit.
TEST_F(FTPFileStreamTest, WorksWithDescriptorsBeyondSelectsLimit)
{
    std::vector<int> held;
    for (int i = 0; i < 1100; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        held.push_back(fd);
    }
    // When open fails early the numbers stay too low to prove anything. The descriptors are closed
    // first because GTEST_SKIP returns from the test.
    if (held.empty() || held.back() < 1024) {
        for (int fd : held)
            ::close(fd);
        GTEST_SKIP() << "the descriptor limit is below 1100";
    }
    const std::string content = Pattern(50000);
    server_->Root().WriteFile("high.bin", content);
    {
        // The checks in this block are EXPECT, so a failure still goes on to the loop that closes
        // the held descriptors.
        DVFTPData data(drive_, u"/high.bin");
        EXPECT_EQ(ReadAll(data, 4096), content);
        EXPECT_EQ(data.Write_UnLocked("xy", 2), 2u);
        EXPECT_TRUE(data.Flush_UnLocked());
    }
    for (int fd : held)
        ::close(fd);
    EXPECT_EQ(VelmoorTest::ReadFile(server_->Root() / "high.bin"), content + "xy");
}

TEST_F(FTPFileStreamTest, StoredSpacesBuildTheClient)
{
    RegisterFTPServerDrive();
    auto drive = MakeFTPDrive("127.0.0.1", server_->Port(), FTPPlainOrTLS, "a2V5");
    EXPECT_NE(std::dynamic_pointer_cast<FTPServerDrive>(drive), nullptr);
    // Without the factory the same call must no longer give this client. The cast is null both for
    // a null drive and for another type, so either result passes.
    SetFTPDriveFactory(nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<FTPServerDrive>(MakeFTPDrive("h", 21, 0, "a2V5")), nullptr);
}

}  // namespace
