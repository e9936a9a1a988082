// The drives' result of a transfer that failed in libcurl.
#pragma once

#include <curl/curl.h>

#include "streams/fs/CloudDrive.h"

namespace DraveneMIMEEngineCommon {

// 6, 7, 55, 56 → network failure; 28 → timed out; 67 → not authorised; 78 → not found; any other
// code (also "aborted by callback") → failed. CURLE_OK → success.
CloudCallResult CloudResultFromCurl(CURLcode code);

}  // namespace DraveneMIMEEngineCommon
