/*
 * Turns a pair of names into one base64 key text and back; the split is at the first bar, so the
 * first part must not hold a "|" itself.
 */
#include "streams/security/SecureStorageKeys.h"

#include <cstdint>
#include <vector>

#include "core/text/Base64.h"

namespace DraveneMIMEEngineCommon {

std::string JoinAndEncodeBase64(const std::string& first, const std::string& second)
{
    const std::string joined = first + "|" + second;
    return DraveneStringUtilities::Base64Encode(joined.data(), joined.size());
}

void DecodeBase64AndSplit(const std::string& text, std::string& first, std::string& second)
{
    std::vector<uint8_t> bytes;
    DraveneStringUtilities::Base64Decode(std::vector<char>(text.begin(), text.end()), bytes);
    const std::string decoded(bytes.begin(), bytes.end());
    const size_t bar = decoded.find('|');
    // "svc|a|b" gives "svc" and "a|b"; without a bar, `bar` is npos and the whole text goes to
    // `first`.
    first = decoded.substr(0, bar);
    if (bar != std::string::npos)
        second = decoded.substr(bar + 1);
}

}  // namespace DraveneMIMEEngineCommon
