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
    // Every item was taken, but the run reported what it could not take as it stands (a file it
    // left out, a message cut short); `warnings` says how many.
    SyncCompletedWithWarnings = 5,
};

struct ProfileSyncStatus {
    uint16_t status = SyncInterrupted;
    // Seconds since 1970; 0 means no run yet.
    uint64_t time = 0;
    // The profile kind; not part of the text form.
    int kind = 0;
    // The warnings of a run that completed with warnings; 0 otherwise.
    uint32_t warnings = 0;

    // "%02hX%08llX": status then time, upper-case hexadecimal, minimum widths; a run with
    // warnings adds their count in eight digits.
    std::string ToText() const;
    // Exactly two status digits, then at most eight time digits (longer times are cut there, as
    // the stored format always read them), then at most eight digits of warnings. False, with the
    // record unchanged, when the status does not read.
    bool FromText(const std::string& text, int profileKind);
    // The user text of the outcome (UTF-8), ending in ".".
    std::string GetDescription() const;
    // The status level its icon shows (GetStatusLevelIconPath): a run with warnings shows the
    // warning, never the success.
    unsigned GetLevel() const;
};

}  // namespace VMRAppCommon
