// SFTP host keys against openssh-server: a known key goes on, a changed key is refused, an unknown
// key is refused unless the set-up accepted its fingerprint; the drive and the stream alike.
#include <gtest/gtest.h>

#include "cloud/ftp/FTPConnection.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "streams/fs/RemoteFileData.h"
#include "streams/transfer/CurlMultiW.h"
#include "tests/cloud/ftp/SSHServer.h"
#include "tests/support/FolderAppInfo.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using DraveneMIMEEngineCommon::DVFTPData;

namespace {

class SFTPHostKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VelmoorTest::SSHServer::Available())
            GTEST_SKIP() << "openssh-server is not installed or the tests do not run as root";
        CurlMultiW::Initialize();
        server_ = std::make_unique<VelmoorTest::SSHServer>();
        ASSERT_TRUE(server_->Ok());
        // The keys are kept where nothing sets another file: in the data folder.
        VMRAppCommon::SetAppInfo(std::make_shared<VelmoorTest::FolderAppInfo>(server_->Folder().Path()));
        knownHosts_ = (server_->Folder() / "known_hosts").string();
    }
    void TearDown() override { VMRAppCommon::SetAppInfo(nullptr); }

    std::shared_ptr<FTPServerDrive> Drive()
    {
        return std::make_shared<FTPServerDrive>("127.0.0.1", server_->Port(), FTPSFTP, "alice", "secret",
                                                "orvane.velmoor.ftplogin");
    }
    // The libcurl result of an upload through the stream, read from the log.
    int StreamResult(const std::shared_ptr<FTPServerDrive>& drive)
    {
        VelmoorTest::LogCapture log(500);
        DVFTPData data(drive, u"/upload.bin");
        EXPECT_EQ(data.Write_UnLocked("x", 1), 0u);
        const std::string text = log.Text();
        const size_t at = text.find("upload failed [");
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + 15));
    }
    std::string ExpectedFingerprint()
    {
        VelmoorTest::ChildProcess keygen(
            {"/usr/bin/ssh-keygen", "-l", "-E", "sha256", "-f", (server_->Folder() / "host_key.pub").string()});
        std::string line;
        keygen.ReadLine(line);
        const size_t start = line.find("SHA256:");
        return start == std::string::npos ? "" : line.substr(start, line.find(' ', start) - start);
    }

    std::unique_ptr<VelmoorTest::SSHServer> server_;
    std::string knownHosts_;
};

TEST_F(SFTPHostKeyTest, UnknownKeyIsRefusedUntilAccepted)
{
    auto drive = Drive();
    EXPECT_FALSE(drive->QueryFeatures(nullptr));
    const std::string fingerprint = drive->GetUnknownHostKeyFingerprint();
    EXPECT_EQ(fingerprint, ExpectedFingerprint());
    EXPECT_EQ(StreamResult(drive), CURLE_PEER_FAILED_VERIFICATION);

    // Accepted by the set-up: the key goes into the file and the connection reaches the log-in.
    drive->AcceptHostKey(fingerprint);
    EXPECT_EQ(StreamResult(drive), CURLE_LOGIN_DENIED);
    EXPECT_NE(VelmoorTest::ReadFile(knownHosts_).find(server_->PublicKey("host_key").substr(20)), std::string::npos);

    // A new drive knows the key from the file.
    auto later = Drive();
    EXPECT_EQ(StreamResult(later), CURLE_LOGIN_DENIED);
    EXPECT_TRUE(later->GetUnknownHostKeyFingerprint().empty());
}

TEST_F(SFTPHostKeyTest, ChangedKeyIsRefusedEvenWhenAFingerprintWasAccepted)
{
    server_->Folder().WriteFile("known_hosts", "[127.0.0.1]:" + std::to_string(server_->Port()) + " " +
                                                   server_->PublicKey("other_key") + "\n");
    auto drive = Drive();
    drive->AcceptHostKey(ExpectedFingerprint());
    VelmoorTest::LogCapture log(500);
    EXPECT_EQ(StreamResult(drive), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_FALSE(drive->QueryFeatures(nullptr));
}

TEST(SFTPHostKey, KnownHostsFileIsInTheDataFolder)
{
    VelmoorTest::TempDir data;
    VMRAppCommon::SetAppInfo(std::make_shared<VelmoorTest::FolderAppInfo>(data.Path()));
    EXPECT_EQ(DraveneMIMEEngineCommon::GetFTPKnownHostsFile(), (data / "known_hosts").string());
    DraveneMIMEEngineCommon::SetFTPKnownHostsFile("/elsewhere/known_hosts");
    EXPECT_EQ(DraveneMIMEEngineCommon::GetFTPKnownHostsFile(), "/elsewhere/known_hosts");
    DraveneMIMEEngineCommon::SetFTPKnownHostsFile("");
    // Without a data folder there is no file at all, never one under the home folder.
    VMRAppCommon::SetAppInfo(nullptr);
    EXPECT_EQ(DraveneMIMEEngineCommon::GetFTPKnownHostsFile(), "");
}

TEST(SFTPHostKey, FingerprintsReadLikeOpenSSH)
{
    const unsigned char key[] = {0, 0, 0, 3, 'a', 'b', 'c'};
    const std::string fingerprint = DraveneMIMEEngineCommon::FTPHostKeyCheck::Fingerprint(key, sizeof key);
    EXPECT_EQ(fingerprint.rfind("SHA256:", 0), 0u);
    EXPECT_EQ(fingerprint.size(), 7u + 43u);  // 32 bytes in unpadded Base64
}

}  // namespace
