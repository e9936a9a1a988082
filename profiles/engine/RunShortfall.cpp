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
    case SourceCannotGive: return u"the source could not give them (details above)";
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
            const std::u16string them = counts_[reason] == 1 ? u"it" : u"them";
            text += separator + Number(counts_[reason]) +
                    (reason == ItemFailed         ? u" failed (details above)"
                     : reason == SourceCannotGive ? u" because the source could not give " + them + u" (details above)"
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
    if (!isBackup_)
        return text;
    // A folder that is gone is gone for the next run too, and an item the source cannot give is
    // asked for again but not promised: only what the run did not reach is copied by the next
    // backup for certain. What failed is tried again.
    const uint64_t retried = counts_[SourceUnreachable] + counts_[RunStopped];
    const uint64_t tried = counts_[ItemFailed];
    const uint64_t withheld = counts_[SourceCannotGive];
    if (counts_[FolderGone] == 0 && tried == 0 && withheld == 0) {
        text += u" The next backup copies them.";
        return text;
    }
    // "it" or "them" for all of the items, else the count of these.
    const auto these = [total](uint64_t count) {
        return count == total ? std::u16string(count == 1 ? u"it" : u"them") : u"the " + ::VMRAppCommon::Items(count);
    };
    if (retried > 0)
        text += u" The next backup copies " + these(retried) + u" it did not reach.";
    if (unlistedFolders_ > 0)
        text += std::u16string(u" The next backup lists ") +
                (unlistedFolders_ == 1 ? u"that folder" : u"those folders") + u" again.";
    if (tried > 0)
        text += u" The next backup tries " + these(tried) + (tried == total ? u"" : u" that failed") + u" again.";
    if (withheld > 0) {
        const std::u16string them = withheld == 1 ? u"it" : u"them";
        text += u" The source itself could not give " + these(withheld) + u": the next backup asks for " + them +
                u" again, but cannot copy " + them + u" until the source can give " + them + u".";
    }
    return text;
}

}  // namespace VMRAppCommon
