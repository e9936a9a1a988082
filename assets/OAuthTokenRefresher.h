// What a server store is handed to renew the access token of an account that signs in with OAuth.
// The refreshers of the Google and Microsoft applications come with the cloud and OAuth clients.
#pragma once

#include <memory>
#include <string>

namespace DraveneCommon {
class ILogger;
}

namespace DraveneMIMEEngineCommon {

class IOAuthTokenRefresher {
public:
    virtual ~IOAuthTokenRefresher() = default;
    // Makes sure a valid access token is in `accessToken`, renewing it with the refresh token when
    // needed; a provider that rotates refresh tokens leaves the new one in `refreshToken`. 0 when
    // a valid token is in `accessToken`; any other value is a failure the caller passes on.
    virtual int RefreshToken(std::string& refreshToken, std::string& accessToken,
                             const std::shared_ptr<DraveneCommon::ILogger>& logger) = 0;
};

}  // namespace DraveneMIMEEngineCommon
