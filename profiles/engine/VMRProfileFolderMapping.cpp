// Folder mapping of a backup run: the backup store's folder tree follows the source store's
// (new, gone, renamed and moved folders), and every pending folder gets its backup folder.
#include <algorithm>
#include <ctime>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "assets/FolderHierarchyInfo.h"
#include "assets/ItemReport.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/VMRProfileBase.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationCancelled;
using DraveneCommon::OperationSuccess;

namespace {

constexpr char kOrphanFolderPrefix[] = "com.orvane.orphanfolderuid.";
constexpr int kPrepareUnreadableFolders = 3;

bool IsOrphanFolderUID(const std::string& uid)
{
    return uid.rfind(kOrphanFolderPrefix, 0) == 0;
}

void ErasePending(std::vector<std::pair<std::string, std::string>>& pending, const std::string& uid)
{
    auto found = std::find_if(pending.begin(), pending.end(), [&](const auto& entry) { return entry.first == uid; });
    if (found != pending.end())
        pending.erase(found);
}

// The depth past which a parent chain is taken as broken rather than walked on.
constexpr int kMaxCoveringDepth = 256;

}  // namespace

// The folder of that full name in the source's tree (one whose id changed is not gone); null when
// there is none.
static std::shared_ptr<IAssetFolder> FolderNamed(const std::shared_ptr<IAssetFolder>& folder,
                                                 const std::u16string& fullName, int depth = 0)
{
    if (!folder || depth > kMaxCoveringDepth)
        return nullptr;
    if (folder->GetFullName() == fullName)
        return folder;
    for (const auto& child : folder->GetSubFolders())
        if (auto found = FolderNamed(child, fullName, depth + 1))
            return found;
    return nullptr;
}

// The folders of the source tree that could not be read (their state unknown, such as a mailbox
// whose status the server did not give).
static size_t CountUnreadableFolders(const std::shared_ptr<IAssetFolder>& root)
{
    size_t count = 0;
    std::vector<std::pair<std::shared_ptr<IAssetFolder>, int>> pending;
    if (root)
        pending.emplace_back(root, 0);
    while (!pending.empty()) {
        auto [folder, depth] = std::move(pending.back());
        pending.pop_back();
        if (folder->GetAttributes() & FolderAttributeError)
            ++count;
        if (depth < kMaxCoveringDepth)
            for (const auto& child : folder->GetSubFolders())
                if (child)
                    pending.emplace_back(child, depth + 1);
    }
    return count;
}

void VMRProfileBase::ReportChosenFolderGone(const AssetStorePtr& sourceStore, const std::shared_ptr<IAssetFolder>& backupFolder)
{
    if (backupFolder && FolderNamed(sourceStore->GetRootFolder(FolderTypeRoot), backupFolder->GetFullName()))
        return;
    ++chosenFoldersGone;
    // A file store's folder is a file or directory of the disk; a server's is a mailbox.
    const bool onDisk = SourcePresence(sourceStore->GetStorePath()).OnDisk();
    const std::u16string why = std::u16string(u"it is no longer in the source (") +
                               (onDisk ? u"its file was removed from the disk" : u"it was deleted on the server") + u")";
    if (!backupFolder) {
        LogLine(u"[Error] A chosen folder that was never backed up: " + why + u".", true);
        return;
    }
    const uint64_t held = backupFolder->GetAssetCount();
    LogLine(GoneFolderLine(u"[Error]", backupFolder->GetFullName(),
                           why + u", so it is not backed up. The backup keeps the " +
                               DraveneStringUtilities::UTF8ToWide(std::to_string(held)) +
                               (held == 1 ? u" item" : u" items") + u" it holds of it."),
            true);
}

bool VMRProfileBase::NewFolderIsCovered(const std::shared_ptr<IAssetFolder>& folder)
{
    // The nearest parent that can hold items decides. The root and containers of nothing are
    // never ticked by default, as none of their own items are copied: they hand the choice on,
    // and the root stands for the whole account, which the new-folder option covers.
    auto parent = folder ? folder->GetParentFolder() : nullptr;
    for (int depth = 0; parent && depth < kMaxCoveringDepth; ++depth) {
        int status = 0;
        const bool known = GetFolderQueryStatus(parent->GetFolderId(), status);
        if (known && status == 1)
            return true;
        const bool container = parent->GetFolderType() == FolderTypeRoot ||
                               (parent->GetAttributes() & FolderAttributeNoSelect) != 0;
        if (!container)
            return false;
        parent = parent->GetParentFolder();
    }
    return !parent;
}

int VMRProfileBase::ReloadPendingFolders()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return DraveneCommon::OperationFailed;
    std::set<std::string> uids;
    const int result = GetFoldersWithQueryStatus(1, uids);
    pendingFolders.clear();
    for (const auto& uid : uids)
        pendingFolders.emplace_back(uid, std::string());
    return result;
}

std::vector<std::pair<std::string, std::string>> VMRProfileBase::GetPendingFolders()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    return pendingFolders;
}

int VMRProfileBase::SyncFolders(std::shared_ptr<DraveneCommon::IProgressPresenter> presenter,
                                AssetStorePtr sourceStore, bool storeIsOpen)
{
    auto backup = FirstStoreOfRole(StoreRoleViewCache);
    if (!backup || !sourceStore)
        return DraveneCommon::OperationFailed;
    auto log = GetLogger();
    std::lock_guard<std::recursive_mutex> sourceLock(sourceStore->GetStoreLock());

    if (storeIsOpen) {
        std::set<std::string> unselected;
        int prepared = GetFoldersWithQueryStatus(0, unselected);
        if (prepared == OperationSuccess)
            prepared = sourceStore->PrepareFolders(unselected, presenter, syncCancel, log);
        if (prepared == kPrepareUnreadableFolders) {
            LogLine(u"[Warning] Some folders could not be read from source.");
        } else if (prepared == OperationCancelled) {
            return OperationCancelled;
        } else if (prepared != OperationSuccess) {
            DV_LOG(DraveneCommon::LogDiagnostic, "%s VMRProfileBase::SyncFolders - sourceStore->PrepareFolders failed\n");
            return prepared;
        }
    }
    if (auto root = sourceStore->GetRootFolder(FolderTypeRoot)) {
        std::shared_ptr<void> snapshot = BuildFolderHierarchyInfo(root);
        PostNotification(std::make_shared<VMRProfileSourceFolderHierarchySnapshotNotification>(shared_from_this(),
                                                                                               snapshot));
    }

    std::lock_guard<std::recursive_mutex> backupLock(backup->GetStoreLock());
    sourceStore->ResetFolderStates(backup);
    if (IsRunCancelled())
        return OperationCancelled;

    LogLine(u"[Info] Mapping updates to folders.");
    const bool autoBackup = GetAutoBackupNewFolders();
    bool newFolderDetected = false;
    for (const auto& change : sourceStore->UpdateFolderStates()) {
        if (IsOrphanFolderUID(change.folderId))
            continue;
        int err = OperationSuccess;
        switch (change.kind) {
        case FolderStateRemoved: {
            auto gone = std::dynamic_pointer_cast<IAssetFolderMutable>(backup->GetFolderById(change.folderId));
            int chosen = 0;
            const bool isChosen = GetFolderQueryStatus(change.folderId, chosen) && chosen == 1;
            // A folder the source still lists but could not read (its id is then not its own) is
            // not gone: its backup, its history and its choice are kept for the next run.
            if (auto listed = gone ? FolderNamed(sourceStore->GetRootFolder(FolderTypeRoot), gone->GetFullName())
                                   : nullptr;
                listed && (listed->GetAttributes() & FolderAttributeError)) {
                if (isChosen) {
                    ++chosenFoldersGone;
                    LogLine(u"[Error] Folder " + gone->GetFullName() +
                                u" could not be read in this run (details above): it is not backed up in this run. "
                                u"The backup keeps what it holds of it, and the folder stays chosen.",
                            true);
                }
                std::lock_guard<std::recursive_mutex> data(dataMutex);
                ErasePending(pendingFolders, change.folderId);
                break;
            }
            if (isChosen)
                ReportChosenFolderGone(sourceStore, gone);
            // A folder that comes back later starts afresh.
            sourceStore->ClearAssetQuery(change.folderId);
            UpdateFolderQueryStatuses({{change.folderId, 2}}, false);
            {
                std::lock_guard<std::recursive_mutex> data(dataMutex);
                ErasePending(pendingFolders, change.folderId);
            }
            if (gone)
                err = gone->DeleteAssetFolder(Utilities::GetUUID(), syncCancel, log);
            break;
        }
        case FolderStateRenamed:
            if (auto renamed = std::dynamic_pointer_cast<IAssetFolderMutable>(backup->GetFolderById(change.folderId)))
                err = renamed->RenameAssetFolder(DraveneStringUtilities::UTF8ToWide(change.detail), syncCancel, log);
            break;
        case FolderStateMoved: {
            auto parent = std::dynamic_pointer_cast<IAssetFolderMutable>(backup->GetFolderById(change.detail));
            if (!parent)
                err = backup->MapAssetFolder(sourceStore->GetFolderById(change.detail), true, syncCancel, log, parent);
            auto moved = std::dynamic_pointer_cast<IAssetFolderMutable>(backup->GetFolderById(change.folderId));
            if (err == OperationSuccess && moved && parent)
                err = moved->MoveAssetFolder(parent, syncCancel, log);
            break;
        }
        case FolderStateAdded: {
            int known = 0;
            if (GetFolderQueryStatus(change.folderId, known))
                break;
            if (!autoBackup) {
                newFolderDetected = true;
                break;
            }
            if (auto folder = sourceStore->GetFolderMutableById(change.folderId)) {
                // A folder the backup holds under its name that could not be read now has an id
                // that is not its own: it is not taken for a new folder.
                if ((folder->GetAttributes() & FolderAttributeError) &&
                    FolderNamed(backup->GetRootFolder(FolderTypeRoot), folder->GetFullName()))
                    break;
                if (!NewFolderIsCovered(folder)) {
                    newFolderDetected = true;
                    break;
                }
                std::shared_ptr<IAssetFolderMutable> mapped;
                err = backup->MapAssetFolder(folder, true, syncCancel, log, mapped);
                if (err == OperationSuccess && mapped) {
                    std::lock_guard<std::recursive_mutex> data(dataMutex);
                    pendingFolders.emplace_back(change.folderId, mapped->GetFolderId());
                }
            }
            UpdateFolderQueryStatuses({{change.folderId, 1}}, false);
            break;
        }
        default:
            break;
        }
        if (err != OperationSuccess)
            return err;
    }

    auto pending = GetPendingFolders();
    std::vector<std::pair<std::string, std::string>> gone;
    for (auto& entry : pending) {
        auto folder = sourceStore->GetFolderById(entry.first);
        if (!folder) {
            gone.push_back(entry);
            continue;
        }
        if (!entry.second.empty())
            continue;
        std::shared_ptr<IAssetFolderMutable> mapped;
        // A folder that does not map now keeps its empty id; the copy maps it again.
        if (backup->MapAssetFolder(folder, true, syncCancel, log, mapped) == OperationSuccess && mapped) {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            for (auto& stored : pendingFolders)
                if (stored.first == entry.first && stored.second.empty()) {
                    stored.second = mapped->GetFolderId();
                    break;
                }
        }
    }
    // A source that could not read some of its folders may hold the chosen folder among them, under
    // an id it cannot give now: such a folder is not said to be deleted, and stays chosen.
    const size_t unreadable = gone.empty() ? 0 : CountUnreadableFolders(sourceStore->GetRootFolder(FolderTypeRoot));
    for (const auto& entry : gone) {
        auto backupFolder = backup->GetFolderById(entry.second.empty() ? entry.first : entry.second);
        if (unreadable > 0) {
            ++chosenFoldersGone;
            const std::u16string count = DraveneStringUtilities::UTF8ToWide(std::to_string(unreadable));
            LogLine(u"[Error] " +
                        (backupFolder ? u"Folder " + backupFolder->GetFullName() + u" was"
                                      : std::u16string(u"A chosen folder that was never backed up was")) +
                        u" not found in the source, which could not read " + count +
                        u" of its folders (details above): it may be one of them. It is not backed up in this run "
                        u"and stays chosen.",
                    true);
        } else {
            ReportChosenFolderGone(sourceStore, backupFolder);
        }
        {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            auto found = std::find(pendingFolders.begin(), pendingFolders.end(), entry);
            if (found != pendingFolders.end())
                pendingFolders.erase(found);
        }
        if (unreadable == 0)
            UpdateFolderQueryStatuses({{entry.first, 2}}, false);
    }

    if (newFolderDetected && !autoBackup)
        PostNotification(std::make_shared<VMRProfileNewFolderDetectedNotification>(shared_from_this()));
    return OperationSuccess;
}

}  // namespace VMRAppCommon
