// Peer and host verification against a TLS server on loopback whose certificate comes from a
// certificate authority the test makes and throws away.
#include <gtest/gtest.h>

#include <filesystem>

#include "streams/transfer/TransferSettings.h"
#include "tests/streams/transfer/TransferFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kOpenSSL = "/usr/bin/openssl";

class TlsServer {
public:
    TlsServer(const std::filesystem::path& cert, const std::filesystem::path& key)
        : process_({kOpenSSL, "s_server", "-accept", "127.0.0.1:0", "-cert", cert.string(), "-key", key.string(),
                    "-www"})
    {
        std::string line;
        while (process_.ReadLine(line)) {
            if (line.rfind("ACCEPT ", 0) == 0) {
                port_ = std::stoi(line.substr(line.rfind(':') + 1));
                break;
            }
        }
    }
    int Port() const { return port_; }

private:
    VelmoorTest::ChildProcess process_;
    int port_ = 0;
};

class CurlTlsTest : public VelmoorTest::TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        ASSERT_TRUE(VelmoorTest::RunCommand({kOpenSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                                             Path("ca.key"), "-out", Path("ca.pem"), "-subj", "/CN=Velmoor Test CA",
                                             "-days", "2"}));
        MakeServerCertificate("good", "subjectAltName=IP:127.0.0.1");
        MakeServerCertificate("wrongname", "subjectAltName=DNS:elsewhere.example");
    }
    void TearDown() override
    {
        DVTransfer::SetExtraCABundle("");
        TransferTest::TearDown();
    }

    std::string Path(const char* name) const { return (dir_ / name).string(); }

    void MakeServerCertificate(const std::string& name, const std::string& extension)
    {
        dir_.WriteFile(name + ".ext", extension + "\n");
        ASSERT_TRUE(VelmoorTest::RunCommand({kOpenSSL, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                                             Path((name + ".key").c_str()), "-out", Path((name + ".csr").c_str()),
                                             "-subj", "/CN=" + name}));
        ASSERT_TRUE(VelmoorTest::RunCommand({kOpenSSL, "x509", "-req", "-in", Path((name + ".csr").c_str()), "-CA",
                                             Path("ca.pem"), "-CAkey", Path("ca.key"), "-CAcreateserial", "-out",
                                             Path((name + ".pem").c_str()), "-days", "2", "-extfile",
                                             Path((name + ".ext").c_str())}));
    }

    CURLcode Get(int port)
    {
        CurlW curl;
        curl.Prepare("https://127.0.0.1:" + std::to_string(port) + "/", "GET");
        auto body = Sink();
        return curl.Perform(body);
    }

    VelmoorTest::TempDir dir_;
};

}  // namespace

TEST_F(CurlTlsTest, PeersAreVerified)
{
    TlsServer good(dir_ / "good.pem", dir_ / "good.key");
    TlsServer wrongName(dir_ / "wrongname.pem", dir_ / "wrongname.key");
    ASSERT_NE(good.Port(), 0);
    ASSERT_NE(wrongName.Port(), 0);

    // Unknown authority: refused.
    EXPECT_EQ(Get(good.Port()), CURLE_PEER_FAILED_VERIFICATION);
    DVTransfer::SetExtraCABundle(Path("ca.pem"));
    EXPECT_EQ(Get(good.Port()), CURLE_OK);
    // A trusted authority does not make another host's certificate acceptable.
    EXPECT_EQ(Get(wrongName.Port()), CURLE_PEER_FAILED_VERIFICATION);
}
