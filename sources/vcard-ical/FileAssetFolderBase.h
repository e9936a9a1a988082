// What the vCard, iCalendar and text-note folders share: one directory of the local disk whose
// item files carry the folder's extension, counted by RefreshProperties and walked by the
// folder's iterator; sub-folders are sub-directories.
//
// Item-file rule: a regular file (links followed) whose name does not begin with "." and whose
// extension is the folder's (ShouldHandleThisFile). Directories are never item files.
//
// Names that reach the disk come from other stores (item names, source folder names): each is
// reduced to one safe file-name element before it is joined to this folder's path, so nothing
// is written outside the folder. A folder keeps the name it was asked for as its display name.
#pragma once

#include <memory>
#include <string>

#include "assets/AssetFolderBase.h"

namespace DraveneMIMEEngineCommon {

class FileAssetFolderBase : public AssetFolderBase {
public:
    // An empty name is the path's last component. `topLevel` marks a store's root or default
    // folder. The type is `initialType` until an item file is counted or written, then
    // `itemFolderType`.
    FileAssetFolderBase(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                        std::weak_ptr<AssetFolderBase> parent, bool topLevel, const std::u16string& name,
                        std::u16string extension, int initialType, int itemFolderType);

    // Counts the item files of the directory; 0.
    int RefreshProperties() override;
    // A walk over the item files for kind 0; none for other kinds.
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // Finds the sub-folder of that name, or makes its directory (a safe element of the name) and a
    // folder of this class over it; 0.
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;

    // The file name an item gets in this folder.
    virtual std::u16string MapFileName(const std::shared_ptr<IAsset>& asset) = 0;
    // The path's extension equals the folder's, ignoring case.
    virtual bool ShouldHandleThisFile(const std::u16string& path);

    // The item-file rule for a directory entry of this folder.
    bool IsItemFile(const std::u16string& path);
    bool IsTopLevel() const { return subclassFlag; }
    const std::u16string& GetExtension() const { return extension_; }

    // Directories deeper than this below a store are not entered.
    static constexpr int kMaxFolderDepth = 256;

protected:
    // The concrete class's walk over this folder.
    virtual std::shared_ptr<IAssetIterator> MakeIterator(ProgressPtr progress, CancelPtr cancel,
                                                         LoggerPtr logger) = 0;
    // True, after writing `message` and the item's display name to the log sink (when there is
    // one), for an item whose kind the folder does not take.
    static bool RefuseKind(const std::shared_ptr<IAsset>& asset, bool accepted, const std::u16string& message,
                           const LoggerPtr& logger);
    // A folder of the concrete class over `path`, below this one, with this folder's options.
    virtual std::shared_ptr<FileAssetFolderBase> MakeSubFolder(const std::u16string& path,
                                                               const std::u16string& name) = 0;
    // The folder's single file in single-file mode: its own name made safe, with the extension.
    std::u16string SingleFilePath(std::u16string_view extension);
    void CountWrittenItem();
    void MarkHoldsItems();

private:
    std::u16string extension_;
    int itemFolderType_;
};

}  // namespace DraveneMIMEEngineCommon
