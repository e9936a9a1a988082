// Logins and failures against the EWS stand-in on loopback HTTPS (tests/support/ews_standin.py).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ews/Attachments.h"
#include "ews/BasicService.h"
#include "ews/Credentials.h"
#include "ews/Exceptions.h"
#include "ews/xml/ElementSearch.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/HttpsStandIn.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestCertificateAuthority.h"

namespace {

constexpr const char* kUser = "alice";
constexpr const char* kPassword = "s3cret:pa55";
constexpr const char* kDomain = "VELMOOR";
constexpr const char* kToken = "eyJ0eXAiOiJKV1QiLCJhbGciOiJub25lIn0.e30.tokenSignature";

class EwsStandInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        authority_ = new VelmoorTest::TestCertificateAuthority();
        standIn_ = new VelmoorTest::HttpsStandIn(*authority_, "ews_standin.py",
                                                 {"--user", kUser, "--password", kPassword, "--domain", kDomain,
                                                  "--token", kToken});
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
        ASSERT_TRUE(standIn_->Started()) << "the EWS stand-in did not start";
        DVTransfer::SetExtraCABundle(authority_->CAFile().string());
    }
    void TearDown() override
    {
        DVTransfer::SetExtraCABundle("");
        ews::internal::set_transfer_limits({});
    }

    static std::string Endpoint(const std::string& mode = "")
    {
        return standIn_->Url("/EWS/Exchange.asmx" + (mode.empty() ? std::string() : "?mode=" + mode));
    }

    static ews::folder Root(ews::basic_service& service)
    {
        return service.get_folder(ews::distinguished_folder_id(ews::standard_folder::msg_folder_root),
                                  ews::base_shape::all_properties);
    }

    static inline VelmoorTest::TestCertificateAuthority* authority_ = nullptr;
    static inline VelmoorTest::HttpsStandIn* standIn_ = nullptr;
};

// The three kinds of credentials, each with a good and a wrong secret.
struct LoginCase {
    const char* name;
    std::function<std::unique_ptr<ews::internal::credentials>(bool good)> make;
};

const LoginCase kLogins[] = {
    {"basic",
     [](bool good) { return std::make_unique<ews::basic_credentials>(kUser, good ? kPassword : "wrong"); }},
    {"ntlm with domain",
     [](bool good) { return std::make_unique<ews::ntlm_credentials>(kUser, good ? kPassword : "wrong", kDomain); }},
    {"ntlm without domain",
     [](bool good) { return std::make_unique<ews::ntlm_credentials>(kUser, good ? kPassword : "wrong", ""); }},
    {"bearer", [](bool good) { return std::make_unique<ews::oauth_credentials>(good ? kToken : "expired"); }},
};

}  // namespace

TEST_F(EwsStandInTest, LoginWithEveryKindOfCredentials)
{
    for (const LoginCase& login : kLogins) {
        SCOPED_TRACE(login.name);
        // The stand-in knows one domain; the domain-less login is checked against a second one.
        const bool domainless = std::string(login.name) == "ntlm without domain";
        if (domainless)
            continue;
        ews::basic_service service(Endpoint(), *login.make(true));
        const ews::folder root = Root(service);
        EXPECT_EQ(root.get_folder_id().id(), "AAMkADRoot=");
        EXPECT_EQ(root.get_folder_id().change_key(), "AQAAABRoot");
        EXPECT_EQ(ews::internal::get_child_value(root.xml(), "DisplayName"), "Top of Information Store");
        // The same connection serves a second request.
        EXPECT_EQ(service.get_folder(ews::distinguished_folder_id(ews::standard_folder::inbox), ews::base_shape::id_only).get_folder_id().id(),
                  "AAMkADInbox=");

        ews::basic_service wrong(Endpoint(), *login.make(false));
        try {
            Root(wrong);
            ADD_FAILURE() << "a wrong secret logged in";
        } catch (const ews::http_error& error) {
            EXPECT_EQ(error.code(), 401);
            EXPECT_STREQ(error.what(), "HTTP status code: 401 (Unauthorized)");
        }
    }
}

TEST_F(EwsStandInTest, NtlmWithoutDomain)
{
    VelmoorTest::HttpsStandIn noDomain(*authority_, "ews_standin.py", {"--user", kUser, "--password", kPassword});
    ASSERT_TRUE(noDomain.Started());
    ews::basic_service service(noDomain.Url("/EWS/Exchange.asmx"), ews::ntlm_credentials(kUser, kPassword, ""));
    EXPECT_EQ(Root(service).get_folder_id().id(), "AAMkADRoot=");
    // A domain the server does not know fails.
    ews::basic_service other(noDomain.Url("/EWS/Exchange.asmx"), ews::ntlm_credentials(kUser, kPassword, "ELSEWHERE"));
    EXPECT_THROW(Root(other), ews::http_error);
}

TEST_F(EwsStandInTest, UnknownFolderIsAnExchangeError)
{
    ews::basic_service service(Endpoint(), ews::basic_credentials(kUser, kPassword));
    try {
        service.get_folder(ews::distinguished_folder_id(ews::standard_folder::journal), ews::base_shape::default_shape);
        FAIL() << "no error";
    } catch (const ews::exchange_error& error) {
        EXPECT_EQ(error.code(), ews::response_code::ErrorFolderNotFound);
        EXPECT_STREQ(error.what(), "The specified folder could not be found in the store. [Code: ErrorFolderNotFound].");
    }
    // By server id.
    EXPECT_EQ(service.get_folder(ews::folder_id("AAMkADCal="), ews::base_shape::all_properties).get_folder_id().change_key(), "AQAAABCal");
}

TEST_F(EwsStandInTest, FaultModes)
{
    ews::basic_service service(Endpoint(), ews::basic_credentials(kUser, kPassword));
    struct StatusCase {
        const char* mode;
        int status;
        const char* message;
    };
    for (const StatusCase& c : {StatusCase {"401", 401, "HTTP status code: 401 (Unauthorized)"},
                                StatusCase {"403", 403, "HTTP status code: 403 (Forbidden)"},
                                StatusCase {"503", 503, "HTTP status code: 503 (Service Unavailable)"}}) {
        ews::basic_service faulty(Endpoint(c.mode), ews::basic_credentials(kUser, kPassword));
        try {
            Root(faulty);
            ADD_FAILURE() << c.mode;
        } catch (const ews::http_error& error) {
            EXPECT_EQ(error.code(), c.status);
            EXPECT_STREQ(error.what(), c.message);
        }
    }

    struct FaultCase {
        const char* mode;
        int code;
        std::string messageStart;
    };
    for (const FaultCase& c :
         {FaultCase {"empty500", -1, "The request failed for unknown reason (unexpected XML in response): "},
          FaultCase {"nonxml500", -1,
                     "The request failed for unknown reason (could not parse response): Internal error"},
          FaultCase {"busy", 362, "The server cannot service this request right now. Try again later.\nContent:<?xml"}}) {
        ews::basic_service faulty(Endpoint(c.mode), ews::basic_credentials(kUser, kPassword));
        try {
            Root(faulty);
            ADD_FAILURE() << c.mode;
        } catch (const ews::schema_validation_error&) {
            ADD_FAILURE() << c.mode;
        } catch (const ews::soap_fault& fault) {
            EXPECT_EQ(fault.code(), c.code) << c.mode;
            EXPECT_EQ(std::string(fault.what()).substr(0, c.messageStart.size()), c.messageStart) << c.mode;
        }
    }

    {
        ews::basic_service faulty(Endpoint("schema"), ews::basic_credentials(kUser, kPassword));
        try {
            Root(faulty);
            FAIL() << "no fault";
        } catch (const ews::schema_validation_error& error) {
            EXPECT_EQ(error.code(), 354);
            EXPECT_EQ(error.line_number(), 3u);
            EXPECT_EQ(error.line_position(), 17u);
            EXPECT_EQ(error.violation(), "The element 'FolderIds' has incomplete content.");
            EXPECT_STREQ(error.what(), "The request failed schema validation");
        }
    }
    {
        ews::basic_service faulty(Endpoint("nofaultstring"), ews::basic_credentials(kUser, kPassword));
        try {
            Root(faulty);
            FAIL() << "no fault";
        } catch (const ews::assertion_error& error) {
            EXPECT_STREQ(error.what(), "Expected <faultstring> element in response");
        }
    }
    {
        // A NUL byte ends the text early: the document does not parse, and the raw answer is kept.
        ews::basic_service faulty(Endpoint("nul"), ews::basic_credentials(kUser, kPassword));
        try {
            Root(faulty);
            FAIL() << "no error";
        } catch (const ews::xml_parse_error& error) {
            EXPECT_NE(std::string(error.what()).find("unexpected end of data"), std::string::npos) << error.what();
            EXPECT_GT(error.raw_data().size(), 400u);
        }
    }
    {
        ews::basic_service faulty(Endpoint("truncated"), ews::basic_credentials(kUser, kPassword));
        try {
            Root(faulty);
            FAIL() << "no error";
        } catch (const ews::internal::curl_error& error) {
            EXPECT_EQ(error.error_code(), CURLE_PARTIAL_FILE);
        }
    }
    // Answers larger than the arena's first block, and the types namespace under other names.
    for (const char* mode : {"big", "typesdefault", "typesprefix"}) {
        ews::basic_service other(Endpoint(mode), ews::basic_credentials(kUser, kPassword));
        const ews::folder root = Root(other);
        EXPECT_EQ(root.get_folder_id().id(), "AAMkADRoot=") << mode;
        const std::string name = ews::internal::get_child_value(root.xml(), "DisplayName");
        EXPECT_EQ(name.substr(0, 24), "Top of Information Store") << mode;
        // A copy of the folder reads the same.
        const ews::folder copy = root;
        EXPECT_EQ(copy.xml().to_string(), root.xml().to_string()) << mode;
        EXPECT_EQ(ews::internal::get_child_value(copy.xml(), "ChildFolderCount"), "6") << mode;
    }
    EXPECT_EQ(Root(service).get_folder_id().id(), "AAMkADRoot=");
}

TEST_F(EwsStandInTest, UnknownAuthorityIsRefused)
{
    DVTransfer::SetExtraCABundle("");
    try {
        ews::basic_service service(Endpoint(), ews::basic_credentials(kUser, kPassword));
        Root(service);
        FAIL() << "unknown authority accepted";
    } catch (const ews::internal::curl_error& error) {
        EXPECT_EQ(error.error_code(), CURLE_PEER_FAILED_VERIFICATION);
    }
}

TEST_F(EwsStandInTest, CredentialsNeverGoOverHttp)
{
    // Refused before a byte is sent.
    VelmoorTest::LoopbackHttpServer plain;
    for (const LoginCase& login : kLogins) {
        try {
            ews::basic_service service(plain.Url("/EWS/Exchange.asmx"), *login.make(true));
            Root(service);
            ADD_FAILURE() << login.name;
        } catch (const ews::internal::curl_error& error) {
            EXPECT_EQ(error.error_code(), CURLE_UNSUPPORTED_PROTOCOL) << login.name;
        }
    }
    EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(EwsStandInTest, RedirectsAreNotFollowed)
{
    // So the credentials go nowhere else.
    VelmoorTest::LoopbackHttpServer plain;
    try {
        ews::basic_service service(Endpoint("redirect&to=" + plain.Url("/EWS/Exchange.asmx")),
                                   ews::basic_credentials(kUser, kPassword));
        Root(service);
        FAIL() << "redirect followed";
    } catch (const ews::http_error& error) {
        EXPECT_EQ(error.code(), 302);
    }
    EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(EwsStandInTest, StalledAnswerTimesOut)
{
    ews::internal::set_transfer_limits({5, 1, 100000});
    try {
        ews::basic_service service(Endpoint("stall"), ews::basic_credentials(kUser, kPassword));
        Root(service);
        FAIL() << "stalled answer accepted";
    } catch (const ews::internal::curl_error& error) {
        EXPECT_EQ(error.error_code(), CURLE_OPERATION_TIMEDOUT);
    }
}

TEST_F(EwsStandInTest, VerboseLogShowsTheEnvelopeButNoSecret)
{
    const std::string basic64 = "YWxpY2U6czNjcmV0OnBhNTU=";  // alice:s3cret:pa55
    for (const LoginCase& login : kLogins) {
        if (std::string(login.name) == "ntlm without domain")
            continue;
        VelmoorTest::LogCapture log(200);
        ews::basic_service service(Endpoint(), *login.make(true));
        Root(service);
        const std::string text = log.Text();
        SCOPED_TRACE(login.name);
        EXPECT_NE(text.find("<m:GetFolder><m:FolderShape><t:BaseShape>AllProperties</t:BaseShape>"), std::string::npos);
        EXPECT_NE(text.find("Response code: 200"), std::string::npos);
        EXPECT_NE(text.find("Authorization: xxxxx"), std::string::npos) << text;
        EXPECT_EQ(text.find(kPassword), std::string::npos);
        EXPECT_EQ(text.find(basic64), std::string::npos);
        EXPECT_EQ(text.find("TlRMTVNTUAAD"), std::string::npos);  // an NTLM Type-3 message
        EXPECT_EQ(text.find(kToken), std::string::npos);
    }
    // Above level 200 nothing of the exchange is written.
    VelmoorTest::LogCapture quiet(500);
    ews::basic_service service(Endpoint(), ews::basic_credentials(kUser, kPassword));
    Root(service);
    EXPECT_EQ(quiet.Text(), "");
}

TEST_F(EwsStandInTest, GetAttachment)
{
    ews::basic_service service(Endpoint(), ews::basic_credentials(kUser, kPassword));
    // A contact photo: the Content exactly as sent.
    const ews::attachment photo = service.get_attachment(ews::attachment_id("AAMkFile", ews::item_id("AAMkContact", "EQAAAB")));
    EXPECT_EQ(photo.get_type(), ews::attachment::type::file);
    EXPECT_EQ(photo.content(), "/9j/4AAQSkZJRgABAQ==");
    EXPECT_EQ(photo.content_type(), "image/jpeg");
    EXPECT_EQ(photo.name(), "ContactPicture.jpg");
    EXPECT_EQ(photo.id().root_item_id().id(), "AAMkContact");

    const ews::attachment item = service.get_attachment(ews::attachment_id("AAMkItem"));
    EXPECT_EQ(item.get_type(), ews::attachment::type::item);
    EXPECT_EQ(item.name(), "Forwarded note");
    EXPECT_EQ(item.content(), "");  // the nested one is not a direct child

    // Two in one answer: the first.
    EXPECT_EQ(service.get_attachment(ews::attachment_id("AAMkTwo")).name(), "ContactPicture.jpg");

    const struct {
        const char* id;
        const char* text;
    } failures[] = {
        {"AAMkEmpty", "Expected at least one attachment to be returned"},
        {"AAMkForeign", "Expected <FileAttachment> or <ItemAttachment>"},
        {"AAMkNoList", "Expected <Attachments> element"},
    };
    for (const auto& failure : failures) {
        try {
            service.get_attachment(ews::attachment_id(failure.id));
            ADD_FAILURE() << failure.id;
        } catch (const ews::assertion_error& error) {
            EXPECT_STREQ(error.what(), failure.text) << failure.id;
        }
    }
    try {
        service.get_attachment(ews::attachment_id("AAMkUnknown"));
        ADD_FAILURE();
    } catch (const ews::exchange_error& error) {
        EXPECT_EQ(error.code(), ews::response_code::ErrorInvalidIdMalformed);
    }
    // The stand-in checks the request's shape: the empty typed children are refused.
    try {
        service.request("<m:GetAttachment><m:AttachmentShape><m:IncludeMimeContent/><m:BodyType/><m:FilterHtmlContent/>"
                        "<m:AdditionalProperties/></m:AttachmentShape><m:AttachmentIds><t:AttachmentId Id=\"AAMkFile\"/>"
                        "</m:AttachmentIds></m:GetAttachment>");
        ADD_FAILURE() << "the stand-in took an invalid shape";
    } catch (const ews::schema_validation_error& error) {
        EXPECT_NE(error.violation().find("AttachmentShape"), std::string::npos) << error.violation();
    }
}
