// The HTTP exchanges of the OAuth handlers and refreshers, through the program's transfer thread.
#pragma once

#include <atomic>
#include <string>

#include <curl/curl.h>

#include "streams/transfer/CurlTypes.h"

namespace DraveneMIMEEngineCommon {

struct OAuthHttpResult {
    CURLcode result = CURLE_OK;
    // 200 when libcurl has none.
    long status = 200;
    std::string body;
};

// A POST of an "application/x-www-form-urlencoded" body. `abort`, when given and set, ends a
// running transfer (result 42). Answers larger than the JSON reader takes are cut off the same
// way, so a hostile endpoint cannot fill memory.
OAuthHttpResult PostOAuthForm(const std::string& url, const std::string& formBody,
                              const std::atomic<bool>* abort = nullptr);

// A GET with "Authorization" "Bearer <token>", "Accept" and "Content-Type" "application/json".
OAuthHttpResult GetWithBearer(const std::string& url, const std::string& accessToken,
                              const std::atomic<bool>* abort = nullptr);

}  // namespace DraveneMIMEEngineCommon
