// One mbox file as a mail folder: its messages read by MBOXAssetFolderIterator, e-mail items
// appended to it, and the place of its children's files, which depends on the store's kind.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "assets/AssetFolderBase.h"
#include "platform/AppendFile.h"

namespace DraveneMIMEEngineCommon {

class MBOXAssetFolder : public AssetFolderBase {
public:
    // The messages live in the file `path`, or in `path`\mbox in mailbox-directory form. An empty
    // name is the stem of the path's file name.
    MBOXAssetFolder(const std::u16string& path, const std::u16string& name, bool mailboxDirectory,
                    std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent, bool subclassFlag);
    ~MBOXAssetFolder() override;

    // The item count is the mbox file's size in bytes: progress units, not a number of messages.
    int RefreshProperties() override;
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // Always 0: a child whose file cannot be made still exists, and its first copy-in fails.
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;
    bool AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    void NotifyContentUpdated(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                              LoggerPtr logger) override;
    // Appends the item's mbox entry, with CR LF line ends, under an exclusive lock on the file.
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;

    // A child folder at `path` (".mbox" added unless the store kind is 3 or 4), not yet linked.
    virtual std::shared_ptr<MBOXAssetFolder> MakeSubFolder(const std::u16string& path, const std::u16string& name,
                                                           std::weak_ptr<IAssetStore> store,
                                                           std::weak_ptr<AssetFolderBase> parent, bool subclassFlag);
    // Throws: mbox folders hold no files of their own per item.
    virtual std::u16string MapFileName(const std::shared_ptr<IAsset>& asset);
    virtual bool ShouldHandleThisFile(const std::u16string& fileName);

    // Creates missing directories and opens the file for appending.
    bool OpenForAppend(const LoggerPtr& logger);
    // Whether the file can be made where it belongs; leaves behind nothing that was not there.
    bool CanMakeFile();
    // A mail folder that a mapping asked for has its file, even while no item is in it.
    void MappedAsTarget(const LoggerPtr& logger) override;
    const std::u16string& GetMBOXFilePath() const { return mboxFilePath_; }

    // How long a copy-in waits for another writer (or a reader) to let go of the file.
    static constexpr int kAppendLockWaitMilliseconds = 10000;
    void SetAppendLockWait(int milliseconds) { appendLockWait_ = milliseconds; }

protected:
    // For folders whose messages live elsewhere than the constructor's rule puts them.
    void SetMBOXFilePath(const std::u16string& filePath) { mboxFilePath_ = filePath; }

private:
    // Where the files of this folder's children go.
    std::u16string ChildDirectory();
    // True when a child `name` in `directory` would share its file or its children's directory
    // with a child already listed.
    bool ChildFilesTaken(const std::u16string& directory, const std::u16string& name, int kind);

    // Under `lock`: the children CreateAssetFolder made, by the name asked for, and those made
    // under another name than the one asked for.
    std::map<std::u16string, std::weak_ptr<IAssetFolderMutable>> madeFor_;
    std::set<const IAssetFolderMutable*> renamed_;
    std::u16string mboxFilePath_;
    DVPlatform::LockedAppendFile appendFile_;
    std::mutex appendLock_;
    int appendLockWait_ = kAppendLockWaitMilliseconds;
};

}  // namespace DraveneMIMEEngineCommon
