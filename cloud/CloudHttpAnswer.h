// What the drive clients of OneDrive, Dropbox and pCloud share around one HTTP exchange: the
// answer with its status and headers, the reading of a busy service's "Retry-After", the renewal
// of a rejected access token, and the JSON string form of names sent in bodies and headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <curl/curl.h>

#include "streams/DataStream.h"
#include "streams/fs/CloudDrive.h"
#include "streams/transfer/CurlTypes.h"

class CurlW;

namespace DraveneMIMEEngineCommon {

class IOAuthTokenRefresher;

struct CloudHttpAnswer {
    CURLcode curl = CURLE_OK;
    // 0 when libcurl has none.
    long http = 0;
    std::string body;
    std::string headers;
};

// Runs the prepared request with the headers and body (may be null) and collects the answer.
CloudHttpAnswer SendCloudRequest(CurlW& request, const CurlHeaderPairs& headers,
                                 std::shared_ptr<DVDataReadable> body);

// The HTTP status of the request's last transfer; 0 when there is none.
long CloudHttpStatus(const CurlW& request);

// 429 and 503: the service asks to be called again later.
bool IsCloudBusyStatus(long http);

// The value of the last "Retry-After" header line (name in any case); empty without one.
std::string CloudRetryAfter(const std::string& headers);

// Logs a busy answer with the time the service asks to wait.
void LogCloudBusy(const char* operation, long http, const std::string& headers);

// Renews the rejected access token with the refresher through the credentials' lock; a rotated
// refresh token is stored with the new access token, once. A failure is told to the status
// callback (unreachable for the refresher's 4, else refused). The refresher's result.
int RenewCloudAccessToken(const std::shared_ptr<CloudDriveCredentials>& credentials, IOAuthTokenRefresher& refresher,
                          const std::string& rejectedToken,
                          const std::function<void(DVNetwork::OperationStatus)>& report);

// Appends the text as a JSON string. Every character outside printable ASCII is written as
// \uXXXX (a surrogate pair above U+FFFF), so the result may travel in an HTTP header; a byte
// that is not UTF-8 becomes U+FFFD.
void AppendCloudJSONString(std::string& out, const std::string& utf8);

// The drive path of a name in a folder: "/" between them unless the folder path ends with one.
std::u16string JoinCloudPath(const std::u16string& folder, const std::string& name);

// The unsigned number of a member of an answer ("size": 12 or "12"); 0 when it is absent, signed
// or no number.
uint64_t CloudSizeMember(const boost::property_tree::ptree& tree, const char* name);

// The position of a body, to send the same bytes again, and the move back to it.
uint64_t CloudBodyPosition(const std::shared_ptr<DVDataReadable>& body);
void RewindCloudBody(const std::shared_ptr<DVDataReadable>& body, uint64_t position);

}  // namespace DraveneMIMEEngineCommon
