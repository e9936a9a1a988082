// Exchange autodiscovery against a loopback HTTPS stand-in that records every request: which
// candidates are asked, when credentials go out (only after a challenge, only where allowed), how
// redirects are followed, asked about or stopped; and the reading of answers into a configuration,
// with the ports and hosts a hostile or broken answer can carry.
#include <gtest/gtest.h>

#include <QVariant>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <sstream>

#include "assets/ServerConfiguration.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/HttpsStandIn.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ServerAutodiscovery.h"
#include "ui/workflows/ServerConnectionTest.h"
#include "ui/workflows/ServerSourceSelectionWorkflow.h"

namespace {

using DraveneMIMEEngineCommon::ServerConfiguration;
using VMRAppCommon::ServerAutodiscovery;

const std::string kPath = "/autodiscover/autodiscover.xml";

std::string Answer(const std::string& protocols)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<Autodiscover xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006\">"
           "<Response xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/outlook/responseschema/2006a\">"
           "<Account>" +
           protocols + "</Account></Response></Autodiscover>";
}

const std::string kExch =
    Answer("<Protocol><Type>EXCH</Type><ASUrl>https://mail.example.test/EWS/Exchange.asmx</ASUrl></Protocol>");

// JSON text of one string.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

struct Route {
    std::string key;  // "host" or "host path"
    int status = 200;
    std::string body {};
    std::string location {};
    bool challenge = false;
};

class ServerAutodiscoveryTest : public VelmoorUiTest::UiTest {
protected:
    static void SetUpTestSuite()
    {
        authority_ = new VelmoorTest::TestCertificateAuthority();
        folder_ = new VelmoorTest::TempDir();
        standIn_ = new VelmoorTest::HttpsStandIn(
            *authority_, "autodiscover_standin.py",
            {"--routes", (folder_->Path() / "routes.json").string(), "--record", (folder_->Path() / "record").string()},
            "DNS:example.test,DNS:autodiscover.example.test,DNS:other.test,DNS:outlook.test");
        plainStandIn_ = new VelmoorTest::HttpsStandIn(*authority_, "autodiscover_standin.py",
                                                      {"--routes", (folder_->Path() / "plain-routes.json").string(),
                                                       "--record", (folder_->Path() / "record").string(), "--plain"});
    }
    static void TearDownTestSuite()
    {
        delete plainStandIn_;
        delete standIn_;
        delete folder_;
        delete authority_;
    }
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(standIn_->Started());
        DVTransfer::SetExtraCABundle(authority_->CAFile().string());
        VMRAppCommon::AutodiscoveryEndpoints endpoints;
        endpoints.exchangeOnlineAutodiscover = "https://outlook.test" + kPath;
        const std::string port = std::to_string(standIn_->Port());
        for (const char* host : {"example.test", "autodiscover.example.test", "other.test", "outlook.test"})
            endpoints.connectTo.push_back(std::string(host) + ":443:127.0.0.1:" + port);
        // The plain-http probe finds nobody listening.
        endpoints.connectTo.push_back("autodiscover.example.test:80:127.0.0.1:1");
        VMRAppCommon::SetAutodiscoveryEndpoints(endpoints);
        std::filesystem::remove(folder_->Path() / "record");
    }
    void TearDown() override
    {
        VMRAppCommon::SetAutodiscoveryEndpoints({});
        DVTransfer::SetExtraCABundle("");
        UiTest::TearDown();
    }
    void SetRoutes(const std::vector<Route>& routes, const char* file = "routes.json")
    {
        std::ofstream out(folder_->Path() / file);
        out << "{";
        for (size_t i = 0; i < routes.size(); ++i) {
            const Route& r = routes[i];
            out << (i ? "," : "") << Quoted(r.key) << ":{\"status\":" << r.status << ",\"body\":" << Quoted(r.body)
                << ",\"location\":" << Quoted(r.location) << ",\"challenge\":" << (r.challenge ? "true" : "false")
                << "}";
        }
        out << "}";
    }
    std::vector<std::string> Recorded()
    {
        std::ifstream in(folder_->Path() / "record");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static inline VelmoorTest::TestCertificateAuthority* authority_ = nullptr;
    static inline VelmoorTest::TempDir* folder_ = nullptr;
    static inline VelmoorTest::HttpsStandIn* standIn_ = nullptr;
    // Plain http, for the redirect probe and the hosts a redirect to http would name.
    static inline VelmoorTest::HttpsStandIn* plainStandIn_ = nullptr;
};

// libcurl's any-auth asks once more without credentials to learn the offered methods, so an
// answered challenge shows as two bare requests and one with the chosen scheme.
struct DiscoveryCase {
    const char* name;
    std::vector<Route> routes;
    std::string address;
    std::string password;
    bool allowRedirect;
    // Expected:
    bool found;
    std::vector<std::string> requests;
    std::vector<std::string> questions;
};

TEST_F(ServerAutodiscoveryTest, CandidatesCredentialsAndRedirects)
{
    const std::string first = "POST example.test " + kPath;
    const std::string second = "POST autodiscover.example.test " + kPath;
    const std::string online = "POST outlook.test " + kPath;
    const DiscoveryCase cases[] = {
        {"first candidate answers", {{"example.test", 200, kExch}}, "anna@example.test", "pw", false, true,
         {first + " -"}, {}},
        {"empty body goes on", {{"example.test", 200, ""}, {"autodiscover.example.test", 200, kExch}},
         "anna@example.test", "pw", false, true, {first + " -", second + " -"}, {}},
        {"html page goes on",
         {{"example.test", 200, "<html><body>Welcome</body></html>"}, {"autodiscover.example.test", 200, kExch}},
         "anna@example.test", "pw", false, true, {first + " -", second + " -"}, {}},
        {"server error body goes on",
         {{"example.test", 500, "<Autodiscover/>"}, {"autodiscover.example.test", 200, kExch}},
         "anna@example.test", "pw", false, true, {first + " -", second + " -"}, {}},
        {"challenge answered with any-auth", {{"example.test", 200, kExch, "", true}}, "anna@example.test", "pw",
         false, true, {first + " -", first + " -", first + " Basic"}, {}},
        {"refused password is not offered again",
         {{"example.test", 401, "", "", true}, {"autodiscover.example.test", 200, kExch, "", true}, {"outlook.test", 401}},
         "anna@example.test", "wrong", false, false,
         {first + " -", first + " -", first + " Basic", second + " -", online + " -"}, {}},
        {"redirect on the same host is followed",
         {{"example.test " + kPath, 302, "", "https://example.test/moved.xml"},
          {"example.test /moved.xml", 200, kExch, "", true}},
         "anna@example.test", "pw", false, true,
         {first + " -", "POST example.test /moved.xml -", "POST example.test /moved.xml -",
          "POST example.test /moved.xml Basic"},
         {}},
        {"redirect to another host is asked about and refused",
         {{"example.test", 302, "", "https://other.test" + kPath}, {"other.test", 200, kExch, "", true}},
         "anna@example.test", "pw", false, false, {first + " -", second + " -", online + " -"},
         {"other.test<-example.test"}},
        {"redirect to another host allowed: no credentials before the challenge",
         {{"example.test", 302, "", "https://other.test" + kPath}, {"other.test", 200, kExch, "", true}},
         "anna@example.test", "pw", true, true,
         {first + " -", "POST other.test " + kPath + " -", "POST other.test " + kPath + " -",
          "POST other.test " + kPath + " Basic"},
         {"other.test<-example.test"}},
        {"redirect to plain http is not followed",
         {{"example.test", 302, "", "http://other.test" + kPath}, {"autodiscover.example.test", 200, kExch}},
         "anna@example.test", "pw", true, true, {first + " -", second + " -"}, {}},
        {"redirect loop stops",
         {{"example.test " + kPath, 302, "", "https://example.test/a"},
          {"example.test /a", 302, "", "https://example.test/b"},
          {"example.test /b", 302, "", "https://example.test" + kPath}},
         "anna@example.test", "", false, false,
         {first + " -", "POST example.test /a -", "POST example.test /b -", second + " -"}, {}},
        {"address without @ asks nobody", {{"example.test", 200, kExch}}, "example.test", "pw", true, false, {}, {}},
        {"domain without a dot asks nobody", {{"example.test", 200, kExch}}, "anna@intranet", "pw", true, false, {},
         {}},
        {"no password: no credentials anywhere",
         {{"example.test", 200, kExch, "", true}, {"autodiscover.example.test", 200, kExch, "", true}},
         "anna@example.test", "", true, false, {first + " -", second + " -"}, {}},
    };
    for (const DiscoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetRoutes(c.routes);
        std::filesystem::remove(folder_->Path() / "record");
        std::vector<std::string> questions;
        ServerAutodiscovery discovery([&](const std::string& to, const std::string& from) {
            questions.push_back(to + "<-" + from);
            return c.allowRedirect;
        });
        const std::string answer = discovery.GetAutodiscoveryXML(c.address, c.password);
        EXPECT_EQ(!answer.empty(), c.found);
        if (c.found)
            EXPECT_TRUE(VMRAppCommon::IsAutodiscoverResponse(answer));
        EXPECT_EQ(Recorded(), c.requests);
        EXPECT_EQ(questions, c.questions);
    }
}

struct ProbeCase {
    const char* name;
    std::string location;  // where the plain-http probe redirects to
    bool allowRedirect;
    // Expected:
    bool found;
    std::vector<std::string> requests;
    std::vector<std::string> questions;
};

// The redirect probe answered live over plain http, after both https candidates found nothing: a
// redirect to https on another host is asked about first, one to plain http is never followed
// (whichever host it names, the probe's own included), and no credentials go out either way.
TEST_F(ServerAutodiscoveryTest, RedirectFromThePlainProbe)
{
    ASSERT_TRUE(plainStandIn_->Started());
    VMRAppCommon::AutodiscoveryEndpoints endpoints = VMRAppCommon::GetAutodiscoveryEndpoints();
    const std::string plainPort = std::to_string(plainStandIn_->Port());
    // Ahead of the suite's entries: libcurl takes the first that matches.
    for (const char* host : {"autodiscover.example.test", "other.test", "example.test"})
        endpoints.connectTo.insert(endpoints.connectTo.begin(), std::string(host) + ":80:127.0.0.1:" + plainPort);
    VMRAppCommon::SetAutodiscoveryEndpoints(endpoints);
    SetRoutes({{"other.test", 200, kExch, ""}});
    const std::string probe = "GET autodiscover.example.test " + kPath + " -";
    const std::string candidates[] = {"POST example.test " + kPath + " -", "POST autodiscover.example.test " + kPath + " -"};
    const std::string online = "POST outlook.test " + kPath + " -";
    const ProbeCase cases[] = {
        {"to https on another host, allowed", "https://other.test" + kPath, true, true,
         {candidates[0], candidates[1], probe, "POST other.test " + kPath + " -"},
         {"other.test<-autodiscover.example.test"}},
        {"to https on another host, refused", "https://other.test" + kPath, false, false,
         {candidates[0], candidates[1], probe, online}, {"other.test<-autodiscover.example.test"}},
        {"to plain http on another host", "http://other.test" + kPath, true, false,
         {candidates[0], candidates[1], probe, online}, {}},
        {"to plain http on the probe's host", "http://autodiscover.example.test/moved.xml", true, false,
         {candidates[0], candidates[1], probe, online}, {}},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain side also answers the hosts a followed redirect would reach: following shows.
        SetRoutes({{"autodiscover.example.test " + kPath, 302, "", c.location},
                   {"autodiscover.example.test", 200, kExch, ""},
                   {"other.test", 200, kExch, ""}},
                  "plain-routes.json");
        std::filesystem::remove(folder_->Path() / "record");
        std::vector<std::string> questions;
        ServerAutodiscovery discovery([&](const std::string& to, const std::string& from) {
            questions.push_back(to + "<-" + from);
            return c.allowRedirect;
        });
        const std::string answer = discovery.GetAutodiscoveryXML("anna@example.test", "pw");
        EXPECT_EQ(!answer.empty(), c.found);
        EXPECT_EQ(Recorded(), c.requests);
        EXPECT_EQ(questions, c.questions);
    }
}

// A chain of distinct redirects on one host ends after ten requests.
TEST_F(ServerAutodiscoveryTest, RedirectChainIsBounded)
{
    std::vector<Route> routes;
    routes.push_back({"example.test " + kPath, 302, "", "https://example.test/hop0"});
    for (int i = 0; i < 30; ++i)
        routes.push_back({"example.test /hop" + std::to_string(i), 302, "",
                          "https://example.test/hop" + std::to_string(i + 1)});
    SetRoutes(routes);
    ServerAutodiscovery discovery({});
    EXPECT_TRUE(discovery.GetAutodiscoveryXML("anna@example.test", "").empty());
    size_t onFirstHost = 0;
    for (const std::string& line : Recorded())
        onFirstHost += line.rfind("POST example.test ", 0) == 0;
    EXPECT_EQ(onFirstHost, 10u);
}

// The workflow asks on its own page: the worker waits until the page is answered and gone, and
// nothing goes to the other host before "Allow".
TEST_F(ServerAutodiscoveryTest, RedirectQuestionPageOnTheWorkflow)
{
    SetRoutes({{"example.test", 302, "", "https://other.test" + kPath}, {"other.test", 200, kExch, "", true}});
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "Allow" : "Disallow");
        std::filesystem::remove(folder_->Path() / "record");
        auto workflow = VMRAppCommon::ServerSourceSelectionWorkflow::Create({}, {}, {});
        auto stack = workflow->GetWorkflowViewModel();
        std::atomic<bool> done = false;
        std::string answer;
        std::thread worker([&] {
            answer = workflow->GetAutodiscoveryXML("anna@example.test", "pw");
            done = true;
        });
        // The page is made on the worker: its buttons arrive through the GUI thread's queue.
        ASSERT_TRUE(Until([&] {
            auto* page = qobject_cast<SingleMessageViewModel*>(stack->GetActiveView().get());
            return page && !page->property("auxButtonTitle").toString().isEmpty();
        }));
        auto* question = qobject_cast<SingleMessageViewModel*>(stack->GetActiveView().get());
        EXPECT_EQ(question->property("desc").toString().toStdString(),
                  "Velmoor was redirected to the server <b>other.test</b> from <b>example.test</b> while attempting to "
                  "configure your account. Do you want to continue looking there?");
        EXPECT_EQ(question->property("actionTitle").toString(), "Allow");
        EXPECT_EQ(question->property("auxButtonTitle").toString(), "Disallow");
        for (const std::string& line : Recorded())
            EXPECT_EQ(line.find("other.test"), std::string::npos) << "before the answer: " << line;
        EXPECT_FALSE(done);
        if (allow)
            question->handleActionClicked();
        else
            question->handleAuxClicked();
        ASSERT_TRUE(Until([&] { return done.load(); }));
        worker.join();
        EXPECT_EQ(stack->GetStackSize(), 1u) << "the question page is gone";
        const std::vector<std::string> records = Recorded();
        const bool askedOther = std::any_of(records.begin(), records.end(),
                                            [](const std::string& line) { return line.find("other.test") != std::string::npos; });
        EXPECT_EQ(askedOther, allow);
        EXPECT_EQ(!answer.empty(), allow);
    }
}

struct ReadCase {
    const char* name;
    int serverType;
    std::string protocols;
    bool expressPasses;
    // Expected:
    bool taken;
    std::string host;
    int port;
    int ssl;
    int authentication;
};

TEST(AutodiscoverResponseTest, ProtocolsIntoConfiguration)
{
    const std::string exch = "<Protocol><Type>EXCH</Type><Server>exch.example.test</Server><SSL>On</SSL>"
                             "<SPA>on</SPA></Protocol>";
    const std::string expr = "<Protocol><Type>EXPR</Type><Server>https://public.example.test/EWS/Exchange.asmx"
                             "</Server><SSL>on</SSL><Port>8443</Port></Protocol>";
    const ReadCase cases[] = {
        {"EXCH without port, SSL on", 42, exch, true, true, "exch.example.test", 443, 1, 3},
        {"SSL off gives port 80", 42, "<Protocol><Type>EXCH</Type><Server>h</Server><SSL>off</SSL></Protocol>", true,
         true, "h", 80, 0, 0},
        {"EXPR on another host passing its test", 42, exch + expr, true, true,
         "https://public.example.test/EWS/Exchange.asmx", 8443, 1, 0},
        {"EXPR on another host failing its test", 42, exch + expr, false, true, "exch.example.test", 443, 1, 3},
        {"empty port", 42, "<Protocol><Type>EXCH</Type><Server>h</Server><SSL>on</SSL><Port></Port></Protocol>",
         true, true, "h", 443, 1, 0},
        {"port not a number", 19, "<Protocol><Type>IMAP</Type><Server>imap.h</Server><Port>abc</Port></Protocol>",
         true, true, "imap.h", 993, 1, 0},
        {"port out of range", 19, "<Protocol><Type>imap</Type><Server>imap.h</Server><Port>70000</Port></Protocol>",
         true, true, "imap.h", 993, 1, 0},
        {"negative port", 19, "<Protocol><Type>IMAP</Type><Server>imap.h</Server><Port>-143</Port></Protocol>", true,
         true, "imap.h", 993, 1, 0},
        {"IMAP port taken", 19, "<Protocol><Type>IMAP</Type><Server>imap.h</Server><Port>143</Port></Protocol>", true,
         true, "imap.h", 143, 1, 0},
        {"IMAP ignores EXCH", 19, exch, true, false, "", 0, 1, 0},
        {"protocol without type", 42, "<Protocol><Server>h</Server></Protocol>", true, false, "", 0, 1, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfiguration configuration;
        configuration.ServerType = c.serverType;
        configuration.SSLTSLType = 1;
        int tests = 0;
        const bool taken = VMRAppCommon::ApplyAutodiscoverResponse(
            Answer(c.protocols), configuration, [&](const ServerConfiguration&) {
                ++tests;
                return c.expressPasses;
            });
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(configuration.ServerHostName, c.host);
        EXPECT_EQ(configuration.Port, c.port);
        EXPECT_EQ(configuration.SSLTSLType, c.ssl);
        EXPECT_EQ(configuration.AuthenticationType, c.authentication);
    }
    ServerConfiguration untouched;
    untouched.ServerType = 42;
    for (const char* text : {"", "<html/>", "<Autodiscover><Response", "\x01\x02"})
        EXPECT_FALSE(VMRAppCommon::ApplyAutodiscoverResponse(text, untouched, {}));
}

TEST(EWSEndpointTest, CredentialsOnlyEverGoToHttps)
{
    const std::pair<std::string, std::string> cases[] = {
        {"mail.example.test", "https://mail.example.test/EWS/Exchange.asmx"},
        {"http://mail.example.test/", "https://mail.example.test/EWS/Exchange.asmx"},
        {"HTTP://mail.example.test/ews/exchange.asmx", "https://mail.example.test/ews/exchange.asmx"},
        {"https://mail.example.test/EWS/Exchange.asmx", "https://mail.example.test/EWS/Exchange.asmx"},
        {"HTTPS://mail.example.test", "https://mail.example.test/EWS/Exchange.asmx"},
        {"httpsmail.example.test", "https://httpsmail.example.test/EWS/Exchange.asmx"},
    };
    for (const auto& [host, url] : cases)
        EXPECT_EQ(VMRAppCommon::EWSEndpointURL(host), url) << host;
}

}  // namespace

namespace {

struct ExchangeLoginCase {
    const char* name;
    std::vector<std::string> standIn;  // the stand-in's account
    bool plainHttpHost;                // the configuration names the endpoint with http://
    // Expected:
    int authentication;
    std::string account;
};

// The connection test against the EWS stand-in: NTLM with the address split, NTLM with the whole
// address, then Basic; every attempt over https, also when the configuration says http.
TEST(ExchangeConnectionTest, CredentialKindsOverHttpsOnly)
{
    VelmoorTest::TestCertificateAuthority authority;
    DVTransfer::SetExtraCABundle(authority.CAFile().string());
    const ExchangeLoginCase cases[] = {
        {"Basic accepted", {"--user", "anna@example.test", "--password", "pw", "--domain", "CORP"}, false, 0,
         "anna@example.test"},
        {"NTLM with user and domain", {"--user", "anna", "--password", "pw", "--domain", "example.test"}, false, 3,
         "anna@example.test"},
        {"NTLM with the whole address", {"--user", "anna@example.test", "--password", "pw"}, false, 3,
         "anna@example.test@"},
        {"an http endpoint is asked over https", {"--user", "anna@example.test", "--password", "pw", "--domain", "CORP"},
         true, 0, "anna@example.test"},
    };
    for (const ExchangeLoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoorTest::HttpsStandIn standIn(authority, "ews_standin.py", c.standIn);
        ASSERT_TRUE(standIn.Started());
        auto configuration = std::make_shared<ServerConfiguration>();
        configuration->ServerType = 42;
        configuration->ServerHostName = (c.plainHttpHost ? "http://127.0.0.1:" : "https://127.0.0.1:") +
                                        std::to_string(standIn.Port()) + "/EWS/Exchange.asmx";
        std::string account = "anna@example.test";
        std::string error;
        EXPECT_TRUE(VMRAppCommon::TestServerConfiguration(account, "pw", configuration, &error)) << error;
        EXPECT_EQ(configuration->AuthenticationType, c.authentication);
        EXPECT_EQ(configuration->ServerHostName, standIn.Url("/EWS/Exchange.asmx"));
        EXPECT_EQ(account, c.account);
    }
    // Nobody at the https endpoint: the plain URL is not tried as a fallback, the failure shows.
    auto configuration = std::make_shared<ServerConfiguration>();
    configuration->ServerType = 42;
    configuration->ServerHostName = "http://127.0.0.1:1";
    std::string account = "anna@example.test";
    std::string error;
    EXPECT_FALSE(VMRAppCommon::TestServerConfiguration(account, "pw", configuration, &error));
    EXPECT_EQ(error, "Unable to connect to server. Please check internet connectivity and retry.");
    EXPECT_EQ(configuration->ServerHostName, "http://127.0.0.1:1");
    DVTransfer::SetExtraCABundle("");
}

}  // namespace
