// One folder of a PST or OST file in the store's tree: its name, its type (from its container
// class), its content count, its sub-folders (read from the file when first asked for) and its
// items (PSTAssetFolderIterator).
//
// Writing (a store opened writable): sub-folders are found or made by name and folder type, items
// of any source are copied in as new messages through their own conversions, and the changes are
// committed in batches (at 10,000 waiting blocks and at every NotifyContentUpdated).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
    // With FolderAttributeError when the folder's contents table cannot be read: its items are
    // then left out (and reported, once), the other folders are read as usual.
    uint16_t GetAttributes() override;
    // False once the contents table was found unreadable, here or by an iterator, and the file's
    // node index names none of the folder's messages either: the folder is then reported to the
    // store as left out, with the reason, once.
    bool ContentsReadable();
    // The contents table cannot be read: the folder's messages are those that name it as their
    // parent in the node index (reported as found there, or as left out). False when the index
    // names none; the folder is then unreadable.
    bool FindMessagesThroughNodeIndex(const std::string& reason);
    // The messages found so, in node id order; empty while the contents table is what lists them.
    std::optional<std::vector<pstsdk::node_id>> MessagesFoundByNode();
    // Reads the sub-folders once. A sub-folder that the hierarchy names again (a cycle), one too
    // deep or one that cannot be read is left out and reported (by the name and item count its
    // parent's row gives, where it can be read); the rest are kept. A hierarchy table that cannot
    // be read is stood in for by the folders that name this one as parent in the node index.
    int LoadSubFolders() override;
    // For kind 0, every message of the folder as its item; for any other kind none (no iterator of
    // changes is offered).
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // The sub-folder of that name (in any letter case; an empty name stands for "-- NO NAME --"),
    // found in the tree or in the file, or made with the container class of the folder type: 0.
    // 2, with created unchanged, when the file gave no folder.
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;
    // The item as a new message of its kind's class, filled by the item's own conversion: status 0
    // (5 when the file has then reached the store's size limit), 6 when the conversion asks to be
    // retried, 3 when it failed or the item has no PST form. Only a complete message stays: on any
    // other answer, or when the conversion throws (the exception then leaves), the new message is
    // taken out of the file again.
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;
    // Saves the folder and commits everything waiting, then announces the change.
    void NotifyContentUpdated(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                              LoggerPtr logger) override;

    // Empty for the nameless folder above a top folder that holds items.
    std::shared_ptr<pstsdk::folder> GetPSTFolder() const { return m_pstFolder; }
    const std::shared_ptr<std::recursive_mutex>& GetEngineLock() const { return m_engineLock; }

private:
    PSTAssetFolder(std::shared_ptr<pstsdk::folder> pstFolder, std::weak_ptr<IAssetStore> store,
                   std::weak_ptr<AssetFolderBase> parent, const std::u16string& name, size_t depth,
                   std::shared_ptr<std::recursive_mutex> engineLock);
    std::shared_ptr<PSTAssetStore> GetPSTStore();
    // With the engine lock held: the folder saved and every pending change committed.
    void Flush(pstsdk::pst& file, const ProgressPtr& progress);
    // With the engine lock held: a message this folder just made taken out again.
    void Discard(std::shared_ptr<pstsdk::message>& created);

    std::shared_ptr<pstsdk::folder> m_pstFolder;
    // The store's engine lock, kept so that the PST folder can be let go under it.
    std::shared_ptr<std::recursive_mutex> m_engineLock;
    size_t m_depth;
    void NoteContentsUnreadable(const std::string& reason);

    // Under the engine lock: the contents table was tried, and it could not be read.
    bool m_contentsChecked = false;
    bool m_contentsUnreadable = false;
    // Under the engine lock: the messages the node index gave in place of the contents table.
    std::optional<std::vector<pstsdk::node_id>> m_messagesByNode;
};

}  // namespace DraveneMIMEEngineCommon
