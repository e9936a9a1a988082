// The Drive v3 stand-in of tests/support for one test suite, a Google Drive client of it with
// the stand-in's current token, and the stand-in's control, log and stored contents.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cloud/OAuthProviderHosts.h"
#include "cloud/googledrive/GoogleDrive.h"
#include "streams/ContainerData.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/CurlW.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/HttpsStandIn.h"

namespace VelmoorTest {

using namespace DraveneMIMEEngineCommon;

class GoogleDriveStandInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        authority_ = new VelmoorTest::TestCertificateAuthority();
        standIn_ = new VelmoorTest::HttpsStandIn(*authority_, "drive_standin.py", {});
    }
    static void TearDownTestSuite()
    {
        delete standIn_;
        delete authority_;
        standIn_ = nullptr;
        authority_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(authority_->Ok());
        ASSERT_TRUE(standIn_->Started()) << "the Drive stand-in did not start";
        CurlMultiW::Initialize();
        DVTransfer::SetExtraCABundle(authority_->CAFile().string());
        OAuthProviderHosts hosts;
        hosts.googleAPI = standIn_->Url("");
        SetOAuthProviderHosts(hosts);
        auto credentials = std::make_shared<CloudDriveCredentials>(std::string());
        credentials->SetTokens("access-1", "refresh-1");
        drive_ = std::make_shared<GoogleDrive>(credentials, "client", "secret", "http://localhost:50169");
        // Tokens of earlier tests: the stand-in's current one is taken over by one refresh.
        Control(R"({"fault":"401"})");
        uint64_t used = 0, limit = 0;
        drive_->GetQuota(used, limit);
    }
    void TearDown() override
    {
        drive_.reset();
        SetOAuthProviderHosts({});
        DVTransfer::SetExtraCABundle("");
        CurlMultiW::Shutdown();
    }
    static void Control(const std::string& json)
    {
        CurlW curl(standIn_->Url("/control"), "POST");
        curl.Perform(nullptr, std::make_shared<DVStringData>(std::make_shared<std::string>(json)));
    }
    // The bytes the stand-in holds for a file.
    static std::string Content(const std::string& id)
    {
        auto text = std::make_shared<std::string>();
        CurlW curl(standIn_->Url("/content/" + id), "GET");
        curl.Perform(std::make_shared<DVStringData>(text));
        return *text;
    }
    static std::string RequestLog()
    {
        auto text = std::make_shared<std::string>();
        CurlW curl(standIn_->Url("/log"), "GET");
        curl.Perform(std::make_shared<DVStringData>(text));
        return *text;
    }

    static inline VelmoorTest::TestCertificateAuthority* authority_ = nullptr;
    static inline VelmoorTest::HttpsStandIn* standIn_ = nullptr;
    std::shared_ptr<GoogleDrive> drive_;
};


}  // namespace VelmoorTest
