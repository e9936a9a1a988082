// The HTTP request reader of the loopback listener: one state per byte, so a request may arrive
// in any number of pieces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

struct OAuthHTTPHeader {
    std::string name;
    std::string value;
};

struct OAuthHTTPRequest {
    std::string method;
    // The request-URI exactly as received, undecoded.
    std::string target;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    std::vector<OAuthHTTPHeader> headers;
};

class OAuthRequestParser {
public:
    enum Result { Good, Bad, Indeterminate };

    // Consumes one byte into `request`.
    Result Consume(OAuthHTTPRequest& request, unsigned char byte);

    // Feeds bytes until the request is complete or malformed; `used` receives how many were
    // consumed.
    Result Feed(OAuthHTTPRequest& request, const char* bytes, size_t count, size_t& used);

private:
    enum State {
        MethodStart = 1,
        Method,
        Target,
        VersionH,
        VersionT1,
        VersionT2,
        VersionP,
        VersionSlash,
        MajorStart,
        Major,
        MinorStart,
        Minor,
        RequestLineLF,
        HeaderLineStart,
        HeaderContinuation,
        HeaderName,
        SpaceBeforeValue,
        HeaderValue,
        HeaderLineLF,
        FinalLF,
    };
    State state_ = MethodStart;
};

}  // namespace DraveneMIMEEngineCommon
