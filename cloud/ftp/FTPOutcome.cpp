#include "cloud/ftp/FTPOutcome.h"

namespace DraveneMIMEEngineCommon {

std::optional<DVNetwork::OperationStatus> FTPOutcomeStatus(CURLcode result)
{
    switch (result) {
    // The server took part: a missing file or a refused command is an answer.
    case CURLE_OK:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
        return DVNetwork::Reachable;
    case CURLE_LOGIN_DENIED:
        return DVNetwork::AuthorizationFailed;
    // Nothing listening, the connection lost or stalled, no usable answer, or no trusted TLS.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSH:
        return DVNetwork::Unreachable;
    default:
        return std::nullopt;
    }
}

}  // namespace DraveneMIMEEngineCommon
