// What a server store or a cloud drive is handed to renew the access token of an account that
// signs in with OAuth. The refreshers of the providers come with the cloud and OAuth clients.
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

    // `refreshToken` is the stored one; a provider that rotates it hands the new one back here,
    // and the caller then stores both tokens together. `accessToken` is the current one on entry
    // and receives the new one. The logger may be empty. 0 the access token is usable, 2 failed,
    // 4 the token endpoint was unreachable.
    virtual int RefreshToken(std::string& refreshToken, std::string& accessToken,
                             std::shared_ptr<DraveneCommon::ILogger> logger) = 0;
};

}  // namespace DraveneMIMEEngineCommon
