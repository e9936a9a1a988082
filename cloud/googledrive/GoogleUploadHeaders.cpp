#include "cloud/googledrive/GoogleUploadHeaders.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace GoogleUploadHeaders {

namespace {

constexpr char kUploadSpaces[] = " \t\r\n\v\f";

std::string UploadLocationLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Scheme and authority of an absolute URL, lower case, with the default https port dropped.
// Empty when the URL has no "scheme://" or its authority holds user information.
bool UploadLocationOrigin(const std::string& url, std::string& scheme, std::string& authority)
{
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0)
        return false;
    scheme = UploadLocationLower(url.substr(0, colon));
    const size_t begin = colon + 3;
    const size_t end = url.find_first_of("/?#", begin);
    authority = UploadLocationLower(url.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (authority.empty() || authority.find_first_of("@\\") != std::string::npos)
        return false;
    if (authority.size() > 4 && authority.compare(authority.size() - 4, 4, ":443") == 0)
        authority.resize(authority.size() - 4);
    return !authority.empty() && authority.back() != ':';
}

}  // namespace

std::string FindSessionURL(const std::string& headers, bool* valueless)
{
    std::string url;
    if (valueless)
        *valueless = false;
    size_t begin = 0;
    while (begin <= headers.size()) {
        size_t end = headers.find('\n', begin);
        if (end == std::string::npos)
            end = headers.size();
        const std::string line = headers.substr(begin, end - begin);
        begin = end + 1;
        if (line.size() < 8 || UploadLocationLower(line.substr(0, 8)) != "location")
            continue;
        // Only the Location header itself: "Location-Foo" or "Locations" is another header.
        const size_t colon = line.find_first_not_of(" \t", 8);
        if (colon != std::string::npos && line[colon] != ':')
            continue;
        std::string value;
        if (colon != std::string::npos && colon + 1 < line.size()) {
            const size_t first = line.find_first_not_of(kUploadSpaces, colon + 1);
            if (first != std::string::npos)
                value = line.substr(first, line.find_last_not_of(kUploadSpaces) + 1 - first);
        }
        // A line break inside the value (a bare CR: the lines are cut at LF) would end the header
        // wherever the address is used again: such a value is no address, and the line counts as
        // one without a value.
        if (value.empty() || value.find_first_of("\r\n") != std::string::npos) {
            if (valueless)
                *valueless = true;
            continue;
        }
        url = std::move(value);
    }
    return url;
}

bool IsTrustedSessionURL(const std::string& url, const std::string& apiBase)
{
    // An "@" has no place in an upload session address; anywhere in it, it could pass for user
    // information to some reader of the address, so none is trusted.
    if (url.empty() ||
        std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '@'; }))
        return false;
    std::string scheme, authority, baseScheme, baseAuthority;
    if (!UploadLocationOrigin(url, scheme, authority) || !UploadLocationOrigin(apiBase, baseScheme, baseAuthority))
        return false;
    return scheme == "https" && baseScheme == "https" && authority == baseAuthority;
}

bool ConfirmedRangeEnd(const std::string& headers, uint64_t& last)
{
    bool found = false;
    size_t begin = 0;
    while (begin < headers.size()) {
        size_t end = headers.find('\n', begin);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(begin, end - begin);
        begin = end + 1;
        // A later answer (after a 100 Continue) starts again.
        if (line.rfind("HTTP/", 0) == 0) {
            found = false;
            continue;
        }
        if (line.size() < 6 || UploadLocationLower(line.substr(0, 6)) != "range:")
            continue;
        const size_t first = line.find_first_not_of(kUploadSpaces, 6);
        const size_t stop = line.find_last_not_of(kUploadSpaces);
        found = false;
        if (first == std::string::npos || stop < first)
            continue;
        const std::string value = UploadLocationLower(line.substr(first, stop + 1 - first));
        if (value.rfind("bytes=0-", 0) != 0 || value.size() == 8)
            continue;
        uint64_t parsed = 0;
        auto [at, error] = std::from_chars(value.data() + 8, value.data() + value.size(), parsed);
        if (error != std::errc() || at != value.data() + value.size())
            continue;
        last = parsed;
        found = true;
    }
    return found;
}

}  // namespace GoogleUploadHeaders
