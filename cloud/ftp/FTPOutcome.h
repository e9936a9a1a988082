// What a finished libcurl request on an FTP server tells the storage space about the server: it
// answered (even with a refusal of one command), it refused the login, or it could not be
// reached at all.
#pragma once

#include <curl/curl.h>

#include <optional>

#include "streams/fs/NetworkStatus.h"

namespace DraveneMIMEEngineCommon {

// Empty when the result says nothing about the server (a transfer we stopped ourselves, a
// failure of our own side).
std::optional<DVNetwork::OperationStatus> FTPOutcomeStatus(CURLcode result);

}  // namespace DraveneMIMEEngineCommon
