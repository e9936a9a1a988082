// How a remote drive's last request went, as told to the storage space that owns the drive.
#pragma once

#include <cstdint>

namespace DVNetwork {

enum OperationStatus : int32_t {
    Reachable = 0,            // the service answered
    AuthorizationFailed = 1,  // the access was refused and could not be renewed
    Unreachable = 2,          // the request failed at the network level
};

}  // namespace DVNetwork
