// What a request's libcurl result tells the storage space about its FTP server.
#include <gtest/gtest.h>

#include "cloud/ftp/FTPOutcome.h"

using DraveneMIMEEngineCommon::FTPOutcomeStatus;

namespace {

// The results a loopback server shows are followed through real requests (the drive's and the
// TLS tests: an answer, a missing folder, a refused login, a server gone, an untrusted
// certificate). These are the ones no test server gives on demand: a stalled or broken connection
// shows the server unreachable, and a failure of our own side (a stopped transfer, a full local
// disk, no memory) must leave the space's state as it was.
TEST(FTPOutcomeTest, ResultsGiveTheServersState)
{
    const struct {
        CURLcode result;
        std::optional<DVNetwork::OperationStatus> status;
    } cases[] = {
        {CURLE_QUOTE_ERROR, DVNetwork::Reachable},
        {CURLE_UPLOAD_FAILED, DVNetwork::Reachable},
        {CURLE_OPERATION_TIMEDOUT, DVNetwork::Unreachable},
        {CURLE_RECV_ERROR, DVNetwork::Unreachable},
        {CURLE_SSL_CONNECT_ERROR, DVNetwork::Unreachable},
        {CURLE_USE_SSL_FAILED, DVNetwork::Unreachable},
        {CURLE_ABORTED_BY_CALLBACK, std::nullopt},
        {CURLE_WRITE_ERROR, std::nullopt},
        {CURLE_OUT_OF_MEMORY, std::nullopt},
    };
    for (const auto& one : cases)
        EXPECT_EQ(FTPOutcomeStatus(one.result), one.status) << one.result;
}

}  // namespace
