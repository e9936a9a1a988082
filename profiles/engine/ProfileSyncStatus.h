// The outcome of a profile's last run, as kept in the profile's sync history.
#pragma once

#include <cstdint>
#include <string>

namespace VMRAppCommon {

enum ProfileSyncOutcome : uint16_t {
    SyncCompleted = 0,
    SyncCanceled = 1,
    SyncFailed = 2,
    SyncUncachedItems = 3,
    SyncInterrupted = 4,
};

struct ProfileSyncStatus {
    uint16_t status = SyncInterrupted;
    // Seconds since 1970; 0 means no run yet.
    uint64_t time = 0;
    // The profile kind; not part of the text form.
    int kind = 0;

    // "%02hX%08llX": status then time, upper-case hexadecimal, minimum widths.
    std::string ToText() const;
    // Exactly two status digits, then at most eight time digits (longer times are cut there, as
    // the stored format always read them). False, with the record unchanged, when the status
    // does not read.
    bool FromText(const std::string& text, int profileKind);
    // The user text of the outcome (UTF-8), ending in ".".
    std::string GetDescription() const;
};

}  // namespace VMRAppCommon
