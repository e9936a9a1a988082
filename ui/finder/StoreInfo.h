// One store in the chooser and the finder: its logo, colour and title, its view mode and its
// folder tree. Built on any thread (loading the tree can take long), then moved to the GUI
// thread, where it follows the store's folder changes. The profile engine has a store record of
// the same name in its own namespace; this one is the UI's row.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace DraveneMIMEEngineCommon {
class IAssetFolder;
class IAssetStore;
class IDVNotificationHandler;
}  // namespace DraveneMIMEEngineCommon
namespace VMRAppCommon {
class IVMRProfile;
}  // namespace VMRAppCommon

class IconInfoItem;
class StoreFolderInfo;

class StoreInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* rootFolder READ GetRootFolderObject CONSTANT)
    Q_PROPERTY(QObject* source READ GetSource CONSTANT)
    Q_PROPERTY(QString locationIcon READ GetLocationIcon CONSTANT)
    Q_PROPERTY(QString storeColor READ GetStoreColor CONSTANT)
    Q_PROPERTY(int viewMode READ GetViewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(int profileType READ GetProfileType CONSTANT)
public:
    using StorePtr = std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>;
    using ProfilePtr = std::shared_ptr<VMRAppCommon::IVMRProfile>;

    static constexpr int kBuildDelayMs = 500;
    static constexpr int kAttributeDelayMs = 100;

    // Loads the folder tree: −1 the store's live tree, 0 the view cache's latest snapshot, a
    // positive value the snapshot at that moment (seconds since the epoch).
    StoreInfo(QObject* parent, const std::string& title, StorePtr store, ProfilePtr profile, int64_t snapshotTime);
    ~StoreInfo() override;

    // Starts following the store's folder changes; called on the row's final (GUI) thread once
    // it is in its list. A snapshot row never follows.
    void FollowChanges();
    bool IsFollowingChanges() const { return handler_ != nullptr; }

    QObject* GetRootFolderObject() const;
    StoreFolderInfo* GetRootFolder() const { return rootFolder_; }
    QObject* GetSource() const;
    QString GetLocationIcon() const;
    QString GetStoreColor() const { return storeColor_; }
    int GetViewMode() const { return viewMode_; }
    int GetProfileType() const;
    std::string GetTitle() const;
    StorePtr GetStore() const { return store_; }
    ProfilePtr GetProfile() const { return profile_; }
    int64_t GetSnapshotTime() const { return snapshotTime_; }
    // The store's type; read once when the row is built.
    int GetStoreType() const { return storeType_; }

    // Reads the two folder preferences again and rebuilds the tree for the current view mode,
    // keeping the check marks and tags by folder id.
    void RebuildTree();
    // Counts the tree rebuilds, for the tests of the coalescing.
    int GetRebuildCount() const { return rebuildCount_; }

public Q_SLOTS:
    void setViewMode(int viewMode);
    // Brings the backup up to date: an archive profile scans its archives and re-indexes, any
    // other profile queues a backup run.
    void syncProfile();

Q_SIGNALS:
    void viewModeChanged();

private:
    void HandleAttributeChange(const std::string& folderId,
                               const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder);
    void ScheduleRebuild();

    StorePtr store_;
    ProfilePtr profile_;
    IconInfoItem* source_ = nullptr;
    QString storeColor_;
    StoreFolderInfo* rootFolder_ = nullptr;
    int viewMode_ = 0;
    int storeType_ = 0;
    int64_t snapshotTime_ = -1;
    bool snapshotTree_ = false;
    // Set by the notification handler when it posts a rebuild, cleared once the rebuild ran.
    std::shared_ptr<std::atomic<bool>> pendingRebuild_;
    int rebuildCount_ = 0;
    std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationHandler> handler_;
};

// The folder preferences the rows read at every build.
struct FolderTreePreferences {
    bool mergeFolderPaths = true;
    bool hideEmptyFolder = false;
    static FolderTreePreferences Read();
};
