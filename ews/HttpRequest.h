// The EWS client's HTTP transport: one libcurl easy handle that posts SOAP envelopes.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ews/Exceptions.h"
#include "streams/transfer/CurlDebugLog.h"

namespace ews::internal {

class http_response {
public:
    http_response(std::vector<char> body, int32_t code) : body_(std::move(body)), code_(code) {}
    int32_t code() const noexcept { return code_; }
    // The bytes received and one added NUL.
    std::vector<char>& content() noexcept { return body_; }
    const std::vector<char>& content() const noexcept { return body_; }

private:
    std::vector<char> body_;
    int32_t code_;
};

// Limits of every EWS transfer: a stalled server ends the request with curl_error 28.
struct transfer_limits {
    long connect_timeout_seconds = 30;
    long low_speed_time_seconds = 30;
    long low_speed_limit_bytes = 10;
};
void set_transfer_limits(const transfer_limits& limits);
transfer_limits get_transfer_limits();

class http_request {
public:
    // Throws curl_error "Could not start libcurl session" (2) when no handle can be made.
    explicit http_request(const std::string& url);
    ~http_request();
    http_request(const http_request&) = delete;
    http_request& operator=(const http_request&) = delete;

    // Throws curl_error with libcurl's text when the option is refused.
    template <typename T>
    void set_option(CURLoption option, T value)
    {
        const CURLcode result = curl_easy_setopt(handle_, option, value);
        if (result != CURLE_OK)
            throw curl_error(static_cast<int32_t>(result));
        if (option == CURLOPT_USERNAME || option == CURLOPT_PASSWORD || option == CURLOPT_USERPWD ||
            option == CURLOPT_XOAUTH2_BEARER)
            carries_credentials_ = true;
    }

    // Adds the line "name: value"; lines are only ever added.
    void set_header(const std::string& name, const std::string& value);

    // Posts `request` (not copied: it must stay unchanged until send returns).
    http_response send(const std::string& request);

    CURL* handle() const noexcept { return handle_; }

    // Called with libcurl's transfer counters (to download, downloaded, to upload, uploaded);
    // a non-zero answer aborts the transfer (curl_error 42). An empty callback switches it off.
    using progress_callback = std::function<int(int64_t, int64_t, int64_t, int64_t)>;
    void set_progress_callback(progress_callback callback);

private:
    CURL* handle_ = nullptr;
    curl_slist* headers_ = nullptr;
    // Credentials go over https only; a bare request may use http.
    bool carries_credentials_ = false;
    DVTransfer::CurlDebugState debug_state_;
    progress_callback progress_;
};

}  // namespace ews::internal
