// A drive client's HTTPS stand-in for one test suite (tests/support/<service>_standin.py with a
// certificate of the suite's authority, verified by the client), its control and request log,
// and the helpers that the drive tests share: patterned bytes, SHA-256, reading a stream whole.
#pragma once

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <memory>
#include <string>

#include "cloud/OAuthProviderHosts.h"
#include "streams/ContainerData.h"
#include "streams/fs/CloudDrive.h"
#include "streams/LockedData.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/CurlW.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/HttpsStandIn.h"

namespace VelmoorTest {

class DriveStandInSuite : public ::testing::Test {
protected:
    // The stand-in's tokens change as tests renew them: one credentials object follows them
    // through the suite.
    static void StartStandIn(const std::string& script)
    {
        authority_ = new TestCertificateAuthority();
        standIn_ = new HttpsStandIn(*authority_, script, {});
        credentials_ = new std::shared_ptr<CloudDriveCredentials>(std::make_shared<CloudDriveCredentials>(std::string()));
        (*credentials_)->SetTokens("access-1", "refresh-1");
    }
    static void TearDownTestSuite()
    {
        delete credentials_;
        delete standIn_;
        delete authority_;
        credentials_ = nullptr;
        standIn_ = nullptr;
        authority_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(authority_->Ok());
        ASSERT_TRUE(standIn_->Started()) << "the stand-in did not start";
        CurlMultiW::Initialize();
        DVTransfer::SetExtraCABundle(authority_->CAFile().string());
    }
    void TearDown() override
    {
        DraveneMIMEEngineCommon::SetOAuthProviderHosts({});
        DVTransfer::SetExtraCABundle("");
        CurlMultiW::Shutdown();
    }
    // The stand-in under its second name (another host for the client).
    static std::string OtherHost(const std::string& path)
    {
        return "https://localhost:" + std::to_string(standIn_->Port()) + path;
    }
    static std::string Get(const std::string& path)
    {
        auto text = std::make_shared<std::string>();
        CurlW curl(standIn_->Url(path), "GET");
        curl.Perform(std::make_shared<DraveneMIMEEngineCommon::DVStringData>(text));
        return *text;
    }
    static void Control(const std::string& json)
    {
        CurlW curl(standIn_->Url("/control"), "POST");
        curl.Perform(nullptr, std::make_shared<DraveneMIMEEngineCommon::DVStringData>(std::make_shared<std::string>(json)));
    }
    static std::string Fault(const std::string& name, const std::string& on = "")
    {
        return R"({"fault":")" + name + "\"" + (on.empty() ? std::string() : R"(,"on":")" + on + "\"") + "}";
    }
    // The stand-in's request lines after the first `skip` characters.
    static std::string LogSince(size_t skip)
    {
        const std::string log = Get("/log");
        return log.size() > skip ? log.substr(skip) : std::string();
    }
    static size_t Count(const std::string& text, const std::string& needle)
    {
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }
    static std::string Pattern(size_t n, unsigned seed)
    {
        std::string text(n, '\0');
        uint32_t x = seed * 2654435761u + 1;
        for (auto& c : text) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        return text;
    }
    static std::string Sha256(const std::string& bytes)
    {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
        return std::string(reinterpret_cast<char*>(digest), sizeof(digest));
    }
    static std::shared_ptr<DraveneMIMEEngineCommon::DVStringData> Data(const std::string& text)
    {
        return std::make_shared<DraveneMIMEEngineCommon::DVStringData>(std::make_shared<std::string>(text));
    }
    // Downloads first..last of a file that holds `bytes`: the future gives `ok`, and the sink
    // holds exactly that range when it succeeded, nothing when it failed.
    static void ExpectDownload(CloudDrive& drive, const std::string& id, const std::string& bytes, uint64_t first,
                               uint64_t last, bool ok)
    {
        auto sink = std::make_shared<DraveneMIMEEngineCommon::DVStringData>();
        EXPECT_EQ(drive.DownloadBytes(id, first, last, nullptr, sink).get(), ok);
        const uint64_t end = last == UINT64_MAX ? bytes.size() : last + 1;
        if (ok)
            EXPECT_TRUE(*sink->Data() == bytes.substr(first, end - first));
        else
            EXPECT_TRUE(sink->Data()->empty()) << "an error answer is no file content";
    }
    static std::string ReadAll(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn>& stream,
                               size_t piece = 65536)
    {
        std::string bytes;
        DraveneMIMEEngineCommon::DVDataLock<DraveneMIMEEngineCommon::DVDataStreamIn> hold(stream);
        std::string part(piece, '\0');
        while (uint64_t n = stream->Read_UnLocked(part.data(), part.size()))
            bytes.append(part.data(), n);
        return bytes;
    }

    static inline std::shared_ptr<CloudDriveCredentials>* credentials_ = nullptr;
    static inline TestCertificateAuthority* authority_ = nullptr;
    static inline HttpsStandIn* standIn_ = nullptr;
};

}  // namespace VelmoorTest
