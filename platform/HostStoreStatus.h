// What a read of a host store found. "Unavailable" (the store could not be read: locked, damaged,
// unreadable) is kept apart from "Absent" (no such value), because callers that take a missing
// secret for granted wipe or replace stored credentials.
#pragma once

namespace DVPlatform {

enum class HostStoreStatus {
    Found,
    Absent,
    Unavailable,
};

}  // namespace DVPlatform
