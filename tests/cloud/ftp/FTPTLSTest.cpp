// FTP with TLS against vsftpd: explicit TLS for kinds 0 and 1, implicit TLS for kind 2, and the
// certificate checks that stay on in every kind. Against the pyftpdlib stand-in (the server with
// MLST a space can be made on), protected data connections carry listings, uploads and downloads,
// and kind 0 ("Plain Text") takes the TLS a server offers: a certificate nobody signed ends the
// connection before the password is sent, and only a server without TLS is logged in to in plain.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cloud/ftp/FTPServerDrive.h"
#include "streams/fs/RemoteFileData.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/cloud/ftp/VsftpdServer.h"
#include "tests/support/LogCapture.h"

using DraveneMIMEEngineCommon::DVFTPData;

namespace {

std::string ReadAll(DVFTPData& data)
{
    std::string all(static_cast<size_t>(data.GetSize_UnLocked()), '\0');
    all.resize(static_cast<size_t>(data.Read_UnLocked(all.data(), all.size())));
    return all;
}

class FTPTLSTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (VelmoorTest::VsftpdServer::Available())
            server_ = new VelmoorTest::VsftpdServer();
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "vsftpd is not installed or the tests do not run as root";
        ASSERT_TRUE(server_->Ok());
        CurlMultiW::Initialize();
        DVTransfer::SetExtraCABundle(server_->CAFile().string());
    }
    void TearDown() override { DVTransfer::SetExtraCABundle(""); }

    static std::shared_ptr<FTPServerDrive> Drive(int32_t kind, const std::string& host = "127.0.0.1")
    {
        const int port = kind == FTPImplicitTLS ? server_->ImplicitPort() : server_->ExplicitPort();
        return std::make_shared<FTPServerDrive>(host, port, kind, "", "", "orvane.velmoor.ftplogin");
    }

    static VelmoorTest::VsftpdServer* server_;
};

VelmoorTest::VsftpdServer* FTPTLSTest::server_ = nullptr;

TEST_F(FTPTLSTest, EveryKindConnectsWithTheTrustedAuthority)
{
    for (int32_t kind : {FTPPlainOrTLS, FTPRequireTLS, FTPImplicitTLS}) {
        auto drive = Drive(kind);
        bool hasMLST = true;
        ASSERT_TRUE(drive->QueryFeatures(&hasMLST)) << kind;
        // vsftpd has no MLST, so the space set-up refuses it.
        EXPECT_FALSE(hasMLST) << kind;
        bool hello = false;
        for (const auto& entry : drive->ListContents(u"/"))
            hello = hello || (entry.name == u"hello.txt" && !entry.isDirectory);
        EXPECT_TRUE(hello) << kind;
        DVFTPData data(drive, u"/hello.txt");
        EXPECT_EQ(ReadAll(data), "hello over TLS\n") << kind;
    }
}

TEST_F(FTPTLSTest, UploadsAppendOverTLS)
{
    auto drive = Drive(FTPRequireTLS);
    {
        DVFTPData data(drive, u"/pub/up.bin");
        EXPECT_EQ(data.Write_UnLocked("first ", 6), 6u);
        EXPECT_TRUE(data.Flush_UnLocked());
    }
    {
        DVFTPData data(drive, u"/pub/up.bin");
        EXPECT_EQ(data.GetSize_UnLocked(), 6u);
        EXPECT_EQ(data.Write_UnLocked("second", 6), 6u);
        EXPECT_TRUE(data.Flush_UnLocked());
        EXPECT_EQ(data.GetSize_UnLocked(), 12u);
    }
    EXPECT_EQ(VelmoorTest::ReadFile(server_->Root() / "pub" / "up.bin"), "first second");
}

TEST_F(FTPTLSTest, AnUntrustedCertificateStopsEveryKind)
{
    // An authority of its own that never signed the server's certificate.
    VelmoorTest::TestCertificateAuthority stranger;
    ASSERT_TRUE(stranger.Ok());
    DVTransfer::SetExtraCABundle(stranger.CAFile().string());
    for (int32_t kind : {FTPPlainOrTLS, FTPRequireTLS, FTPImplicitTLS}) {
        // libcurl keeps the control connections of the earlier tests, verified with the right
        // authority, in the shared connection cache: another host name needs a new one.
        auto drive = Drive(kind, "localhost");
        // A server that cannot be trusted is shown as one that cannot be reached, never as one
        // that answered.
        std::vector<DVNetwork::OperationStatus> reports;
        drive->statusCallback = [&reports](DVNetwork::OperationStatus status) { reports.push_back(status); };
        EXPECT_FALSE(drive->QueryFeatures(nullptr)) << kind;
        VelmoorTest::LogCapture log(500);
        DVFTPData data(drive, u"/pub/never.bin");
        EXPECT_EQ(data.GetSize_UnLocked(), 0u);
        EXPECT_EQ(data.Write_UnLocked("x", 1), 0u) << kind;
        EXPECT_FALSE(data.Flush_UnLocked());
        EXPECT_EQ(log.Count("upload failed [60]"), 1u) << kind << log.Text();
        ASSERT_FALSE(reports.empty()) << kind;
        EXPECT_EQ(std::count(reports.begin(), reports.end(), DVNetwork::Unreachable), long(reports.size())) << kind;
    }
    EXPECT_FALSE(std::filesystem::exists(server_->Root() / "pub" / "never.bin"));
}

TEST(FTPStandInTLSTest, ProtectedDataConnectionsListUploadAndDownload)
{
    if (!VelmoorTest::FTPStandIn::Available())
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    VelmoorTest::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Ok());
    const auto certificate = authority.MakeServerCertificate("pyftpdlib");
    ASSERT_FALSE(certificate.certificate.empty());
    VelmoorTest::FTPStandIn server({"--tls", certificate.certificate.string(), certificate.key.string()});
    ASSERT_GT(server.Port(), 0);
    server.Root().WriteFile("hello.txt", "hello over TLS\n");
    std::filesystem::create_directories(server.Root() / "backups");
    CurlMultiW::Initialize();
    DVTransfer::SetExtraCABundle(authority.CAFile().string());

    for (int32_t kind : {FTPPlainOrTLS, FTPRequireTLS}) {
        const size_t mark = server.CommandsSince(0).size();
        auto drive = std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), kind, "alice", "secret",
                                                      "orvane.velmoor.ftplogin");
        bool hasMLST = false;
        ASSERT_TRUE(drive->QueryFeatures(&hasMLST)) << kind;
        EXPECT_TRUE(hasMLST) << kind;
        std::vector<std::pair<std::u16string, bool>> listed;
        EXPECT_NO_THROW({
            for (const auto& entry : drive->ListContents(u"/"))
                listed.emplace_back(entry.name, entry.isDirectory);
        }) << kind << " " << drive->GetLastErrorText();
        std::sort(listed.begin(), listed.end());
        const std::vector<std::pair<std::u16string, bool>> expected = {{u"backups", true}, {u"hello.txt", false}};
        EXPECT_EQ(listed, expected) << kind;

        const std::u16string name = kind == FTPPlainOrTLS ? u"/backups/try.bin" : u"/backups/required.bin";
        {
            DVFTPData data(drive, name);
            EXPECT_EQ(data.Write_UnLocked("sealed", 6), 6u) << kind;
            EXPECT_TRUE(data.Flush_UnLocked()) << kind;
        }
        DVFTPData back(drive, name);
        EXPECT_EQ(ReadAll(back), "sealed") << kind;
        DVFTPData hello(drive, u"/hello.txt");
        EXPECT_EQ(ReadAll(hello), "hello over TLS\n") << kind;
        EXPECT_FALSE(VelmoorTest::FTPStandIn::Only(server.CommandsSince(mark), {"AUTH"}).empty()) << kind;
    }
    EXPECT_EQ(VelmoorTest::ReadFile(server.Root() / "backups" / "required.bin"), "sealed");
    EXPECT_EQ(VelmoorTest::ReadFile(server.Root() / "backups" / "try.bin"), "sealed");
    // Both kinds' commands went over the protected control connection, with protected data.
    EXPECT_FALSE(VelmoorTest::FTPStandIn::Only(server.CommandsSince(0), {"PROT"}).empty());
    DVTransfer::SetExtraCABundle("");
}

// "Plain Text" against a server of the user's own: one that offers TLS with a certificate nobody
// signed is left after AUTH TLS, before USER and PASS, with the reason kept for the form; one
// without TLS refuses AUTH and is logged in to in plain.
TEST(FTPStandInTLSTest, PlainTextTakesTheTLSAServerOffers)
{
    if (!VelmoorTest::FTPStandIn::Available())
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    VelmoorTest::TestCertificateAuthority ownAuthority;
    ASSERT_TRUE(ownAuthority.Ok());
    const auto certificate = ownAuthority.MakeServerCertificate("pyftpdlib");
    ASSERT_FALSE(certificate.certificate.empty());
    CurlMultiW::Initialize();
    {
        VelmoorTest::FTPStandIn server({"--tls", certificate.certificate.string(), certificate.key.string(),
                                        "--tls-optional"});
        ASSERT_GT(server.Port(), 0);
        auto plain = std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, "alice", "secret",
                                                      "orvane.velmoor.ftplogin");
        EXPECT_FALSE(plain->QueryFeatures(nullptr));
        EXPECT_TRUE(plain->LastFailureIsUntrustedCertificate()) << plain->GetLastErrorText();
        // The reason is kept for the space's status and backups, from requests and transfers alike.
        const std::string said = "The server offers TLS, but its certificate could not be verified: the connection "
                                 "was refused and the password was not sent.";
        EXPECT_NE(plain->GetFailureText().find(said), std::string::npos) << plain->GetFailureText();
        auto streamed = std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, "alice", "secret",
                                                         "orvane.velmoor.ftplogin");
        DVFTPData never(streamed, u"/never.bin");
        EXPECT_EQ(never.Write_UnLocked("x", 1), 0u);
        EXPECT_FALSE(never.Flush_UnLocked());
        EXPECT_NE(streamed->GetFailureText().find(said), std::string::npos) << streamed->GetFailureText();
        // Everything the drive's connections sent is logged before the mark's own command.
        server.Mark();
        const auto all = server.CommandsSince(0);
        EXPECT_FALSE(VelmoorTest::FTPStandIn::Only(all, {"AUTH"}).empty());
        EXPECT_TRUE(VelmoorTest::FTPStandIn::Only(all, {"USER", "PASS"}).empty());
        EXPECT_FALSE(std::filesystem::exists(server.Root() / "never.bin"));
    }
    {
        VelmoorTest::FTPStandIn server;
        ASSERT_GT(server.Port(), 0);
        server.Root().WriteFile("hello.txt", "hello in plain text\n");
        auto plain = std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, "alice", "secret",
                                                      "orvane.velmoor.ftplogin");
        bool hasMLST = false;
        ASSERT_TRUE(plain->QueryFeatures(&hasMLST)) << plain->GetLastErrorText();
        EXPECT_TRUE(hasMLST);
        DVFTPData hello(plain, u"/hello.txt");
        EXPECT_EQ(ReadAll(hello), "hello in plain text\n");
        const auto commands = server.CommandsSince(0, "RETR");
        EXPECT_FALSE(VelmoorTest::FTPStandIn::Only(commands, {"AUTH"}).empty());
        EXPECT_FALSE(VelmoorTest::FTPStandIn::Only(commands, {"USER"}).empty());
        EXPECT_TRUE(VelmoorTest::FTPStandIn::Only(commands, {"PROT"}).empty());
    }
}

}  // namespace
