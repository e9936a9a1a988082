#include "profiles/engine/RunShortfall.h"

#include "core/text/StringConversions.h"

namespace VMRAppCommon {

namespace {

std::u16string Number(uint64_t value)
{
    return DraveneStringUtilities::UTF8ToWide(std::to_string(value));
}

std::u16string Items(uint64_t count)
{
    return Number(count) + (count == 1 ? u" item" : u" items");
}

}  // namespace

uint64_t RunShortfall::Items() const
{
    uint64_t sum = 0;
    for (uint64_t count : counts_)
        sum += count;
    return sum;
}

std::u16string RunShortfall::ReasonText(Reason reason)
{
    switch (reason) {
    case ItemFailed: return u"they failed (details above)";
    case SourceUnreachable: return u"the source could not be reached";
    case RunStopped: return u"the run stopped before it came to them";
    case FolderGone: return u"their folder is no longer in the source";
    default: return u"";
    }
}

std::u16string RunShortfall::FolderLine(const std::u16string& folder, uint64_t items, Reason reason) const
{
    return u"[Error] Folder " + folder + u": " + ::VMRAppCommon::Items(items) +
           (isBackup_ ? u" not backed up, because " : u" not imported, because ") + ReasonText(reason) + u".";
}

std::u16string RunShortfall::Summary() const
{
    if (Empty())
        return {};
    const std::u16string verb = isBackup_ ? u" not backed up" : u" not imported";
    std::u16string text = u"[Error] ";
    const uint64_t total = Items();
    if (total > 0) {
        text += ::VMRAppCommon::Items(total) + (total == 1 ? u" was" : u" were") + verb + u":";
        const char16_t* separator = u" ";
        for (int reason = 0; reason < ReasonCount; ++reason) {
            if (counts_[reason] == 0)
                continue;
            text += separator + Number(counts_[reason]) +
                    (reason == ItemFailed ? u" failed (details above)"
                                          : u" because " + ReasonText(static_cast<Reason>(reason)));
            separator = u", ";
        }
        text += u".";
    }
    if (unlistedFolders_ > 0) {
        if (total > 0)
            text += u" ";
        text += Number(unlistedFolders_) + (unlistedFolders_ == 1 ? u" folder was" : u" folders were") + verb +
                u", because their items could not be listed.";
    }
    // A folder that is gone is gone for the next run too: nothing is promised for its items.
    if (isBackup_ && counts_[FolderGone] == 0)
        text += u" The next backup copies them.";
    return text;
}

}  // namespace VMRAppCommon
