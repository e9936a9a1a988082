// How every run (backup, import, restore, export, conversion) names an item it left out: by its
// folder, subject, date and sender where they are known, with the reason, never by an internal
// address; and a source or folder that is gone, in one line instead of one per item.
#pragma once

#include <memory>
#include <string>

#include "assets/Asset.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon {

class IAssetFolder;

// What tells a user which item is meant. Empty fields are not known.
struct ItemSummary {
    std::u16string subject;
    std::u16string date;
    std::u16string sender;
    // The source file the item was read from, where the item knows it.
    std::u16string file;

    bool Empty() const { return subject.empty() && date.empty() && sender.empty(); }
};

// Offered beside IAssetFolder by folders that can describe an item without reading it (the view
// cache, from its index): a run can then name an item whose stored copy cannot be read.
class IItemSummarySource {
public:
    virtual ~IItemSummarySource() = default;
    // False when the folder holds no record of the item.
    virtual bool SummarizeItem(const std::string& itemId, ItemSummary& summary) = 0;
};

// Offered beside IAsset by items read from a file of their own (a vCard or iCalendar file): a
// report names the file, and the item by its own name where the display name leaves it unnamed.
class IItemSourceFile {
public:
    virtual ~IItemSourceFile() = default;
    // Empty when the item was not read from a file.
    virtual std::u16string SourceFile() const = 0;
    // The subject a report gives the item where its display name has none (an event without a
    // summary, by its UID); empty where the display name names it.
    virtual std::u16string ReportSubject() const { return {}; }
};

// Offered beside IAssetFolder by source folders that can be removed while a run reads them (a
// server's mailbox). Asked once a run could not read an item of the folder.
class IFolderPresence {
public:
    virtual ~IFolderPresence() = default;
    // True only when the source says for certain that the folder is not there any more.
    virtual bool IsGoneFromSource(CancelPtr cancel) = 0;
};

// What an item tells of itself: the "From : ", "Date : " and "Subject : " lines of its display
// name, or the display name's first line for an item that has none of them.
ItemSummary SummaryOfAsset(IAsset& asset);

// The item's summary: from the item when there is one, else from the folder's record of it.
ItemSummary SummaryOfItem(const std::shared_ptr<IAssetFolder>& folder, const std::string& itemId,
                          const std::shared_ptr<IAsset>& asset);

// The lines that name an item: "Folder: ", "Subject: ", "Date: ", "From: " and "File: ", each
// where known.
std::u16string NamedItemLines(const std::u16string& folder, const ItemSummary& summary);

// One failed item as every report writes it: the outcome line (e.g. "[Failed] Not restored: " +
// reason) followed by the lines that name the item.
std::u16string FailedItemText(const std::u16string& outcome, const std::u16string& folder, const ItemSummary& summary);

// A source or folder that is gone, named once for all of its items.
std::u16string GoneFolderLine(const std::u16string& tag, const std::u16string& folder, const std::u16string& what);

// The closing line of a run whose source left folders out of its tree (IAssetStore::
// CountFoldersLeftOut; each was named when the tree was read): such a run is not whole, whatever
// its items did.
std::u16string FoldersLeftOutLine(size_t count);

// Whether a source that was on the disk when a run began has gone since (its file or folder
// removed): then every item after it fails the same way, and the run says so once. A path that is
// not a file of this host (a server's) is never taken as gone.
class SourcePresence {
public:
    explicit SourcePresence(std::u16string path);
    bool Gone() const;
    // Whether the path was a file or folder of this host when the object was made.
    bool OnDisk() const { return watched_; }
    const std::u16string& Path() const { return path_; }
    // The path as reports name it, in the host's form.
    std::u16string UserPath() const { return DVPlatform::ToUserPath(path_); }

private:
    std::u16string path_;
    bool watched_ = false;
};

// Why the last item read on this thread failed, as the store that failed it said; a reader notes
// it where it gives up, and the run that reports the item takes it. Empty when none was noted.
void NoteItemReadFailure(const std::string& reason);
std::string TakeItemReadFailure();

}  // namespace DraveneMIMEEngineCommon
