// The per-sign-in secrets that bind a redirect to the sign-in that asked for it: the `state`
// value (RFC 6749 section 10.12) and the PKCE verifier with its S256 challenge (RFC 7636).
#pragma once

#include <cstddef>
#include <string>

namespace DraveneMIMEEngineCommon {

// `bytes` random bytes from the system's generator as unpadded base64url; throws
// std::runtime_error when the generator fails (a sign-in without them is not started).
std::string RandomURLSafeText(size_t bytes);

// BASE64URL(SHA-256(ASCII(verifier))) without padding.
std::string PKCEChallengeS256(const std::string& verifier);

// Compares in time that depends only on the lengths.
bool ConstantTimeEquals(const std::string& a, const std::string& b);

// Unpadded base64url of the bytes.
std::string Base64URLEncode(const void* bytes, size_t count);

// The bytes of a base64url text ('-' and '_' are the digits 62 and 63; trailing '=' may be
// absent). Stops at the first character outside the alphabet.
std::string Base64URLDecode(const std::string& text);

}  // namespace DraveneMIMEEngineCommon
