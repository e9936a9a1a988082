#include "cloud/CloudResult.h"

namespace DraveneMIMEEngineCommon {

CloudCallResult CloudResultFromCurl(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return CloudCallSuccess;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return CloudCallNetworkFailure;
    case CURLE_OPERATION_TIMEDOUT: return CloudCallTimedOut;
    case CURLE_LOGIN_DENIED: return CloudCallUnauthorized;
    case CURLE_REMOTE_FILE_NOT_FOUND: return CloudCallNotFound;
    default: return CloudCallFailed;
    }
}

}  // namespace DraveneMIMEEngineCommon
