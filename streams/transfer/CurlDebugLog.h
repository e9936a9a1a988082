// The libcurl debug function of every handle of the program: it writes the exchange into the
// global log with credentials masked. Any handle may install it (the transfers, the EWS transport,
// the IMAP layer); it logs only when the log level is at its most verbose.
#pragma once

#include <curl/curl.h>
#include <string>
#include <string_view>

namespace DVTransfer {

// Per-handle memory of the masking: after an AUTHENTICATE command the client's answers to the
// server's challenges are secrets too. Must outlive every transfer of the handle.
struct CurlDebugState {
    bool inAuthentication = false;
};

// Sets CURLOPT_DEBUGFUNCTION and CURLOPT_DEBUGDATA, and CURLOPT_VERBOSE when the level is 200 or
// lower. Call again after curl_easy_reset or curl_easy_duphandle.
void InstallMaskingDebugLog(CURL* handle, CurlDebugState* state);

// The libcurl debug function; `state` may be null.
int MaskingDebugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* state);

// What the debug function writes for one call, without writing it; empty for data it never logs.
std::string MaskDebugText(curl_infotype type, std::string_view data, CurlDebugState* state);

}  // namespace DVTransfer
