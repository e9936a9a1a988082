// One folder of a PST or OST file in the store's tree: its name, its type (from its container
// class), its content count, its sub-folders (read from the file when first asked for) and its
// items (PSTAssetFolderIterator).
//
// Not yet: creating a sub-folder answers 2.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "assets/AssetFolderBase.h"
#include "pst/ltp/Folder.h"

namespace DraveneMIMEEngineCommon {

class PSTAssetStore;

class PSTAssetFolder : public AssetFolderBase {
public:
    // The name is the given one when not empty, else the PST folder's display name, else
    // "-- No Name --". Without a PST folder the folder only holds what is linked under it. depth
    // counts the folders above this one.
    PSTAssetFolder(std::shared_ptr<pstsdk::folder> pstFolder, std::weak_ptr<IAssetStore> store,
                   std::weak_ptr<AssetFolderBase> parent, const std::u16string& name, size_t depth = 0);
    ~PSTAssetFolder() override;

    // The folder's content count (0 without a PST folder or without the property); 0.
    int RefreshProperties() override;
    // Reads the sub-folders once. A sub-folder that the hierarchy names again (a cycle), one too
    // deep or one that cannot be read is left out and reported; the rest are kept.
    int LoadSubFolders() override;
    // For kind 0, every message of the folder as its item; for any other kind none (no iterator of
    // changes is offered).
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // 2, nothing created: the file is read only.
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;

    // Empty for the nameless folder above a top folder that holds items.
    std::shared_ptr<pstsdk::folder> GetPSTFolder() const { return m_pstFolder; }
    const std::shared_ptr<std::recursive_mutex>& GetEngineLock() const { return m_engineLock; }

private:
    PSTAssetFolder(std::shared_ptr<pstsdk::folder> pstFolder, std::weak_ptr<IAssetStore> store,
                   std::weak_ptr<AssetFolderBase> parent, const std::u16string& name, size_t depth,
                   std::shared_ptr<std::recursive_mutex> engineLock);
    std::shared_ptr<PSTAssetStore> GetPSTStore();

    std::shared_ptr<pstsdk::folder> m_pstFolder;
    // The store's engine lock, kept so that the PST folder can be let go under it.
    std::shared_ptr<std::recursive_mutex> m_engineLock;
    size_t m_depth;
};

}  // namespace DraveneMIMEEngineCommon
