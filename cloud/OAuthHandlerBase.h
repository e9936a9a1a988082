// The authorisation-code sign-in with a loopback redirect, common to every provider.
//
// Each sign-in carries a random `state` and, where the provider takes it, a PKCE verifier: a
// redirect is only exchanged when it brings back this sign-in's state, so no other page or local
// process can bind the account of its choosing. A successful sign-in consumes the state.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "cloud/IOAuthHandler.h"
#include "cloud/IOAuthResponseFeedbackHandler.h"
#include "cloud/OAuthRedirectQuery.h"

namespace DraveneMIMEEngineCommon {

class OAuthHTTPListener;

class OAuthHandlerBase : public IOAuthHandler {
public:
    ~OAuthHandlerBase() override;

    // The authorisation URL, "&client_id=", "&redirect_uri=" (both encoded), "&state=" and, with
    // PKCE, "&code_challenge=" and "&code_challenge_method=S256".
    std::string GetAuthorizationURL() override;
    std::string GetRedirectURI() override;
    bool IsRedirectURI(const std::string& url) override;
    bool RequestToken(const std::string& url) override;

    // The form body of the code exchange; the code is percent-encoded. With PKCE the verifier
    // follows as "&code_verifier=".
    virtual std::string GetTokenRequestBody(const std::string& code);
    // The account of a token response; false with an error text (possibly empty) when there is
    // none.
    virtual bool GetAccountInfo(const boost::property_tree::ptree& response, std::string& account,
                                std::string& error) = 0;

    // Whether a loopback address was bound.
    bool IsListening();

    // The access token as the signed-in account keeps it; the provider's own by default.
    virtual std::string KeptAccessToken(const std::string& accessToken) { return accessToken; }

    // The lock and lifetime flags that the listener's callback shares with the handler, so that
    // a callback never reaches a handler that is gone.
    struct Gate {
        std::recursive_mutex lock;
        std::atomic<bool> closing {false};
        OAuthHandlerBase* owner = nullptr;
    };

protected:
    enum class Proof { State, StateAndPKCE };

    OAuthHandlerBase(std::shared_ptr<IOAuthResponseFeedbackHandler> feedback, std::string clientId,
                     std::string clientSecret, std::string authorizationURL, std::string redirectURI,
                     std::string tokenURL, Proof proof);

    // Concrete handlers call StartListening at the end of their constructors and StopListening
    // first in their destructors: a redirect never meets a handler that is half made or half
    // destroyed. StopListening may run on the listener thread (a handler released from inside
    // a report) and in the middle of an exchange, which it ends.
    void StartListening();
    void StopListening();

    // Splits a redirect of this handler's URI whose `state` is this sign-in's (compared in
    // constant time) while the sign-in has not completed; false for any other.
    bool AcceptRedirect(const std::string& url, RedirectParameters& parameters);
    // A reload of the redirect that completed the sign-in.
    bool IsCompletedRedirect(const std::string& url) const;
    // One code exchange, reported either way. After it returns false the caller checks
    // `gate->owner` before touching the handler again: a report may have released it.
    bool ExchangeCode(const std::string& code, const std::string& url, const std::shared_ptr<Gate>& gate);
    // Set while the handler is being destroyed; ends running transfers.
    const std::atomic<bool>* AbortFlag() const { return &gate_->closing; }
    std::shared_ptr<Gate> GetGate() const { return gate_; }
    std::shared_ptr<IOAuthResponseFeedbackHandler> GetFeedback() const { return feedback_; }

    std::string clientId_;
    std::string clientSecret_;
    std::string authorizationURL_;
    std::string redirectURI_;
    // A subclass may point the exchange elsewhere (pCloud's locations).
    std::string tokenURL_;

    // Runs the "code" and "error" parameters in order, after the state was checked.
    bool HandleParameters(const RedirectParameters& parameters, const std::string& url,
                          const std::shared_ptr<Gate>& gate);

private:

    const bool pkce_;
    const std::string state_;
    const std::string codeVerifier_;
    std::shared_ptr<Gate> gate_;
    std::shared_ptr<IOAuthResponseFeedbackHandler> feedback_;
    std::shared_ptr<OAuthHTTPListener> listener_;
    bool completed_ = false;
    std::string completedURL_;
};

}  // namespace DraveneMIMEEngineCommon
