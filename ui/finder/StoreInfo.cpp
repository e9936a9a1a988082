#include "ui/finder/StoreInfo.h"

#include <QPointer>
#include <QTimer>

#include <atomic>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "assets/StoreNotifications.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/sqlite/AppPreferences.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/ViewCacheTaskAccess.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/ListItems.h"
#include "ui/framework/SourceTypeColors.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr int kViewCacheStoreType = 17;
constexpr const char* kLocationIcon = "qrc:/Common/Resources/hard_disk_64.png";

bool ReadPreference(const char* key, bool fallback)
{
    bool value = fallback;
    try {
        if (DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences()) {
            if (preferences->GetValue<bool>(key, value) != 0)
                value = fallback;
        }
    } catch (...) {
        value = fallback;
    }
    return value;
}

}  // namespace

FolderTreePreferences FolderTreePreferences::Read()
{
    FolderTreePreferences preferences;
    preferences.mergeFolderPaths = ReadPreference("com.orvane.viewer.mergeFolderPaths", true);
    preferences.hideEmptyFolder = ReadPreference("com.orvane.viewer.hideEmptyFolder", false);
    return preferences;
}

StoreInfo::StoreInfo(QObject* parent, const std::string& title, StorePtr store, ProfilePtr profile,
                     int64_t snapshotTime)
    : QObject(parent), store_(std::move(store)), profile_(std::move(profile)), snapshotTime_(snapshotTime)
{
    storeType_ = store_ ? store_->GetStoreType() : -1;
    const int sourceType = profile_ ? profile_->GetSourceType() : storeType_;
    source_ = new IconInfoItem(this, GetSourceTypeIconPath(sourceType), title);
    storeColor_ = QString::fromStdString(GetSourceTypeColor(sourceType));

    std::shared_ptr<IAssetFolder> root = store_ ? store_->GetRootFolder(FolderTypeRoot) : nullptr;
    if (store_ && storeType_ == kViewCacheStoreType && snapshotTime_ >= 0) {
        // A snapshot is a tree of its own, fixed at its moment: it never follows the store.
        snapshotTree_ = true;
        root.reset();
        if (auto viewCache = std::dynamic_pointer_cast<VMRAppCommon::ITaskViewCacheStore>(store_)) {
            std::shared_ptr<IAssetFolder> atTime;
            if (viewCache->GetRootFolderAtTime(nullptr, snapshotTime_, atTime) == 0)
                root = atTime;
        }
    }
    if (root) {
        rootFolder_ = new StoreFolderInfo(this, this, root);
        const FolderTreePreferences preferences = FolderTreePreferences::Read();
        rootFolder_->BuildSubFolders(0, preferences.mergeFolderPaths, preferences.hideEmptyFolder);
        connect(this, &StoreInfo::viewModeChanged, rootFolder_, [this] { RebuildTree(); });
    }
}

StoreInfo::~StoreInfo()
{
    // A delivery in progress finishes before the removal returns; it touches nothing of the row.
    if (handler_)
        DVNotificationCenter::Instance()->RemoveHandler(handler_);
}

void StoreInfo::FollowChanges()
{
    if (handler_ || snapshotTree_ || !rootFolder_ || !store_)
        return;
    // The handler runs on the notification thread while the rows belong to the GUI thread (which
    // rebuilds and deletes them): it reads nothing of the rows and only posts, holding the row by
    // a guarded pointer that is read on the GUI thread alone.
    std::weak_ptr<IAssetStore> weakStore = store_;
    auto pending = std::make_shared<std::atomic<bool>>(false);
    QPointer<StoreInfo> target(this);
    pendingRebuild_ = pending;
    handler_ = std::make_shared<DVNotificationHandler>([weakStore, pending, target](
                                                           std::shared_ptr<IDVNotification> notification) {
        auto storeNotification = std::dynamic_pointer_cast<DVStoreNotificationBase>(notification);
        if (!storeNotification)
            return;
        StorePtr store = weakStore.lock();
        if (!store || storeNotification->GetStore().lock() != store)
            return;
        // A rebuild already on its way absorbs everything until it has run.
        if (pending->load())
            return;
        if (auto attribute = std::dynamic_pointer_cast<AssetFolderAttributeUpdateNotification>(notification)) {
            std::weak_ptr<IAssetFolder> folder = attribute->GetFolder();
            std::string folderId = attribute->GetFolderId();
            DraveneCommon::PostToGuiThread([target, folder, folderId] {
                if (target)
                    target->HandleAttributeChange(folderId, folder.lock());
            });
            return;
        }
        if (pending->exchange(true))
            return;
        DraveneCommon::PostToGuiThread([target] {
            if (target)
                target->ScheduleRebuild();
        });
    });
    DVNotificationCenter::Instance()->AddHandler(
        {AssetFolderCreateNotification::TypeId(), AssetFolderDeleteNotification::TypeId(),
         AssetFolderMoveNotification::TypeId(), AssetFolderAttributeUpdateNotification::TypeId()},
        handler_);
}

void StoreInfo::ScheduleRebuild()
{
    QTimer::singleShot(kBuildDelayMs, rootFolder_, [this] {
        RebuildTree();
        if (pendingRebuild_)
            pendingRebuild_->store(false);
    });
}

void StoreInfo::HandleAttributeChange(const std::string& folderId, const std::shared_ptr<IAssetFolder>& folder)
{
    if (!rootFolder_)
        return;
    // A merged entry shows its members' counts, so it refreshes with any of them.
    rootFolder_->VisitEntries([&](StoreFolderInfo* entry) {
        bool match = false;
        if (entry->IsGroup()) {
            for (StoreFolderInfo* member : entry->GetMembers()) {
                const auto memberFolder = member->GetFolder();
                match = match || (memberFolder && ((folder && memberFolder == folder) ||
                                                   (!folderId.empty() && memberFolder->GetFolderId() == folderId)));
            }
        } else if (const auto entryFolder = entry->GetFolder()) {
            match = (folder && entryFolder == folder) ||
                    (!folderId.empty() && entryFolder->GetFolderId() == folderId);
        }
        if (match)
            entry->ScheduleAttributeRefresh();
    });
}

void StoreInfo::RebuildTree()
{
    if (!rootFolder_)
        return;
    StoreFolderInfo::MarksById marks;
    rootFolder_->CollectMarks(marks);
    const FolderTreePreferences preferences = FolderTreePreferences::Read();
    rootFolder_->BuildSubFolders(viewMode_, preferences.mergeFolderPaths, preferences.hideEmptyFolder);
    rootFolder_->ApplyMarks(marks);
    ++rebuildCount_;
}

QObject* StoreInfo::GetRootFolderObject() const
{
    return rootFolder_;
}

QObject* StoreInfo::GetSource() const
{
    return source_;
}

QString StoreInfo::GetLocationIcon() const
{
    return QString::fromLatin1(kLocationIcon);
}

int StoreInfo::GetProfileType() const
{
    return profile_ ? profile_->GetProfileType() : -1;
}

std::string StoreInfo::GetTitle() const
{
    return Utf8Text(source_->GetDesc());
}

void StoreInfo::setViewMode(int viewMode)
{
    if (viewMode_ == viewMode)
        return;
    viewMode_ = viewMode;
    Q_EMIT viewModeChanged();
}

void StoreInfo::syncProfile()
{
    if (!profile_)
        return;
    if (profile_->GetProfileType() != VMRAppCommon::ProfileKindArchive) {
        VMRAppCommon::QueueProfileSync(profile_, true);
        return;
    }
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Scanning for new items in vlm ...");
    workflow->PushView("qrc:/ProgressView.qml", progress);
    if (auto shell = VMRAppCommon::GetActivityShell()) {
        if (auto main = shell->GetWorkflowViewModel())
            main->PushWorkflow(workflow, true, true);
    }
    ProfilePtr profile = profile_;
    DraveneCommon::RunDetached([profile, workflow, progress] {
        // One re-index after all the archives were scanned, however many brought new items.
        bool found = false;
        for (const auto& store : profile->GetStores(1)) {
            if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store))
                found = collection->ScanNewItems(progress, true) || found;
        }
        if (found) {
            progress->SetDetailText(u"Preparing view by indexing new items ...");
            if (auto base = std::dynamic_pointer_cast<VMRAppCommon::VMRProfileBase>(profile))
                base->ReIndex(false);
        }
        workflow->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Completed);
    });
}
