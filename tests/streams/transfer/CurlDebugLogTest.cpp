#include <gtest/gtest.h>

#include "streams/transfer/CurlDebugLog.h"
#include "tests/streams/transfer/TransferFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"

using DVTransfer::CurlDebugState;
using DVTransfer::MaskDebugText;

TEST(CurlDebugLogTest, MasksCredentialsInBothDirections)
{
    struct Case {
        curl_infotype type;
        const char* data;
        const char* logged;
    };
    const Case cases[] = {
        {CURLINFO_TEXT, "Connected to host\n", "* Connected to host\n"},
        {CURLINFO_HEADER_OUT, "GET / HTTP/1.1\r\nHost: h\r\naUtHoRiZaTiOn: Bearer abc\r\nAccept: */*\r\n\r\n",
         "> GET / HTTP/1.1\r\nHost: h\r\nAuthorization: xxxxx\nAccept: */*\r\n\r\n"},
        {CURLINFO_HEADER_OUT, "Proxy-Authorization: Basic dXNlcjpwdw==\r\n", "> Proxy-Authorization: xxxxx\n"},
        {CURLINFO_HEADER_OUT, "A002 LOGIN joe hunter2\r\n", "> A002 LOGIN xxxxx\n"},
        {CURLINFO_HEADER_OUT, "PASS hunter2\r\n", "> PASS xxxxx\n"},
        {CURLINFO_HEADER_OUT, "Cookie: sid=abc; other=1\r\n", "> Cookie: xxxxx\n"},
        {CURLINFO_HEADER_IN, "Set-Cookie: sid=abc; HttpOnly\r\n", "< Set-Cookie: xxxxx\n"},
        {CURLINFO_HEADER_IN, "Content-Type: text/plain\r\n", "< Content-Type: text/plain\r\n"},
        {CURLINFO_HEADER_OUT, "GET /cb?code=SECRET&state=1&access_token=TOK HTTP/1.1\r\n",
         "> GET /cb?code=xxxxx&state=1&access_token=xxxxx HTTP/1.1\r\n"},
        {CURLINFO_HEADER_IN, "Location: http://127.0.0.1/r?Code=abc#x\r\n", "< Location: http://127.0.0.1/r?Code=xxxxx#x\r\n"},
        {CURLINFO_HEADER_OUT, "grant_type=refresh_token&refresh_token=R1&client_secret=S1&password=P1",
         "> grant_type=refresh_token&refresh_token=xxxxx&client_secret=xxxxx&password=xxxxx"},
        {CURLINFO_HEADER_OUT, "USER joe\r\n", "> USER joe\r\n"},
        {CURLINFO_HEADER_OUT, "X-Client-Secret: s\r\nX-Other: 1\r\n", "> X-Client-Secret: xxxxx\nX-Other: 1\r\n"},
        {CURLINFO_DATA_OUT, "password=P1", ""},
        {CURLINFO_DATA_IN, "secret body", ""},
        {CURLINFO_SSL_DATA_OUT, "x", ""},
    };
    for (const Case& c : cases) {
        CurlDebugState state;
        EXPECT_EQ(MaskDebugText(c.type, c.data, &state), c.logged) << c.data;
    }
}

// The client's answers to SASL challenges are secrets until the server ends the exchange.
TEST(CurlDebugLogTest, LinesAfterAuthenticateAreMasked)
{
    CurlDebugState state;
    EXPECT_EQ(MaskDebugText(CURLINFO_HEADER_OUT, "A1 AUTHENTICATE PLAIN\r\n", &state), "> A1 AUTHENTICATE xxxxx\n");
    EXPECT_EQ(MaskDebugText(CURLINFO_HEADER_IN, "+ \r\n", &state), "< + \r\n");
    EXPECT_EQ(MaskDebugText(CURLINFO_HEADER_OUT, "AGpvZQBodW50ZXIy\r\n", &state), "> xxxxx\n");
    EXPECT_EQ(MaskDebugText(CURLINFO_HEADER_IN, "A1 OK done\r\n", &state), "< A1 OK done\r\n");
    EXPECT_EQ(MaskDebugText(CURLINFO_HEADER_OUT, "A2 SELECT INBOX\r\n", &state), "> A2 SELECT INBOX\r\n");
}

namespace {

class CurlDebugLogTransferTest : public VelmoorTest::TransferTest {
protected:
    VelmoorTest::LoopbackHttpServer server;
};

}  // namespace

TEST_F(CurlDebugLogTransferTest, PlantedSecretsNeverReachTheLog)
{
    const char* secrets[] = {"PLANTEDPASSWORD", "PLANTEDTOKEN", "QUERYTOKEN", "SERVERCOOKIE42", "FORMSECRET"};
    for (int32_t level : {int32_t(DraveneCommon::LogVerbose), int32_t(DraveneCommon::LogDiagnostic)}) {
        DraveneCommon::LogLevel = level;
        VelmoorTest::LogCapture log;
        CurlW curl;
        curl.Prepare(server.Url("/cookie?access_token=QUERYTOKEN&x=1"), "POST");
        curl_easy_setopt(curl.Handle().get(), CURLOPT_USERPWD, "joe:PLANTEDPASSWORD");
        ASSERT_EQ(curl.Perform(Sink(), Body("client_secret=FORMSECRET&code=1"),
                               {{"X-Api-Token", "PLANTEDTOKEN"}, {"Cookie", "sid=PLANTEDTOKEN"}}),
                  CURLE_OK);
        curl.Prepare(server.Url("/echo"), "GET");
        curl_easy_setopt(curl.Handle().get(), CURLOPT_XOAUTH2_BEARER, "PLANTEDTOKEN");
        curl_easy_setopt(curl.Handle().get(), CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
        ASSERT_EQ(curl.Perform(Sink()), CURLE_OK);
        const std::string text = log.Text();
        for (const char* secret : secrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
        if (level == DraveneCommon::LogVerbose) {
            EXPECT_NE(text.find("> POST /cookie?access_token=xxxxx&x=1 HTTP/1.1"), std::string::npos) << text;
            EXPECT_NE(text.find("Authorization: xxxxx\n"), std::string::npos);
            EXPECT_NE(text.find("< Set-Cookie: xxxxx\n"), std::string::npos);
            EXPECT_NE(text.find("X-Api-Token: xxxxx"), std::string::npos);
        } else {
            EXPECT_EQ(text.find("> "), std::string::npos) << text;
        }
    }
}
