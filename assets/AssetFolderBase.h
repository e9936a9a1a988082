// The base of every folder class: name, full name, id, type, counts and attributes, weak links
// to store and parent, the children indexed by id and by name, the folder's lock, and the
// bookkeeping and notifications of create, delete, rename and move.
//
// A folder id, unless a subclass sets its own, is the URL-encoded UTF-8 full name ("%5C" for a
// root, "%5CInbox%5CSent%20Items" below it); profiles and backups match folders by it.
//
// Locking. Two kinds of lock guard folders:
// - The tree lock: one recursive lock per store, shared by all of its folders. It guards the shape
//   of the tree: every folder's parent link, name, full name and id, and every children index.
//   Each structural change (linking a child, rename, move, delete, a name or id change and the
//   re-derivation of ids below it) runs whole under it, so the cycle check and the refusal of a
//   sibling's name or id hold until the change they guard is made. Readers of those fields take
//   it briefly.
// - The folder's own recursive lock (`lock`): item operations, the loading of children and what
//   subclasses keep of their own.
// Lock order: a store's locks, then folder locks (a folder's own before its parent's), then the
// tree lock, always last. While the tree lock is held no folder lock and no store lock is taken,
// and nothing waits on another thread: overrides of RefreshFolderId, SetFolderId, SetName,
// GetName and GetFolderId run under it and keep to that too. Children are loaded before it is
// taken, and notifications are posted after it is released.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "assets/AssetFolder.h"
#include "assets/FolderChildIndex.h"

namespace DraveneMIMEEngineCommon {

// Prefix of the ids that restore and import give to folders they create in a target.
inline constexpr const char* OrphanFolderIdPrefix = "com.orvane.orphanfolderuid.";

class AssetFolderBase : public IAssetFolderMutable, public std::enable_shared_from_this<AssetFolderBase> {
public:
    // An empty name is taken from the last component of the path text.
    AssetFolderBase(const std::u16string& name, const std::u16string& path, std::weak_ptr<IAssetStore> store,
                    std::weak_ptr<AssetFolderBase> parent, bool subclassFlag);

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }

    int GetFolderType() override { return folderType; }
    uint64_t GetAssetCount() override { return assetCount; }
    uint64_t GetUnreadCount() override { return 0; }
    uint64_t GetFlaggedCount() override { return 0; }
    std::u16string GetName() override;
    std::u16string GetDisplayName() override;
    std::u16string GetFullName() override;
    std::u16string GetPath() override { return path; }
    std::shared_ptr<IAssetFolder> GetParentFolder() override;
    std::shared_ptr<IAssetStore> GetStore() override { return store_.lock(); }
    int RefreshProperties() override { return 0; }
    int LoadSubFolders() override;
    std::vector<std::shared_ptr<IAssetFolder>> GetSubFolders() override;
    uint64_t GetSubFolderCount() override;
    std::shared_ptr<IAssetFolder> GetSubFolderByName(const std::u16string& name) override;
    std::shared_ptr<IAssetFolder> GetSubFolderById(const std::string& folderId) override;
    std::string GetFolderId() override;
    uint16_t GetAttributes() override { return attributes; }
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    int RetrieveAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                      std::shared_ptr<IAsset>* asset) override;
    int UpdateNewAssetStatus(const std::string& assetId, CancelPtr cancel, LoggerPtr logger, int status) override;

    std::shared_ptr<IAssetStoreMutable> GetStoreMutable() override;
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;
    int DeleteAssetFolder(const std::string& idText, CancelPtr cancel, LoggerPtr logger) override;
    int RenameAssetFolder(const std::u16string& newName, CancelPtr cancel, LoggerPtr logger) override;
    int MoveAssetFolder(std::shared_ptr<IAssetFolderMutable> newParent, CancelPtr cancel, LoggerPtr logger) override;
    bool AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    void NotifyContentUpdated(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                              LoggerPtr logger) override;
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;
    // UpdateAsset for one item after the other.
    void UpdateAssets(const std::vector<AssetCopyItem>& items, ProgressPtr progress, CancelPtr cancel,
                      LoggerPtr logger, const AssetCopyDone& done) override;
    int DeleteAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    std::vector<std::shared_ptr<IAssetFolderMutable>> GetSubFoldersMutable() override;
    std::shared_ptr<IAssetFolderMutable> FindSubFolderMutableByName(const std::u16string& name) override;
    std::shared_ptr<IAssetFolderMutable> FindSubFolderMutableById(const std::string& folderId) override;
    std::u16string MakeUniqueSubFolderName(const std::u16string& name, CancelPtr cancel, LoggerPtr logger) override;
    // The first of "name", "name (1)", "name (2)", ... that no child has and that `alsoTaken`,
    // when given, does not refuse (a name whose files another child's would overwrite).
    std::u16string UniqueSubFolderName(const std::u16string& name,
                                       const std::function<bool(const std::u16string&)>& alsoTaken);
    void SetAttributes(uint16_t attributes, CancelPtr cancel, LoggerPtr logger) override;
    std::string GetSyncToken() override { return {}; }
    void RefreshFolderId() override;
    std::list<std::string> GetAssetIdList(CancelPtr cancel, LoggerPtr logger) override;
    // False, with nothing changed, when a sibling already has the id.
    bool SetFolderId(const std::string& folderId) override;
    // Leaves the name unchanged when a sibling already has it (in any case).
    void SetName(const std::u16string& name) override;

    // Links a child under this folder; false when it belongs to another store, when it is this
    // folder or one of its ancestors (the tree would become a cycle), or when another parent still
    // lists it (MoveAssetFolder moves a folder). A child whose id or name is taken is not listed.
    bool AddSubFolder(const std::shared_ptr<AssetFolderBase>& child);
    // AddSubFolder for a folder found in a source: when a sibling already has its name (names
    // compare without regard to case, so "Work" and "WORK" are one name) the child is listed as
    // "WORK (1)", "WORK (2)", ... with its id derived anew, so that its items are kept too, and one
    // "[Warning]" line says so; `what` names the folder in it ("PST folder"). The child's path, its
    // name in the source, stays. False when the child is not listed.
    bool AddUniqueSubFolder(const std::shared_ptr<AssetFolderBase>& child, LoggerPtr logger,
                            const std::u16string& what = u"folder");
    bool RemoveSubFolderById(const std::string& folderId);
    // Called on the folder a mapping was asked for, not on the parents it made on the way: a
    // store whose folders are files makes this one's file here.
    virtual void MappedAsTarget(const LoggerPtr&) {}

protected:
    // Held by subclasses that touch the fields below directly, e.g. to clear and refill children.
    std::unique_lock<std::recursive_mutex> LockTree() { return std::unique_lock<std::recursive_mutex>(*treeLock_); }

    // Under the tree lock.
    std::string folderId;
    std::u16string name;
    std::u16string fullName;
    int folderType;
    std::u16string path;
    // Under the tree lock.
    FolderChildIndex<AssetFolderBase> children;
    bool childrenLoaded = false;
    bool subclassFlag;
    uint64_t assetCount = 0;
    uint16_t attributes = 0;
    std::recursive_mutex lock;

private:
    // These run with the tree lock held (or inside the constructor).
    void RefreshFolderIdLocal();
    void LinkChildLocked(const std::shared_ptr<AssetFolderBase>& child);
    bool IsSelfOrAncestorLocked(const std::shared_ptr<AssetFolderBase>& folder);
    // The id this folder would have under the given full name.
    std::string IdForFullName(const std::u16string& newFullName) const;
    bool IsDerivedId() const;
    bool SameStore(const AssetFolderBase& other) const;
    void Post(std::shared_ptr<IDVNotification> notification);

    std::weak_ptr<IAssetStore> store_;
    std::weak_ptr<AssetFolderBase> parent_;  // under the tree lock
    // The same object for every folder of the store (declared after store_, from which it comes).
    std::shared_ptr<std::recursive_mutex> treeLock_;
};

}  // namespace DraveneMIMEEngineCommon
