// The ranged download of a file's bytes that the OneDrive, Dropbox and pCloud clients share: one
// GET into the caller's sink through the range check, a rejected token renewed once, redirects
// followed over https only. The download owns what it needs, so the drive may go first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/thread/future.hpp>

#include "streams/fs/CloudDrive.h"
#include "streams/transfer/CurlTypes.h"

namespace DraveneMIMEEngineCommon {

class IOAuthTokenRefresher;

struct CloudDownloadRequest {
    std::string url;
    // Sent after "Authorization"; "Range" is added from first and last.
    CurlHeaderPairs headers;
    // Without credentials no "Authorization" is sent (a host that the link itself authorises).
    std::shared_ptr<CloudDriveCredentials> credentials;
    // Makes the refresher of a rejected token (HTTP 401); empty: a 401 fails the download.
    std::function<std::unique_ptr<IOAuthTokenRefresher>()> makeRefresher;
    uint64_t first = 0;
    // UINT64_MAX: to the end of the file.
    uint64_t last = UINT64_MAX;
    CloudProgressFunction progress;
    std::shared_ptr<DVDataStreamOut> sink;
    // Told 0 when the bytes arrived, 2 for a failed transfer; may be empty.
    std::function<void(DVNetwork::OperationStatus)> report;
    // The class and method named in log lines ("OneDrive::DownloadBytes").
    std::string operation;
};

// The "Range" value of first..last; empty for the whole file.
std::string CloudRangeHeader(uint64_t first, uint64_t last);

// Starts the download; the future is true once the asked range is in the sink. An HTTP error, an
// answer that is not the asked range, a cancellation or a refused write gives false.
boost::future<bool> StartCloudDownload(std::shared_ptr<CloudDownloadRequest> request);

}  // namespace DraveneMIMEEngineCommon
