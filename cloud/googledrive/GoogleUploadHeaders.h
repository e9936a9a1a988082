// The response headers of Google Drive's resumable uploads: the session address of a "Location"
// header with the check that decides whether the account's bearer token may be sent to it, and
// the "Range" that confirms an intermediate chunk.
#pragma once

#include <cstdint>
#include <string>

namespace GoogleUploadHeaders {

// The session URL of the response-header text: the value of the last "Location" line (name in
// any case) that has one, trimmed of white space. A value holding a line break counts as none.
// Empty when no line has a value; `valueless` is set when a "Location" line was found without one.
std::string FindSessionURL(const std::string& headers, bool* valueless = nullptr);

// True when the session URL is an https address on the same host and port as the configured API
// base ("https://www.googleapis.com"). A session URL elsewhere, with user information (or an "@"
// anywhere), other schemes, control characters or white space is refused: it would receive the
// bearer token.
bool IsTrustedSessionURL(const std::string& url, const std::string& apiBase);

// The last byte the service confirms in the "Range" header of a 308 answer to a chunk
// ("bytes=0-<last>"); false without such a header or for a range not starting at 0.
bool ConfirmedRangeEnd(const std::string& headers, uint64_t& last);

}  // namespace GoogleUploadHeaders
