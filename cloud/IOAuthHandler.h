// One OAuth sign-in: the URL the browser opens, and the handling of the redirect that ends it.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

class IOAuthHandler {
public:
    virtual ~IOAuthHandler() = default;
    virtual std::string GetAuthorizationURL() = 0;
    virtual std::string GetRedirectURI() = 0;
    // Byte-wise prefix test.
    virtual bool IsRedirectURI(const std::string& url) = 0;
    // True only when tokens were obtained, the account was found and the feedback handler heard
    // of it.
    virtual bool RequestToken(const std::string& url) = 0;
};

}  // namespace DraveneMIMEEngineCommon
