// What a server store is handed to renew the access token of an account that signs in with OAuth.
// The refreshers of the Google and Microsoft applications come with the cloud and OAuth clients.
#pragma once

namespace DraveneMIMEEngineCommon {

class IOAuthTokenRefresher {
public:
    virtual ~IOAuthTokenRefresher() = default;
};

}  // namespace DraveneMIMEEngineCommon
