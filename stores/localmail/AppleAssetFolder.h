// The folders of the Apple Mail mailbox-folder stores. `AppleAssetFolder` is a container (the
// store's root, or a directory that only holds mailboxes further down); `AppleMailAssetFolderV1`
// is a mailbox whose ".emlx" files lie in its "Messages" directory; `AppleMailAssetFolderV2` one
// whose "Messages" directories lie at any depth below its UUID-named directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

class AppleAssetFolder : public AssetFolderBase {
public:
    // An empty name means the file name of the path.
    AppleAssetFolder(const std::u16string& name, const std::u16string& path, std::weak_ptr<IAssetStore> store,
                     std::weak_ptr<AssetFolderBase> parent);

    // A container (the store's root, a directory that only leads to mailboxes) holds no items of its
    // own: no iterator, so that a walk over every ticked row passes it by instead of failing there.
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // Throws "AppleAssetFolder::MapFileName : Not implemented.".
    virtual std::u16string MapFileName(const std::shared_ptr<IAsset>& asset);
    // The last extension is ".emlx" in any case.
    virtual bool ShouldHandleThisFile(const std::u16string& path);
    // What the count and the pass both take as a message: accepted by ShouldHandleThisFile, not a
    // directory, and not an AppleDouble companion ("._12.emlx" holds resource-fork data).
    bool IsMessageEntry(const LocalMailFiles::DirectoryEntry& entry);
};

class AppleMailAssetFolderV1 : public AppleAssetFolder {
public:
    AppleMailAssetFolderV1(const std::u16string& name, const std::u16string& path, std::weak_ptr<IAssetStore> store,
                           std::weak_ptr<AssetFolderBase> parent);

    // Counts the message files of the message directories (unlistable ones count as empty).
    int RefreshProperties() override;
    // Kind 0 only.
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // 0 with an item for an existing file inside this folder's directory (compared element by
    // element; "." and ".." refused); 2 otherwise, the out item untouched.
    int RetrieveAssetByPath(const std::string& pathText, std::shared_ptr<void> first, std::shared_ptr<void> second,
                            std::shared_ptr<IAsset>& asset);

    std::vector<std::u16string> GetMessageDirectories();
    // Where the mailbox's message files lie, in place of its own "Messages" directory.
    void SetMessageDirectories(std::vector<std::u16string> directories);

protected:
    int CountMessages();

    std::vector<std::u16string> messageDirectories;
};

class AppleMailAssetFolderV2 : public AppleMailAssetFolderV1 {
public:
    using AppleMailAssetFolderV1::AppleMailAssetFolderV1;

    // Finds the message directories below the first UUID-named directory, then counts. Throws the
    // file-system error when the mailbox directory cannot be listed.
    int RefreshProperties() override;

    // Adds "Messages" directories below `directory`, depth first; "Attachments" trees and linked
    // directories are not entered.
    static void CollectMessageDirectories(const std::u16string& directory, std::vector<std::u16string>& list,
                                          int depth = 0);
};

}  // namespace DraveneMIMEEngineCommon
