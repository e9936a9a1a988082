// The result codes of the file-system operations and their texts.
#pragma once

#include <string>

#include "streams/fs/CloudDrive.h"

namespace DVFileSystem {

enum OperationStatus : int {
    UnknownError = 0,  // also "nothing was done"
    Success = 1,
    Unauthorized = 2,
    PermissionDenied = 3,
    DiskFull = 4,
    FileNotFound = 5,
    PathUnavailable = 6,
    Retry = 7,
    NotSupported = 8,
};

std::string OperationStatusMessage(int code);

int MapCloudErrorToStatus(DVCloudError code);

}  // namespace DVFileSystem
