#include "ui/framework/UpdateCheck.h"

#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "core/sqlite/AppPreferences.h"
#include "streams/transfer/CurlW.h"
#include "ui/framework/BoundedTransferTargets.h"

#include <atomic>
#include <limits>
#include <mutex>

#ifndef VELMOOR_UPDATE_CHECK_URL
#define VELMOOR_UPDATE_CHECK_URL ""
#endif
#ifndef VELMOOR_UPDATE_PUBLIC_KEY
#define VELMOOR_UPDATE_PUBLIC_KEY ""
#endif

namespace VMRAppCommon {

namespace {

std::atomic<int32_t> gVersionUpdateSlot {0};
[[maybe_unused]] const int32_t kVersionUpdateAtStart = VersionUpdateNotification::TypeId();

std::mutex gSettingsLock;
std::string gCheckAddress = VELMOOR_UPDATE_CHECK_URL;
std::string gPublicKey = VELMOOR_UPDATE_PUBLIC_KEY;

bool IsHttpsAddress(const std::string& address)
{
    return address.rfind("https://", 0) == 0;
}

}  // namespace

int32_t VersionUpdateNotification::TypeId()
{
    return DraveneMIMEEngineCommon::AllocateNotificationTypeId(gVersionUpdateSlot);
}

bool ParseBuildNumber(const std::string& text, int64_t& value)
{
    if (text.empty() || text.size() > kBuildNumberMaxBytes)
        return false;
    std::string digits = text;
    if (digits.back() == '\n') {
        digits.pop_back();
        if (!digits.empty() && digits.back() == '\r')
            digits.pop_back();
    }
    if (digits.empty())
        return false;
    int64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        if (number > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    value = number;
    return true;
}

std::string GetUpdateCheckAddress()
{
    std::lock_guard<std::mutex> hold(gSettingsLock);
    return gCheckAddress;
}

void SetUpdateCheckAddress(std::string address)
{
    std::lock_guard<std::mutex> hold(gSettingsLock);
    gCheckAddress = std::move(address);
}

std::string GetUpdatePublicKey()
{
    std::lock_guard<std::mutex> hold(gSettingsLock);
    return gPublicKey;
}

void SetUpdatePublicKey(std::string pem)
{
    std::lock_guard<std::mutex> hold(gSettingsLock);
    gPublicKey = std::move(pem);
}

int CheckForUpdate()
{
    const std::string address = GetUpdateCheckAddress();
    if (address.empty())
        return 2;
    if (!IsHttpsAddress(address)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CheckForUpdate - The update address is not an HTTPS address\n");
        return 2;
    }
    CurlW curl;
    curl.Prepare(address, "GET");
    CURL* handle = curl.Handle().get();
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 120L);
    auto body = std::make_shared<CappedMemoryOut>(kBuildNumberMaxBytes);
    const CURLcode code = curl.Perform(body);
    if (code != CURLE_OK) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s CheckForUpdate - The update check failed with %d\n",
               static_cast<int>(code));
        return 2;
    }
    int64_t build = 0;
    if (!ParseBuildNumber(body->Text(), build)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CheckForUpdate - The update check's answer is no build number\n");
        return 2;
    }
    if (DraveneCommon::GetAppPreferences()->SetString(kLatestBuildPreference, std::to_string(build)) != 0)
        return 2;
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<VersionUpdateNotification>(nullptr));
    return 0;
}

bool ReadLatestBuild(int64_t& build)
{
    std::string text;
    try {
        if (DraveneCommon::GetAppPreferences()->GetString(kLatestBuildPreference, text) != 0)
            return false;
    } catch (...) {
        return false;
    }
    return ParseBuildNumber(text, build);
}

}  // namespace VMRAppCommon
