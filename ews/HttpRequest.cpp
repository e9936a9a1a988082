#include "ews/HttpRequest.h"

#include <cctype>
#include <mutex>
#include <new>

#include "streams/transfer/TransferSettings.h"

namespace ews::internal {

namespace {

std::mutex& LimitsLock()
{
    static std::mutex lock;
    return lock;
}

transfer_limits& CurrentLimits()
{
    static transfer_limits limits;
    return limits;
}

size_t AppendResponseBytes(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::vector<char>*>(user);
    const size_t n = size * count;
    try {
        if (body->capacity() < body->size() + n + 1)
            body->reserve(std::max(body->size() + n + 1, body->capacity() * 2));
        body->insert(body->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

bool IsAuthorizationHeader(const std::string& name)
{
    static const std::string kName = "authorization";
    if (name.size() != kName.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != kName[i])
            return false;
    }
    return true;
}

int DispatchTransferProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                             curl_off_t uploaded)
{
    const auto* callback = static_cast<const http_request::progress_callback*>(user);
    return (*callback)(downloadTotal, downloaded, uploadTotal, uploaded);
}

}  // namespace

void http_request::set_progress_callback(progress_callback callback)
{
    progress_ = std::move(callback);
    if (progress_) {
        set_option(CURLOPT_XFERINFODATA, static_cast<void*>(&progress_));
        set_option(CURLOPT_XFERINFOFUNCTION, &DispatchTransferProgress);
        set_option(CURLOPT_NOPROGRESS, 0L);
    } else {
        set_option(CURLOPT_NOPROGRESS, 1L);
    }
}

void set_transfer_limits(const transfer_limits& limits)
{
    std::lock_guard<std::mutex> hold(LimitsLock());
    CurrentLimits() = limits;
}

transfer_limits get_transfer_limits()
{
    std::lock_guard<std::mutex> hold(LimitsLock());
    return CurrentLimits();
}

http_request::http_request(const std::string& url)
{
    handle_ = curl_easy_init();
    if (handle_ == nullptr)
        throw curl_error("Could not start libcurl session", CURLE_FAILED_INIT);
    try {
        set_option(CURLOPT_URL, url.c_str());
    } catch (...) {
        curl_easy_cleanup(handle_);
        throw;
    }
}

http_request::~http_request()
{
    curl_slist_free_all(headers_);
    curl_easy_cleanup(handle_);
}

void http_request::set_header(const std::string& name, const std::string& value)
{
    const std::string line = name + ": " + value;
    curl_slist* extended = curl_slist_append(headers_, line.c_str());
    if (extended == nullptr)
        throw std::bad_alloc();
    headers_ = extended;
    if (IsAuthorizationHeader(name))
        carries_credentials_ = true;
}

http_response http_request::send(const std::string& request)
{
    set_option(CURLOPT_NOSIGNAL, 1L);
    // libcurl's own trace would print the Authorization lines in clear.
    DVTransfer::InstallMaskingDebugLog(handle_, &debug_state_);
    set_option(CURLOPT_POSTFIELDS, request.c_str());
    set_option(CURLOPT_POSTFIELDSIZE, static_cast<long>(request.size()));
    set_option(CURLOPT_HTTPHEADER, headers_);
    std::vector<char> body;
    set_option(CURLOPT_WRITEFUNCTION, &AppendResponseBytes);
    set_option(CURLOPT_WRITEDATA, static_cast<void*>(&body));
    set_option(CURLOPT_TCP_KEEPALIVE, 1L);
    set_option(CURLOPT_TCP_KEEPIDLE, 30L);
    set_option(CURLOPT_TCP_KEEPINTVL, 10L);
    // Credentials never travel in clear and never follow a redirect to another host.
    set_option(CURLOPT_PROTOCOLS_STR, carries_credentials_ ? "https" : "http,https");
    set_option(CURLOPT_FOLLOWLOCATION, 0L);
    const transfer_limits limits = get_transfer_limits();
    set_option(CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
    set_option(CURLOPT_LOW_SPEED_TIME, limits.low_speed_time_seconds);
    set_option(CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_limit_bytes);
    DVTransfer::ApplyPeerVerification(handle_);

    const CURLcode result = curl_easy_perform(handle_);
    if (result != CURLE_OK)
        throw curl_error(static_cast<int32_t>(result));
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    body.push_back('\0');
    return http_response(std::move(body), static_cast<int32_t>(status));
}

}  // namespace ews::internal
