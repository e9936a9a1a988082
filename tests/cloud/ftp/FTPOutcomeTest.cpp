// What a request's libcurl result tells the storage space about its FTP server.
#include <gtest/gtest.h>

#include "cloud/ftp/FTPOutcome.h"

using DraveneMIMEEngineCommon::FTPOutcomeStatus;

namespace {

TEST(FTPOutcomeTest, ResultsGiveTheServersState)
{
    const struct {
        CURLcode result;
        std::optional<DVNetwork::OperationStatus> status;
    } cases[] = {
        {CURLE_OK, DVNetwork::Reachable},
        {CURLE_REMOTE_FILE_NOT_FOUND, DVNetwork::Reachable},
        {CURLE_QUOTE_ERROR, DVNetwork::Reachable},
        {CURLE_UPLOAD_FAILED, DVNetwork::Reachable},
        {CURLE_LOGIN_DENIED, DVNetwork::AuthorizationFailed},
        {CURLE_COULDNT_CONNECT, DVNetwork::Unreachable},
        {CURLE_COULDNT_RESOLVE_HOST, DVNetwork::Unreachable},
        {CURLE_OPERATION_TIMEDOUT, DVNetwork::Unreachable},
        {CURLE_RECV_ERROR, DVNetwork::Unreachable},
        {CURLE_SSL_CONNECT_ERROR, DVNetwork::Unreachable},
        {CURLE_PEER_FAILED_VERIFICATION, DVNetwork::Unreachable},
        {CURLE_USE_SSL_FAILED, DVNetwork::Unreachable},
        // Our own doing says nothing about the server.
        {CURLE_ABORTED_BY_CALLBACK, std::nullopt},
        {CURLE_WRITE_ERROR, std::nullopt},
        {CURLE_OUT_OF_MEMORY, std::nullopt},
    };
    for (const auto& one : cases)
        EXPECT_EQ(FTPOutcomeStatus(one.result), one.status) << one.result;
}

}  // namespace
