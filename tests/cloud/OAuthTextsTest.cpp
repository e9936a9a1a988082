// The texts of a sign-in that need no network: the guarded JSON reader, the PKCE challenge, the
// redirect's parameters and the ID-token claims.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <string>

#include "cloud/CloudJSON.h"
#include "cloud/MicrosoftAzureOAuthHandler.h"
#include "cloud/OAuthRedirectQuery.h"
#include "cloud/OAuthSecrets.h"

namespace {

using namespace DraveneMIMEEngineCommon;

TEST(CloudJSON, RefusesDeepNestingAndOversizedTextAsNotJSON)
{
    boost::property_tree::ptree tree;
    // A stranger's 200,000 nested arrays never reach the recursive reader.
    EXPECT_FALSE(TryParseCloudJSON(std::string(200000, '['), tree));
    EXPECT_THROW(ParseCloudJSON("{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}"),
                 boost::property_tree::json_parser_error);
    // Brackets inside strings do not count; 64 levels are fine.
    std::string deepButAllowed = std::string(63, '[') + "\"[[[[{{{{\"" + std::string(63, ']');
    EXPECT_NO_THROW(ParseCloudJSON("{\"a\":" + deepButAllowed + "}"));
    const std::string big(kCloudJSONMaxBytes + 1, ' ');
    EXPECT_FALSE(TryParseCloudJSON(big, tree));
    EXPECT_FALSE(TryParseCloudJSON("<html>", tree));
    EXPECT_FALSE(TryParseCloudJSON("", tree));
    ASSERT_TRUE(TryParseCloudJSON(R"({"user":{"emailAddress":"a@b"},"n":"x\"]"})", tree));
    EXPECT_EQ(tree.get<std::string>("user.emailAddress"), "a@b");
}

TEST(OAuthSecrets, S256ChallengeOfTheRFC7636Example)
{
    EXPECT_EQ(PKCEChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const std::string state = RandomURLSafeText(16);
    EXPECT_EQ(state.size(), 22u);
    EXPECT_EQ(state.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_NE(state, RandomURLSafeText(16));
    EXPECT_EQ(RandomURLSafeText(32).size(), 43u);
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
    EXPECT_EQ(Base64URLDecode("-_8"), std::string("\xFB\xFF", 2));
}

TEST(RedirectQuery, SplitsDecodesAndStopsAtTheFragment)
{
    const std::string uri = "http://localhost:50169/r";
    struct Case {
        const char* url;
        bool matched;
        RedirectParameters parameters;
    } cases[] = {
        {"http://localhost:50169/r", false, {}},
        {"http://localhost:50169/x?code=a", false, {}},
        {"http://localhost:50169/r?state=x&code=abc", true, {{"state", "x"}, {"code", "abc"}}},
        {"http://localhost:50169/r?code&co%64e=4%2Fabc", true, {{"code", "4/abc"}}},
        {"http://localhost:50169/r?a=1&&b=&c=x=y#code=z", true, {{"a", "1"}, {"b", ""}, {"c", "x=y"}}},
        // Only the exact path is the redirect: a longer path that begins with it is another target.
        {"http://localhost:50169/rcode=1+2", false, {}},
        {"http://localhost:50169/r-other&code=a&state=s", false, {}},
        {"http://localhost:50169/r/?code=a", false, {}},
        {"http://localhost:50169/r#code=a", false, {}},
        {"http://localhost:50169/r?", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        RedirectParameters parameters;
        EXPECT_EQ(SplitRedirectParameters(c.url, uri, parameters), c.matched);
        EXPECT_EQ(parameters, c.parameters);
    }
}

TEST(RedirectQuery, TargetIsTheExactPathAloneOrWithAQuery)
{
    const std::string uri = "http://localhost:50169/com.orvane.velmoor.oauth2redirect";
    const struct {
        std::string url;
        bool target;
    } cases[] = {
        {uri, true},
        {uri + "?code=a&state=s", true},
        {uri + "-other&code=a&state=s", false},
        {uri + "-other?code=a&state=s", false},
        {uri + "/?code=a", false},
        {uri + "#code=a", false},
        {"http://localhost:50169/com.orvane.velmoor.oauth2", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsRedirectTarget(c.url, uri), c.target);
    }
}

std::string Token(const std::string& payloadJSON)
{
    return "eyJhbGciOiJub25lIn0." + Base64URLEncode(payloadJSON.data(), payloadJSON.size()) + ".sig";
}

TEST(IdTokenClaims, TakesTheUserNeverTheTenant)
{
    struct Case {
        const char* name;
        std::string token;
        bool ok;
        std::string account;
        std::string error;
    } cases[] = {
        {"preferred_username first", Token(R"({"preferred_username":"ann@contoso.example","email":"a@b","tid":"t"})"),
         true, "ann@contoso.example", ""},
        {"email when no preferred_username", Token(R"({"email":"bob@contoso.example","tid":"t"})"), true,
         "bob@contoso.example", ""},
        {"tenant id alone is refused", Token(R"({"tid":"9188040d-6c67-4c5b-b112-36a304b66dad"})"), false, "", ""},
        {"no second piece", "onlyone", false, "", ""},
        {"empty payload", "a..c", false, "", ""},
        {"payload not JSON", "a." + Base64URLEncode("not json", 8) + ".c", false, "",
         "Token parse error : Unable to get email from the token response"},
        {"no signature piece", "a." + Base64URLEncode("{\"email\":\"x@y\"}", 15), true, "x@y", ""},
        // '-' and '_' in the payload's text decode completely: "??>" and "??~" give them.
        {"url-safe digits", Token(R"({"email":"u@e","n":"??>??~"})"), true, "u@e", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string account;
        std::string error;
        EXPECT_EQ(ReadIdTokenAccount(c.token, account, error), c.ok);
        EXPECT_EQ(account, c.account);
        EXPECT_EQ(error, c.error);
    }
    const std::string safe = Token(R"({"email":"u@e","n":"??>??~"})");
    EXPECT_NE(safe.find_first_of("-_"), std::string::npos);
}

}  // namespace
