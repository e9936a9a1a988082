#include "cloud/OAuthSecrets.h"

#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "core/text/Base64.h"

namespace DraveneMIMEEngineCommon {

std::string Base64URLEncode(const void* bytes, size_t count)
{
    std::string text = DraveneStringUtilities::Base64Encode(bytes, count);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    for (char& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return text;
}

std::string Base64URLDecode(const std::string& text)
{
    std::vector<char> standard;
    standard.reserve(text.size());
    for (char c : text) {
        // The standard digits 62 and 63 are no digits of this alphabet.
        if (c == '+' || c == '/')
            break;
        standard.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
    }
    std::vector<uint8_t> bytes;
    DraveneStringUtilities::Base64Decode(standard, bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::string RandomURLSafeText(size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    if (bytes == 0 || RAND_bytes(random.data(), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes for the sign-in");
    return Base64URLEncode(random.data(), random.size());
}

std::string PKCEChallengeS256(const std::string& verifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return Base64URLEncode(digest, sizeof digest);
}

bool ConstantTimeEquals(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace DraveneMIMEEngineCommon
