// Whole sign-ins against the provider stand-in: the test plays the browser, reads the
// authorisation URL, follows the stand-in's 302 by hand to the loopback listener and compares
// the page, the report and the form the token endpoint received.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "assets/factories/CloudDriveFactory.h"
#include "cloud/DropboxOAuthHandler.h"
#include "cloud/GMailOAuthHandler.h"
#include "cloud/GoogleDriveOAuthHandler.h"
#include "cloud/MicrosoftAzureOAuthHandler.h"
#include "cloud/OAuthConstants.h"
#include "cloud/OAuthSecrets.h"
#include "cloud/PCloudOAuthHandler.h"
#include "cloud/YahooOAuthHandler.h"
#include "tests/cloud/OAuthTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::LoopbackGet;
using VelmoorTest::PageOf;
using VelmoorTest::QueryOf;
using VelmoorTest::RecordingFeedback;

const std::string kEncodedRedirect = "http%3A%2F%2Flocalhost%3A50169%2Fcom.orvane.velmoor.oauth2redirect";

using HandlerFactory = std::function<std::shared_ptr<OAuthHandlerBase>(std::shared_ptr<RecordingFeedback>)>;

struct Provider {
    const char* name;
    HandlerFactory make;
    const char* authorizePath;
    const char* tokenPath;
    bool sendsSecret;
    bool pkce;
    std::string account;
};

class SignInFlow : public VelmoorTest::OAuthStandInTest {
protected:
    static std::vector<Provider> Providers()
    {
        return {
            {"Google Drive",
             [](auto feedback) {
                 return std::make_shared<GoogleDriveOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
             },
             "/o/oauth2/auth", "/oauth2/v4/token", true, true, "drive.user@example.org"},
            {"Gmail",
             [](auto feedback) {
                 return std::make_shared<GMailOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
             },
             "/o/oauth2/v2/auth", "/oauth2/v4/token", true, true, "gmail.user@example.org"},
            {"Dropbox",
             [](auto feedback) {
                 return std::make_shared<DropboxOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
             },
             "/oauth2/authorize", "/oauth2/token", true, true, "dbid:AAAA-account"},
            {"OneDrive",
             [](auto feedback) {
                 return std::make_shared<OneDriveOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
             },
             "/common/oauth2/v2.0/authorize", "/common/oauth2/v2.0/token", false, true, "b!drive-id"},
            {"Office 365",
             [](auto feedback) {
                 return std::make_shared<Office365OAuthHandler>(feedback, kClientId, kClientSecret,
                                                                kOAuthRedirectAddress, Office365Scope(false));
             },
             "/common/oauth2/v2.0/authorize", "/common/oauth2/v2.0/token", false, true, "user@example.org"},
            {"pCloud",
             [](auto feedback) {
                 return std::make_shared<PCloudOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
             },
             "/oauth2/authorize", "/oauth2_token", true, false, "pcloud.user@example.org"},
        };
    }

    // Browser to the stand-in and back to the listener; the page.
    static std::string SignIn(OAuthHandlerBase& handler, std::string* target = nullptr)
    {
        const std::string location = Authorize(handler.GetAuthorizationURL());
        EXPECT_EQ(location.rfind(std::string(kOAuthRedirectAddress) + "?", 0), 0u) << location;
        const std::string path = TargetOf(location);
        if (target != nullptr)
            *target = path;
        return PageOf(LoopbackGet(path));
    }

    static size_t TokenRequests(const char* path) { return Requests(path).size(); }
};

TEST_F(SignInFlow, EveryProviderSignsInWithStateAndItsOwnForm)
{
    for (const Provider& provider : Providers()) {
        SCOPED_TRACE(provider.name);
        ASSERT_EQ(Control("/_reset", "{}"), 200);
        auto feedback = std::make_shared<RecordingFeedback>();
        auto handler = provider.make(feedback);
        ASSERT_TRUE(handler->IsListening());

        const std::string url = handler->GetAuthorizationURL();
        auto query = QueryOf(url);
        EXPECT_EQ(url.rfind(standIn_->Url(provider.authorizePath) + "?", 0), 0u) << url;
        EXPECT_EQ(query["client_id"], kClientId);
        EXPECT_EQ(query["redirect_uri"], kEncodedRedirect);
        EXPECT_EQ(query["response_type"], "code");
        EXPECT_EQ(query["state"].size(), 22u);
        EXPECT_EQ(query.count("code_challenge"), provider.pkce ? 1u : 0u);
        if (provider.pkce)
            EXPECT_EQ(query["code_challenge_method"], "S256");
        // A new handler is a new sign-in with a new state.
        EXPECT_NE(query["state"], QueryOf(provider.make(nullptr)->GetAuthorizationURL())["state"]);

        EXPECT_EQ(SignIn(*handler), kOAuthSuccessPage);
        const auto events = feedback->Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, "token");
        EXPECT_EQ(events[0].account, provider.account);
        // pCloud's token carries the region of the account.
        EXPECT_EQ(events[0].accessToken, std::string(provider.name) == "pCloud" ? "us.access-1" : "access-1");
        EXPECT_EQ(events[0].refreshToken, std::string(provider.name) == "pCloud" ? "" : "refresh-1");

        const auto exchanges = Requests(provider.tokenPath);
        ASSERT_EQ(exchanges.size(), 1u);
        auto form = exchanges[0].form;
        EXPECT_EQ(form["grant_type"], "authorization_code");
        EXPECT_EQ(form["redirect_uri"], kOAuthRedirectAddress);
        EXPECT_EQ(form["code"].rfind("4/", 0), 0u) << "the code is sent as issued";
        EXPECT_EQ(form.count("client_secret"), provider.sendsSecret ? 1u : 0u);
        if (provider.pkce)
            EXPECT_EQ(PKCEChallengeS256(form["code_verifier"]), query["code_challenge"]);
        else
            EXPECT_EQ(form.count("code_verifier"), 0u);
        if (std::string(provider.name) == "Office 365")
            EXPECT_EQ(form["scope"], "https://outlook.office365.com/EWS.AccessAsUser.All openid email offline_access");
        if (std::string(provider.name) == "OneDrive")
            EXPECT_EQ(form.count("scope"), 0u);
    }
}

TEST_F(SignInFlow, PCloudExchangesAtTheLocationOfTheRedirect)
{
    auto feedback = std::make_shared<RecordingFeedback>();
    auto handler = std::make_shared<PCloudOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
    const std::string location = Authorize(handler->GetAuthorizationURL());
    EXPECT_EQ(PageOf(LoopbackGet(TargetOf(location) + "&locationid=2")), kOAuthSuccessPage);
    EXPECT_EQ(handler->GetLocationId(), 2);
    EXPECT_EQ(Requests("/eapi/oauth2_token").size(), 1u);
    EXPECT_EQ(Requests("/eapi/userinfo").size(), 1u);
    ASSERT_EQ(feedback->Events().size(), 1u);
    EXPECT_EQ(feedback->Events()[0].account, "pcloud.user@example.org");
}

// The redirect's location decides the host of the exchange and the region that the token keeps;
// a location without a host fails as unreachable, one that is no number reports a parse error,
// and a redirect without this sign-in's state exchanges nothing.
TEST_F(SignInFlow, PCloudLocationsTable)
{
    struct {
        const char* location;  // nullptr: no parameter
        bool wrongState;
        const char* page;
        const char* token;     // nullptr: no token, an error
        const char16_t* error;
        const char* exchangePath;
    } const cases[] = {
        {nullptr, false, kOAuthSuccessPage, "us.access-1", nullptr, "/oauth2_token"},
        {"1", false, kOAuthSuccessPage, "us.access-1", nullptr, "/oauth2_token"},
        {"2", false, kOAuthSuccessPage, "eu.access-1", nullptr, "/eapi/oauth2_token"},
        {"7", false, kOAuthErrorPage, nullptr, u"Auth error : Could not communicate with the end point.", nullptr},
        {"abc", false, kOAuthErrorPage, nullptr, u"Token parse error : Location id not understood.", nullptr},
        {"", false, kOAuthErrorPage, nullptr, u"Token parse error : Location id not understood.", nullptr},
        {"99999999999", false, kOAuthErrorPage, nullptr, u"Token parse error : Location id not understood.", nullptr},
        {"2", true, kOAuthErrorPage, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.location ? c.location : "none") + (c.wrongState ? " wrong state" : ""));
        ASSERT_EQ(Control("/_reset", "{}"), 200);
        auto feedback = std::make_shared<RecordingFeedback>();
        auto handler = std::make_shared<PCloudOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
        ASSERT_TRUE(handler->IsListening());
        std::string target = TargetOf(Authorize(handler->GetAuthorizationURL()));
        ASSERT_FALSE(target.empty());
        if (c.wrongState) {
            const size_t at = target.find("state=");
            ASSERT_NE(at, std::string::npos);
            target.insert(at + 6, "x");
        }
        if (c.location)
            target += std::string("&locationid=") + c.location;
        EXPECT_EQ(PageOf(LoopbackGet(target)), c.page);
        const auto events = feedback->Events();
        const size_t exchanges = Requests("/oauth2_token").size() + Requests("/eapi/oauth2_token").size();
        if (c.token) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].accessToken, c.token);
            EXPECT_EQ(Requests(c.exchangePath).size(), 1u);
        } else if (c.error) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].message, c.error);
            EXPECT_EQ(exchanges, 0u);
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(exchanges, 0u);
        }
    }
}

class RedirectTable : public SignInFlow {
protected:
    void SetUp() override
    {
        SignInFlow::SetUp();
        feedback_ = std::make_shared<RecordingFeedback>();
        handler_ = std::make_shared<GoogleDriveOAuthHandler>(feedback_, kClientId, kClientSecret, kOAuthRedirectAddress);
        ASSERT_TRUE(handler_->IsListening());
        state_ = QueryOf(handler_->GetAuthorizationURL())["state"];
    }
    void TearDown() override
    {
        handler_.reset();
        SignInFlow::TearDown();
    }
    std::string Redirect(const std::string& query)
    {
        return PageOf(LoopbackGet("/com.orvane.velmoor.oauth2redirect?" + query));
    }

    std::shared_ptr<RecordingFeedback> feedback_;
    std::shared_ptr<GoogleDriveOAuthHandler> handler_;
    std::string state_;
};

TEST_F(RedirectTable, ErrorsFromTheProvider)
{
    Configure(R"({"authorize_error":"access_denied"})");
    EXPECT_EQ(SignIn(*handler_), kOAuthErrorPage);
    EXPECT_EQ(Redirect("state=" + state_ + "&error=access_denied_not"), kOAuthErrorPage);
    EXPECT_EQ(Redirect("error=invalid_scope&state=" + state_), kOAuthErrorPage);
    const auto events = feedback_->Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, "denied");
    EXPECT_EQ(events[1].message, u"access_denied_not");
    EXPECT_EQ(events[2].message, u"invalid_scope");
    EXPECT_TRUE(Requests("/oauth2/v4/token").empty());
}

TEST_F(RedirectTable, RedirectsWithoutThisSignInsStateReachNobody)
{
    const std::string location = Authorize(handler_->GetAuthorizationURL());
    const std::string code = QueryOf(location)["code"];
    // An attacker's code, with no state, a wrong one, one that differs in the last character
    // only, or an empty one; errors without the state are not believed either.
    std::string nearlyState = state_;
    nearlyState.back() = nearlyState.back() == 'A' ? 'B' : 'A';
    for (const std::string& query : {"code=" + code, "code=" + code + "&state=wrong", "state=&code=" + code,
                                     "state=" + nearlyState + "&code=" + code, std::string("error=access_denied")}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(Redirect(query), kOAuthErrorPage);
    }
    // The site icon and other paths get the error page too.
    EXPECT_EQ(PageOf(LoopbackGet("/favicon.ico")), kOAuthErrorPage);
    EXPECT_EQ(PageOf(LoopbackGet("/com.orvane.velmoor.oauth2redirect")), kOAuthErrorPage);
    EXPECT_TRUE(feedback_->Events().empty());
    EXPECT_TRUE(Requests("/oauth2/v4/token").empty()) << "no token request reached the endpoint";
    // The sign-in is still waiting, and completes with its own redirect.
    EXPECT_EQ(PageOf(LoopbackGet(TargetOf(location))), kOAuthSuccessPage);
    EXPECT_EQ(feedback_->Events().size(), 1u);
}

TEST_F(RedirectTable, AReloadGetsThePageWithoutASecondExchange)
{
    std::string target;
    EXPECT_EQ(SignIn(*handler_, &target), kOAuthSuccessPage);
    EXPECT_EQ(PageOf(LoopbackGet(target)), kOAuthSuccessPage);
    // The state is spent: another code with it is not exchanged.
    EXPECT_EQ(Redirect("state=" + state_ + "&code=other"), kOAuthErrorPage);
    EXPECT_EQ(Requests("/oauth2/v4/token").size(), 1u);
    EXPECT_EQ(feedback_->Events().size(), 1u);
}

TEST_F(RedirectTable, TwoCodesWhereTheFirstFails)
{
    // As the provider sent it: percent-encoded ("4%2F..."); it reaches the form decoded and
    // encoded again, so the endpoint reads the code it issued.
    const std::string encoded = QueryOf(Authorize(handler_->GetAuthorizationURL()))["code"];
    const std::string good = DraveneStringUtilities::UrlDecode(encoded);
    ASSERT_NE(encoded, good);
    EXPECT_EQ(Redirect("state=" + state_ + "&code=bogus&code=" + encoded), kOAuthSuccessPage);
    const auto events = feedback_->Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "error");
    EXPECT_EQ(events[0].message, u"{\"error\": \"invalid_grant\"}");
    EXPECT_EQ(events[1].kind, "token");
    const auto exchanges = Requests("/oauth2/v4/token");
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(exchanges[1].form.at("code"), good);
}

TEST_F(RedirectTable, TokenEndpointFailures)
{
    struct Case {
        const char* config;
        std::u16string message;
    } cases[] = {
        {R"({"token_mode":"nonjson"})", u"Token parse error : Response not understood. Response Code [502]"},
        {R"({"token_mode":"error"})", u"{\"error\": \"invalid_grant\", \"error_description\": \"Bad Request\"}"},
        {R"({"token_mode":"ok","drive_email":""})", u"Token parse error : Response not understood. Response Code [200]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        auto feedback = std::make_shared<RecordingFeedback>();
        handler_.reset();
        handler_ = std::make_shared<GoogleDriveOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
        Configure(c.config);
        EXPECT_EQ(SignIn(*handler_), kOAuthErrorPage);
        const auto events = feedback->Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, "error");
        EXPECT_EQ(events[0].message, c.message);
    }
}

TEST_F(SignInFlow, GmailTokenInfoAnswers)
{
    struct Case {
        const char* claims;
        std::u16string message;
    } cases[] = {
        {R"({"tokeninfo":"error"})", u"invalid_token - Invalid Value"},
        {R"({"tokeninfo":"erroronly"})", u"invalid_token - "},
        {R"({"tokeninfo":"nonjson"})", u"TokenInfo response not understood. Response Code [500]"},
        {R"({"tokeninfo":"noemail"})", u"Missing email in tokeninfo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claims);
        Configure(std::string(R"({"id_token_claims":)") + c.claims + "}");
        auto feedback = std::make_shared<RecordingFeedback>();
        auto handler = std::make_shared<GMailOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
        EXPECT_EQ(SignIn(*handler), kOAuthErrorPage);
        const auto events = feedback->Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].message, c.message);
    }
    // The ID token reaches the token-information endpoint whole.
    const auto checks = Requests("/oauth2/v1/tokeninfo");
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(std::count(checks.back().form.at("id_token").begin(), checks.back().form.at("id_token").end(), '.'), 2);
}

TEST_F(SignInFlow, Office365WithoutIdTokenAndWithTenantOnly)
{
    for (const char* claims : {R"({"tid":"tenant-1"})", R"({})"}) {
        SCOPED_TRACE(claims);
        Configure(std::string(R"({"id_token_claims":)") + claims + "}");
        auto feedback = std::make_shared<RecordingFeedback>();
        auto handler = std::make_shared<Office365OAuthHandler>(feedback, kClientId, kClientSecret,
                                                               kOAuthRedirectAddress, Office365Scope(true));
        EXPECT_EQ(SignIn(*handler), kOAuthErrorPage);
        const auto events = feedback->Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, "error");
        EXPECT_EQ(events[0].message, u"");
    }
}

TEST_F(SignInFlow, AllThreeAddressesTakenGivesThreeLinesAndOneError)
{
    VelmoorTest::PortBlocker v4("127.0.0.1", 50169);
    VelmoorTest::PortBlocker v6("::1", 50169);
    ASSERT_TRUE(v4.Bound());
    auto feedback = std::make_shared<RecordingFeedback>();
    VelmoorTest::StderrCapture capture;
    auto handler = std::make_shared<DropboxOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
    const std::string text = capture.Text();
    EXPECT_FALSE(handler->IsListening());
    EXPECT_EQ(text,
              "ERROR : OAuthHandlerBase - Unable to bind listener at localhost : 50169\n"
              "ERROR : OAuthHandlerBase - Unable to bind listener at ::1 : 50169\n"
              "ERROR : OAuthHandlerBase - Unable to bind listener at 127.0.0.1 : 50169\n");
    const auto events = feedback->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, u"Unable to bind listener at localhost:50169");
}

TEST_F(SignInFlow, FallsBackToIPv6WhenLocalhostIsTaken)
{
    VelmoorTest::PortBlocker v4("127.0.0.1", 50169);
    ASSERT_TRUE(v4.Bound());
    {
        VelmoorTest::PortBlocker probe("::1", 0);
        if (!probe.Bound())
            GTEST_SKIP() << "this host has no IPv6 loopback";
    }
    auto feedback = std::make_shared<RecordingFeedback>();
    VelmoorTest::StderrCapture capture;
    auto handler = std::make_shared<GoogleDriveOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
    EXPECT_EQ(capture.Text(), "ERROR : OAuthHandlerBase - Unable to bind listener at localhost : 50169\n");
    ASSERT_TRUE(handler->IsListening());
    const std::string location = Authorize(handler->GetAuthorizationURL());
    EXPECT_EQ(PageOf(LoopbackGet(TargetOf(location), "::1")), kOAuthSuccessPage);
    EXPECT_EQ(feedback->Events().size(), 1u);
}

TEST_F(SignInFlow, DestroyingAHandlerMidExchangeEndsTheExchange)
{
    Configure(R"({"token_mode":"slow","slow_seconds":30})");
    auto feedback = std::make_shared<RecordingFeedback>();
    auto handler = std::make_shared<GoogleDriveOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
    const std::string target = TargetOf(Authorize(handler->GetAuthorizationURL()));
    std::string reply;
    std::thread browser([&] { reply = LoopbackGet(target); });
    // Wait, bounded, until the exchange has reached the endpoint.
    for (int i = 0; i < 1000 && Requests("/oauth2/v4/token").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Requests("/oauth2/v4/token").size(), 1u);
    const auto started = std::chrono::steady_clock::now();
    handler.reset();
    browser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "the exchange was not ended";
    EXPECT_TRUE(feedback->Events().empty());
    EXPECT_TRUE(reply.empty() || PageOf(reply) == kOAuthErrorPage) << reply;
}

TEST_F(SignInFlow, AHandlerReleasedFromItsOwnReportDoesNotHang)
{
    auto feedback = std::make_shared<RecordingFeedback>();
    auto handler = std::make_shared<DropboxOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
    std::weak_ptr<DropboxOAuthHandler> watch = handler;
    std::shared_ptr<DropboxOAuthHandler> holder = handler;
    handler.reset();
    feedback->onToken = [&holder] { holder.reset(); };
    const std::string target = TargetOf(Authorize(holder->GetAuthorizationURL()));
    EXPECT_EQ(PageOf(LoopbackGet(target)), kOAuthSuccessPage);
    EXPECT_TRUE(watch.expired());
    // The port is free again for the next sign-in.
    auto next = std::make_shared<DropboxOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
    EXPECT_TRUE(next->IsListening());
}

TEST_F(SignInFlow, NoSecretReachesTheLogOrStandardErrorAtLevel200)
{
    Configure(R"({"access_token":"acc3ss-T0KEN-value","refresh_token":"r3fresh-T0KEN-value"})");
    auto feedback = std::make_shared<RecordingFeedback>();
    std::string code;
    std::string verifier;
    std::string text;
    {
        VelmoorTest::LogCapture log(DraveneCommon::LogVerbose);
        VelmoorTest::StderrCapture capture;
        auto handler = std::make_shared<GMailOAuthHandler>(feedback, kClientId, kClientSecret, kOAuthRedirectAddress);
        const std::string location = Authorize(handler->GetAuthorizationURL());
        code = QueryOf(location)["code"];
        EXPECT_EQ(PageOf(LoopbackGet(TargetOf(location))), kOAuthSuccessPage);
        handler.reset();
        text = log.Text() + capture.Text();
    }
    verifier = Requests("/oauth2/v4/token").at(0).form.at("code_verifier");
    ASSERT_EQ(feedback->Events().size(), 1u);
    EXPECT_FALSE(text.empty()) << "the verbose trace was written";
    const std::string idToken = Requests("/oauth2/v1/tokeninfo").at(0).form.at("id_token");
    for (const std::string& secret : {std::string("acc3ss-T0KEN-value"), std::string("r3fresh-T0KEN-value"), code,
                                      DraveneStringUtilities::UrlEncode(code), verifier,
                                      std::string(kClientSecret), idToken}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST(YahooSignIn, TakesTheTokenOfTheFinalURLAsWritten)
{
    auto feedback = std::make_shared<RecordingFeedback>();
    YahooOAuthHandler handler(feedback, "yahoo id", "secret", "oob");
    EXPECT_EQ(handler.GetAuthorizationURL(),
              "https://api.login.yahoo.com/oauth2/request_auth?response_type=code&client_id=yahoo%20id&redirect_uri=oob");
    EXPECT_TRUE(handler.RequestToken("oob?x=1&access_token=a%2Bb"));
    EXPECT_TRUE(handler.RequestToken("oob?access_token=c"));
    // Only the redirect itself, followed by its query: "oobx" is another target.
    for (const char* url : {"oob", "oob?x=1#access_token=d", "https://elsewhere/oob?access_token=e",
                            "oobx=1&access_token=f", "oob-other?access_token=g"})
        EXPECT_FALSE(handler.RequestToken(url)) << url;
    EXPECT_TRUE(handler.IsRedirectURI("oob?access_token=h"));
    EXPECT_FALSE(handler.IsRedirectURI("oob-other?access_token=h"));
    const auto events = feedback->Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].accessToken, "a+b");
    EXPECT_EQ(events[0].account, "");
    EXPECT_EQ(events[1].accessToken, "c");
    std::string access = "x";
    EXPECT_EQ(handler.Refresh("r", access, nullptr), 2);
}

}  // namespace
