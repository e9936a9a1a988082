// Uploads and downloads through the transfer wrappers against a real FTP server on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/streams/transfer/TransferFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

// Debian's pyftpdlib runs under Debian's own interpreter, not whichever python3 comes first.
constexpr const char* kPython = "/usr/bin/python3";

constexpr const char* kServerScript = R"(import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm="elradfmwMT")
FTPHandler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

class CurlFtpTest : public VelmoorTest::TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        if (!std::filesystem::exists(kPython) ||
            !VelmoorTest::RunCommand({kPython, "-c", "import pyftpdlib"}))
            GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/setup.sh installs it)";
        std::filesystem::create_directory(dir_ / "root");
        dir_.WriteFile("server.py", kServerScript);
        server_ = std::make_unique<VelmoorTest::ChildProcess>(std::vector<std::string>{
            kPython, (dir_ / "server.py").string(), (dir_ / "root").string(), "backup", kPassword});
        std::string line;
        ASSERT_TRUE(server_->Started());
        ASSERT_TRUE(server_->ReadLine(line));
        port_ = std::stoi(line);
    }

    std::string Url(const std::string& path) const { return "ftp://127.0.0.1:" + std::to_string(port_) + path; }

    void Login(CurlW& curl) const
    {
        curl_easy_setopt(curl.Handle().get(), CURLOPT_USERNAME, "backup");
        curl_easy_setopt(curl.Handle().get(), CURLOPT_PASSWORD, kPassword);
    }

    static constexpr const char* kPassword = "FtpPlantedPassword";
    VelmoorTest::TempDir dir_;
    std::unique_ptr<VelmoorTest::ChildProcess> server_;
    int port_ = 0;
};

}  // namespace

TEST_F(CurlFtpTest, UploadAndDownload)
{
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += "line " + std::to_string(i) + "\n";

    DraveneCommon::LogLevel = DraveneCommon::LogVerbose;
    VelmoorTest::LogCapture log;
    CurlW curl;
    curl.Prepare(Url("/archives/0001.arc"), "PUT");
    Login(curl);
    curl_easy_setopt(curl.Handle().get(), CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR));
    ASSERT_EQ(curl.Perform(nullptr, Body(content)), CURLE_OK);
    EXPECT_EQ(VelmoorTest::ReadFile(dir_ / "root" / "archives" / "0001.arc"), content);

    curl.Prepare(Url("/archives/0001.arc"), "GET");
    Login(curl);
    auto downloaded = Sink();
    ASSERT_EQ(curl.Perform(downloaded), CURLE_OK);
    EXPECT_EQ(Text(downloaded), content);

    curl.Prepare(Url("/archives/missing.arc"), "GET");
    Login(curl);
    EXPECT_EQ(curl.Perform(Sink()), CURLE_REMOTE_FILE_NOT_FOUND);

    const std::string text = log.Text();
    EXPECT_NE(text.find("> PASS xxxxx\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos);
}
