// Where a sign-in reports its outcome; implemented by the sign-in presenters. Calls arrive on
// the listener's thread: a receiver hands them to its own thread.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

class IOAuthResponseFeedbackHandler {
public:
    virtual ~IOAuthResponseFeedbackHandler() = default;
    // Account, access token and refresh token, UTF-8.
    virtual void OnTokenReceived(const std::string& account, const std::string& accessToken,
                                 const std::string& refreshToken) = 0;
    // The user refused consent at the provider.
    virtual void OnAccessDenied() = 0;
    virtual void OnAuthError(const std::u16string& message) = 0;
    // Called by the presenters themselves, never by a handler.
    virtual void OnCancelled() = 0;
};

}  // namespace DraveneMIMEEngineCommon
