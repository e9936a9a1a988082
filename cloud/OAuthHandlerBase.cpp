#include "cloud/OAuthHandlerBase.h"

#include <cstdio>

#include <boost/property_tree/json_parser.hpp>

#include "cloud/CloudJSON.h"
#include "cloud/OAuthConstants.h"
#include "cloud/OAuthHTTPListener.h"
#include "cloud/OAuthHttp.h"
#include "cloud/OAuthSecrets.h"
#include "core/log/GlobalLog.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UrlEncode;
using DraveneStringUtilities::UTF8ToWide;

namespace {

// 128 bits of state; a 256-bit verifier gives the 43 characters RFC 7636 asks for at least.
constexpr size_t kStateBytes = 16;
constexpr size_t kVerifierBytes = 32;

constexpr const char* kListenerAddresses[] = {"localhost", "::1", "127.0.0.1"};

std::string ReadTopLevelText(const boost::property_tree::ptree& tree, const char* name)
{
    const auto found = tree.find(name);
    return found == tree.not_found() ? std::string() : found->second.data();
}

}  // namespace

OAuthHandlerBase::OAuthHandlerBase(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                                   std::string clientSecret, std::string authorizationURL, std::string redirectURI,
                                   std::string tokenURL, Proof proof)
    : clientId_(std::move(clientId)), clientSecret_(std::move(clientSecret)),
      authorizationURL_(std::move(authorizationURL)), redirectURI_(std::move(redirectURI)),
      tokenURL_(std::move(tokenURL)), pkce_(proof == Proof::StateAndPKCE), state_(RandomURLSafeText(kStateBytes)),
      codeVerifier_(pkce_ ? RandomURLSafeText(kVerifierBytes) : std::string()), gate_(std::make_shared<Gate>()),
      feedback_(std::move(feedback))
{
}

OAuthHandlerBase::~OAuthHandlerBase()
{
    StopListening();
}

void OAuthHandlerBase::StartListening()
{
    gate_->owner = this;
    std::shared_ptr<Gate> gate = gate_;
    auto onRequest = [gate](const std::string& target) -> std::string {
        std::lock_guard<std::recursive_mutex> hold(gate->lock);
        OAuthHandlerBase* owner = gate->owner;
        if (owner == nullptr || gate->closing)
            return kOAuthErrorPage;
        const std::string url = kOAuthLoopbackBase + target;
        if (owner->IsCompletedRedirect(url))
            return kOAuthSuccessPage;
        // Nothing of the handler is touched after this call: a report inside it may release it.
        return owner->RequestToken(url) ? kOAuthSuccessPage : kOAuthErrorPage;
    };
    for (const char* address : kListenerAddresses) {
        try {
            auto listener = std::make_shared<OAuthHTTPListener>(address, kOAuthListenerPort);
            listener->Start(onRequest);
            std::lock_guard<std::recursive_mutex> hold(gate_->lock);
            listener_ = std::move(listener);
            return;
        } catch (...) {
            std::fprintf(stderr, "ERROR : OAuthHandlerBase - Unable to bind listener at %s : 50169\n", address);
            std::fflush(stderr);
        }
    }
    if (feedback_)
        feedback_->OnAuthError(u"Unable to bind listener at localhost:50169");
}

void OAuthHandlerBase::StopListening()
{
    std::shared_ptr<Gate> gate = gate_;
    gate->closing = true;
    std::shared_ptr<OAuthHTTPListener> listener;
    {
        std::lock_guard<std::recursive_mutex> hold(gate->lock);
        gate->owner = nullptr;
        listener = std::move(listener_);
    }
    // Released without the lock: the listener's callback takes it.
    listener.reset();
}

bool OAuthHandlerBase::IsListening()
{
    std::lock_guard<std::recursive_mutex> hold(gate_->lock);
    return listener_ != nullptr;
}

std::string OAuthHandlerBase::GetAuthorizationURL()
{
    std::string url = authorizationURL_ + "&client_id=" + UrlEncode(clientId_) + "&redirect_uri=" +
                      UrlEncode(redirectURI_) + "&state=" + state_;
    if (pkce_)
        url += "&code_challenge=" + PKCEChallengeS256(codeVerifier_) + "&code_challenge_method=S256";
    return url;
}

std::string OAuthHandlerBase::GetRedirectURI()
{
    return redirectURI_;
}

bool OAuthHandlerBase::IsRedirectURI(const std::string& url)
{
    return IsRedirectTarget(url, redirectURI_);
}

std::string OAuthHandlerBase::GetTokenRequestBody(const std::string& code)
{
    std::string body = "code=" + UrlEncode(code) + "&client_id=" + UrlEncode(clientId_) + "&client_secret=" +
                       UrlEncode(clientSecret_) + "&redirect_uri=" + UrlEncode(redirectURI_) +
                       "&grant_type=authorization_code";
    if (pkce_)
        body += "&code_verifier=" + codeVerifier_;
    return body;
}

bool OAuthHandlerBase::AcceptRedirect(const std::string& url, RedirectParameters& parameters)
{
    if (!SplitRedirectParameters(url, redirectURI_, parameters))
        return false;
    // The state is spent once a sign-in completed; a redirect without this sign-in's state was
    // not started here. Neither reaches the token endpoint nor the feedback handler.
    const std::string* state = FindRedirectParameter(parameters, "state");
    if (completed_ || state == nullptr || !ConstantTimeEquals(*state, state_)) {
        DV_LOG(DraveneCommon::LogDiagnostic,
               "%s ERROR: OAuthHandlerBase::RequestToken : a redirect without this sign-in's state was ignored\n");
        return false;
    }
    return true;
}

bool OAuthHandlerBase::IsCompletedRedirect(const std::string& url) const
{
    return completed_ && ConstantTimeEquals(url, completedURL_);
}

bool OAuthHandlerBase::RequestToken(const std::string& url)
{
    std::shared_ptr<Gate> gate = gate_;
    std::lock_guard<std::recursive_mutex> hold(gate->lock);
    if (gate->closing)
        return false;
    RedirectParameters parameters;
    if (!AcceptRedirect(url, parameters))
        return false;
    return HandleParameters(parameters, url, gate);
}

bool OAuthHandlerBase::HandleParameters(const RedirectParameters& parameters, const std::string& url,
                                        const std::shared_ptr<Gate>& gate)
{
    for (const auto& [name, value] : parameters) {
        if (name == "code") {
            if (ExchangeCode(value, url, gate))
                return true;
        } else if (name == "error") {
            auto feedback = feedback_;
            if (feedback) {
                if (value == "access_denied")
                    feedback->OnAccessDenied();
                else
                    feedback->OnAuthError(UTF8ToWide(value));
            }
        } else {
            continue;
        }
        if (gate->owner == nullptr)
            return false;
    }
    return false;
}

bool OAuthHandlerBase::ExchangeCode(const std::string& code, const std::string& url, const std::shared_ptr<Gate>& gate)
{
    auto feedback = feedback_;
    const OAuthHttpResult answer = PostOAuthForm(tokenURL_, GetTokenRequestBody(code), AbortFlag());
    if (gate->closing)
        return false;
    std::u16string message;
    if (answer.result != CURLE_OK) {
        message = u"Auth error : Could not communicate with the end point.";
    } else {
        try {
            const boost::property_tree::ptree response = ParseCloudJSON(answer.body);
            if (response.find("error") != response.not_found()) {
                message = UTF8ToWide(answer.body);
            } else {
                const std::string accessToken = ReadTopLevelText(response, "access_token");
                const std::string refreshToken = ReadTopLevelText(response, "refresh_token");
                std::string account;
                std::string error;
                if (GetAccountInfo(response, account, error)) {
                    completed_ = true;
                    completedURL_ = url;
                    if (feedback)
                        feedback->OnTokenReceived(account, KeptAccessToken(accessToken), refreshToken);
                    return true;
                }
                if (gate->closing)
                    return false;
                message = UTF8ToWide(error);
            }
        } catch (const boost::property_tree::ptree_error&) {
            message = u"Token parse error : Response not understood. Response Code [" +
                      UTF8ToWide(std::to_string(answer.status)) + u"]";
        }
    }
    if (feedback)
        feedback->OnAuthError(message);
    return false;
}

}  // namespace DraveneMIMEEngineCommon
