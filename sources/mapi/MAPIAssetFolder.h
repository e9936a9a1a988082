// One folder of an Outlook message store as an asset folder: the store's root (no MAPI folder),
// the top of each message store's information store, and the folders below it. Sub-folders are
// read from the hierarchy table on demand; restores copy items into the folder as new messages.
// Every open and final release of a MAPI object runs on the MAPI task queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/AssetFolderBase.h"
#include "platform/mapi/MAPIInterfaces.h"
#include "sources/mapi/MAPIQueue.h"

namespace DraveneMIMEEngineCommon {

// How deep folders are read below a store's root; a deeper folder lists no sub-folders.
inline constexpr int kMaxMAPIFolderDepth = 64;

// The folder kind of a container class (whole text, any case); 0 for a class the table does not
// name, which leaves the base's default kind.
int MAPIFolderKindOfClass(const std::u16string& containerClass);
// Whether the hierarchy walk lists a folder of this class (absent: `present` false).
bool MAPIFolderClassIsListed(bool present, const std::u16string& containerClass);

class MAPIAssetFolder : public AssetFolderBase {
public:
    // Takes over `folder` (null for the store's root). An empty name takes the folder's display
    // name. Throws std::runtime_error when the folder's properties or its entry id cannot be read.
    MAPIAssetFolder(IMAPIFolder* folder, const std::u16string& name, std::weak_ptr<IAssetStore> store,
                    std::weak_ptr<AssetFolderBase> parent);
    ~MAPIAssetFolder() override;

    // 0, or 2 when the hierarchy could not be read or a sub-folder could not be opened (the others
    // stay). Folders of classes that hold no backed-up kind are not listed, but mail, contact and
    // calendar folders below them are: such a folder is listed for them, without items.
    int LoadSubFolders() override;
    // Mode 0 lists every item, mode 1 what changed since the last run; other modes give none.
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // Creates (or opens, when Outlook has it) the MAPI folder with the kind's container class; an
    // empty name becomes "-- NO NAME --". 0 with the folder, 2 when MAPI refused it.
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;
    // Copies the item into this folder as a new message, saved only when its conversion succeeded.
    // Status 0 copied, 6 the conversion asks to stop, 3 failed.
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;

    IMAPIFolder* GetMAPIFolder() const { return folder_.get(); }
    // Whether the folder's own items are left out (listed only for the folders below it).
    bool SkipsItems() const { return skipsItems_; }
    int GetDepth() const { return depth_; }

private:
    // Opens and builds the sub-folder of one hierarchy row; null when it cannot be opened.
    std::shared_ptr<MAPIAssetFolder> OpenChild(const SBinary& entryId, bool& failed);

    MAPIObjectPtr<IMAPIFolder> folder_;
    bool subFoldersLoaded_ = false;
    bool skipsItems_ = false;
    int depth_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
