// What the user is told when a request to an FTP server fails: at sign-in on the form, and later
// where a space's status or a backup into it says why the server could not be used.
#pragma once

#include <cstdint>
#include <string>

namespace DraveneMIMEEngineCommon {

// `reason` is libcurl's description of the failure (may be empty); `untrustedCertificate` says the
// server's certificate is not signed by an authority this system trusts.
std::string FTPLoginErrorText(int32_t connectionKind, bool untrustedCertificate, const std::string& reason);

// Why a request that failed did so, on one line for a log: the login refused (`refusedLogin`),
// the server not reached (`reached` false), or the request refused by a server that answered;
// `reason` is libcurl's description of the failure.
std::string FTPRequestFailureText(bool reached, bool refusedLogin, const std::string& reason);

}  // namespace DraveneMIMEEngineCommon
