#include "streams/fs/OperationStatus.h"

namespace DVFileSystem {

std::string OperationStatusMessage(int code)
{
    switch (code) {
    case Success: return "operation successfully completed";
    case Unauthorized: return "operation failed, unauthorized";
    case PermissionDenied: return "operation failed, permission denied";
    case DiskFull: return "operation failed, disk full";
    case FileNotFound: return "operation failed, file not found";
    case PathUnavailable: return "operation failed, path is unavailable";
    case Retry: return "operation failed, please retry";
    case NotSupported: return "operation not supported";
    default: return "unknown error occurred";
    }
}

int MapCloudErrorToStatus(DVCloudError code)
{
    switch (code) {
    case CloudCallFailed: return UnknownError;
    case CloudCallSuccess: return Success;
    case CloudCallNetworkFailure:
    case CloudCallTimedOut: return Retry;
    case CloudCallUnauthorized: return Unauthorized;
    case CloudCallNotFound: return FileNotFound;
    case CloudCallParentMissing: return PathUnavailable;
    case CloudCallAmbiguous: return NotSupported;
    default: return static_cast<int>(code);
    }
}

}  // namespace DVFileSystem
