#include "core/text/HexAndUrl.h"

#include <climits>

#include <curl/curl.h>

namespace DraveneStringUtilities {

namespace {

uint8_t DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

// libcurl ignores the handle of its escape functions since 7.82; older versions used it for
// character-set conversion on a few platforms, so there one is made per call.
struct EasyHandle {
#if LIBCURL_VERSION_NUM >= 0x075200
    CURL* handle = nullptr;
    bool Ready() const { return true; }
#else
    CURL* handle = curl_easy_init();
    bool Ready() const { return handle != nullptr; }
    ~EasyHandle()
    {
        if (handle != nullptr)
            curl_easy_cleanup(handle);
    }
#endif
};

}  // namespace

void BytesToHex(const std::vector<uint8_t>& bytes, std::string& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    out.clear();
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
}

void HexToBytes(const std::string& hex, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>((DigitValue(hex[i]) << 4) | DigitValue(hex[i + 1])));
}

std::string UrlEncode(const std::string& text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    EasyHandle easy;
    if (!easy.Ready())
        return {};
    char* escaped = curl_easy_escape(easy.handle, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr)
        return {};
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

std::string UrlDecode(const std::string& text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    EasyHandle easy;
    if (!easy.Ready())
        return {};
    int length = 0;
    char* plain = curl_easy_unescape(easy.handle, text.data(), static_cast<int>(text.size()), &length);
    if (plain == nullptr)
        return {};
    std::string result(plain, static_cast<size_t>(length));
    curl_free(plain);
    return result;
}

}  // namespace DraveneStringUtilities
