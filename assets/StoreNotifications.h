// What stores and folders tell the rest of the program. The sender and the store of every one is
// the store concerned (for folder notifications too); the folder travels in the extra fields.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "assets/AssetStore.h"
#include "core/notify/IDVNotification.h"

namespace DraveneMIMEEngineCommon {

class IAssetFolder;

class DVStoreNotificationBase : public IDVNotification {
public:
    // The store may be empty (it was already gone); the notification is posted all the same.
    explicit DVStoreNotificationBase(const std::shared_ptr<IAssetStore>& store);

    virtual std::weak_ptr<IAssetStore> GetStore() { return store_; }

private:
    std::weak_ptr<IAssetStore> store_;
};

class AssetStoreOpenNotification : public DVStoreNotificationBase {
public:
    using DVStoreNotificationBase::DVStoreNotificationBase;
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }
};

class AssetStoreCloseNotification : public DVStoreNotificationBase {
public:
    using DVStoreNotificationBase::DVStoreNotificationBase;
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }
};

class AssetStoreUpdateContentNotification : public DVStoreNotificationBase {
public:
    using DVStoreNotificationBase::DVStoreNotificationBase;
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }

    // Ids of the folders whose content changed; filled by the poster before posting.
    std::set<std::string> folderIds;
};

// The base of the notifications that name one folder.
class DVFolderNotificationBase : public DVStoreNotificationBase {
public:
    DVFolderNotificationBase(const std::shared_ptr<IAssetStore>& store, const std::shared_ptr<IAssetFolder>& folder)
        : DVStoreNotificationBase(store), folder_(folder) {}

    virtual std::weak_ptr<IAssetFolder> GetFolder() { return folder_; }

private:
    std::weak_ptr<IAssetFolder> folder_;
};

class AssetFolderCreateNotification : public DVFolderNotificationBase {
public:
    using DVFolderNotificationBase::DVFolderNotificationBase;
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }
};

class AssetFolderDeleteNotification : public DVStoreNotificationBase {
public:
    AssetFolderDeleteNotification(const std::shared_ptr<IAssetStore>& store, std::string folderId)
        : DVStoreNotificationBase(store), folderId(std::move(folderId)) {}
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }

    const std::string folderId;
};

class AssetFolderMoveNotification : public DVFolderNotificationBase {
public:
    using DVFolderNotificationBase::DVFolderNotificationBase;
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }
};

class AssetFolderAttributeUpdateNotification : public DVFolderNotificationBase {
public:
    // The id is the folder's id at posting time (after a rename has changed it).
    AssetFolderAttributeUpdateNotification(const std::shared_ptr<IAssetStore>& store,
                                           const std::shared_ptr<IAssetFolder>& folder, std::string folderId)
        : DVFolderNotificationBase(store, folder), folderId_(std::move(folderId)) {}
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }

    virtual std::string GetFolderId() { return folderId_; }

private:
    std::string folderId_;
};

}  // namespace DraveneMIMEEngineCommon
