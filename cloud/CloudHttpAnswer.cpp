#include "cloud/CloudHttpAnswer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "assets/OAuthTokenRefresher.h"
#include "cloud/CredentialsRefresh.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "streams/transfer/CurlW.h"

namespace DraveneMIMEEngineCommon {

CloudHttpAnswer SendCloudRequest(CurlW& request, const CurlHeaderPairs& headers, std::shared_ptr<DVDataReadable> body)
{
    auto bodyText = std::make_shared<std::string>();
    auto headerText = std::make_shared<std::string>();
    CloudHttpAnswer answer;
    answer.curl = request.Perform(std::make_shared<DVStringData>(bodyText), std::move(body), headers,
                                  std::make_shared<DVStringData>(headerText));
    answer.http = CloudHttpStatus(request);
    answer.body = std::move(*bodyText);
    answer.headers = std::move(*headerText);
    return answer;
}

long CloudHttpStatus(const CurlW& request)
{
    long status = 0;
    if (request.Handle() && curl_easy_getinfo(request.Handle().get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        status = 0;
    return status;
}

bool IsCloudBusyStatus(long http)
{
    return http == 429 || http == 503;
}

std::string CloudRetryAfter(const std::string& headers)
{
    std::string lower = "\n" + headers;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t at = lower.rfind("\nretry-after:");
    if (at == std::string::npos)
        return "";
    // `lower` has one character more in front than `headers`.
    const size_t begin = headers.find_first_not_of(" \t", at + 12);
    if (begin == std::string::npos)
        return "";
    const size_t end = headers.find_first_of("\r\n", begin);
    return headers.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

void LogCloudBusy(const char* operation, long http, const std::string& headers)
{
    DV_LOG(DraveneCommon::LogError, "%s ERROR: %s : Service busy [HTTP %ld, Retry-After %s]\n", operation, http,
           CloudRetryAfter(headers).c_str());
}

int RenewCloudAccessToken(const std::shared_ptr<CloudDriveCredentials>& credentials, IOAuthTokenRefresher& refresher,
                          const std::string& rejectedToken,
                          const std::function<void(DVNetwork::OperationStatus)>& report)
{
    const int refreshed = RefreshCredentials(
        *credentials, refresher, rejectedToken, nullptr,
        [credentials](const std::string& refreshToken, const std::string& accessToken) {
            credentials->SaveUserTokenCredentials(accessToken, refreshToken);
        });
    if (refreshed != 0 && report)
        report(refreshed == 4 ? DVNetwork::Unreachable : DVNetwork::AuthorizationFailed);
    return refreshed;
}

namespace {

void AppendJSONEscape(std::string& out, uint32_t unit)
{
    char escaped[8];
    std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(unit));
    out += escaped;
}

// The code point at `at` (moved past it), or U+FFFD for a byte that does not start valid UTF-8.
uint32_t NextCodePoint(const std::string& text, size_t& at)
{
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t value = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    }
    if (length == 0 || at + length > text.size()) {
        ++at;
        return 0xFFFD;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return 0xFFFD;
    }
    at += length;
    return value;
}

}  // namespace

void AppendCloudJSONString(std::string& out, const std::string& utf8)
{
    out += '"';
    for (size_t at = 0; at < utf8.size();) {
        const uint32_t c = NextCodePoint(utf8, at);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else if (c < 0x10000) {
                AppendJSONEscape(out, c);
            } else {
                const uint32_t v = c - 0x10000;
                AppendJSONEscape(out, 0xD800 + (v >> 10));
                AppendJSONEscape(out, 0xDC00 + (v & 0x3FF));
            }
        }
    }
    out += '"';
}

uint64_t CloudSizeMember(const boost::property_tree::ptree& tree, const char* name)
{
    const auto found = tree.find(name);
    if (found == tree.not_found())
        return 0;
    const std::string& text = found->second.data();
    uint64_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc() && end == text.data() + text.size() ? size : 0;
}

std::u16string JoinCloudPath(const std::u16string& folder, const std::string& name)
{
    std::u16string path = folder;
    if (path.empty() || path.back() != u'/')
        path += u'/';
    return path + DraveneStringUtilities::UTF8ToWide(name);
}

uint64_t CloudBodyPosition(const std::shared_ptr<DVDataReadable>& body)
{
    if (!body)
        return 0;
    DVDataLock<DVDataReadable> hold(body);
    return body->Seek_UnLocked(0, DVSeekCurrent);
}

void RewindCloudBody(const std::shared_ptr<DVDataReadable>& body, uint64_t position)
{
    if (!body)
        return;
    DVDataLock<DVDataReadable> hold(body);
    body->Seek_UnLocked(static_cast<int64_t>(position), DVSeekBegin);
}

}  // namespace DraveneMIMEEngineCommon
