// The items a backup or import run was to copy and did not, with the reason, so that the run's
// result and its log say how many are missing and why. A run that left items behind is no success,
// whatever way it left them: an item that failed, one the source could not give because it could
// not be reached, the rest of a folder after the run stopped, a folder it never came to.
#pragma once

#include <cstdint>
#include <string>

namespace VMRAppCommon {

class RunShortfall {
public:
    enum Reason {
        // The item could not be copied; its own line is in the log.
        ItemFailed,
        // The source itself could not give the item (a damaged item of a file, a message its
        // server cannot read); its own line is in the log. The next run asks for it again, but
        // gets it only once the source can give it.
        SourceCannotGive,
        // The source could not be reached (the connection was lost, a server went away).
        SourceUnreachable,
        // The run stopped before it came to the items (the disk filled up, a folder could not be mapped).
        RunStopped,
        // Their folder is no longer in the source (deleted while the run read it): no later run
        // copies them either.
        FolderGone,
        ReasonCount
    };

    explicit RunShortfall(bool isBackup) : isBackup_(isBackup) {}

    void Add(Reason reason, uint64_t items) { counts_[reason] += items; }
    // A folder whose items could not even be listed: how many it holds is not known.
    void AddUnlistedFolder() { ++unlistedFolders_; }

    uint64_t Items() const;
    bool Empty() const { return Items() == 0 && unlistedFolders_ == 0; }

    // The line for a folder the run did not come to: its name and how many of its items are left.
    std::u16string FolderLine(const std::u16string& folder, uint64_t items, Reason reason) const;
    // The run's line: how many items were not copied, by reason, and what the next run does about
    // them (a promise to copy them only where it can: the source could not be reached, the run
    // stopped); empty when none.
    std::u16string Summary() const;

    static std::u16string ReasonText(Reason reason);

private:
    bool isBackup_;
    uint64_t counts_[ReasonCount] = {};
    uint64_t unlistedFolders_ = 0;
};

}  // namespace VMRAppCommon
