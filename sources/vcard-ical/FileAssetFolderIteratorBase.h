// The walk over one file folder's item files that the vCard, iCalendar and text-note iterators
// share: every item file of the directory listing, each reported as a new item. A file may hold
// several items (an iCalendar file of many events); one that vanished after the listing reached
// it, or holds no item, is stepped over.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"

namespace DraveneMIMEEngineCommon {

class FileAssetFolderBase;

class FileAssetFolderIteratorBase : public IAssetIterator {
public:
    FileAssetFolderIteratorBase(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                std::shared_ptr<FileAssetFolderBase> folder, int assetType);

    // Opens the listing once and moves to the first item; 0.
    int Initialize() override;
    bool IsEqual(const IAssetIterator& other) const override;
    // A new-item result with progress value 1, or without item and with status 2 when the file
    // could not be read.
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return positioned_; }
    // 0; nothing is counted ahead.
    int GetTotalCount(uint64_t* count) override;
    // The file's path; a file of several items names the item's place in it (1, 2, ...) as the
    // secondary id.
    AssetMetaInfo GetMetaInfo() override;
    // The folder's item count; 0.
    int GetPosition(uint64_t* position);

protected:
    // Reads what the iterator needs of the file it reached: the number of items in it (0 steps
    // over the file). A file that cannot be read counts one item, whose result then says so.
    virtual size_t OpenFile(const std::u16string& path) { (void)path; return 1; }
    // The result for the item at `index` of the file last opened.
    virtual std::shared_ptr<IAssetQueryResult> MakeResult(const std::u16string& path, size_t index) = 0;
    // Lets go of what OpenFile read.
    virtual void CloseFile() {}
    // The line the log gets for an item of the file that cannot be read.
    virtual std::u16string FailureText(const std::u16string& path) const;

    static std::shared_ptr<IAssetQueryResult> Unreadable();
    static std::shared_ptr<IAssetQueryResult> Found(std::shared_ptr<IAsset> asset);
    // The item read from a file, or, when the file could not be read (GetReadResult), no item:
    // a file we may not read must not be backed up as an empty item.
    template <class ItemAsset>
    static std::shared_ptr<IAssetQueryResult> FoundIfRead(std::shared_ptr<ItemAsset> item)
    {
        if (item->GetReadResult() != 0)
            return Unreadable();
        return Found(std::move(item));
    }

    ProgressPtr progress_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<FileAssetFolderBase> folder_;

private:
    // Moves the listing on to the next item file with at least one item.
    void NextFile();

    int assetType_;
    std::filesystem::directory_iterator listing_;
    std::u16string currentPath_;
    size_t itemsInFile_ = 0;
    size_t itemIndex_ = 0;
    bool firstStep_ = true;
    bool positioned_ = false;
    bool initialized_ = false;
};

}  // namespace DraveneMIMEEngineCommon
