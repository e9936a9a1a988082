// Copying the folder records a mirror lacks, record by record at the same addresses, and the
// rewrite of an archive that no longer takes items into a writable copy.
#include <sqlite3.h>

#include <cstring>
#include <functional>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteStatement.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveStore.h"
#include "stores/archive/StoreHelper.h"
#include "streams/ContainerData.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/OperationStatus.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;

namespace {

std::string FolderSyncStatus(sqlite3* database)
{
    std::string text;
    auto statement = DraveneCommon::SQLitePrepareStatement(
        database, "SELECT `VALUE` from `DBSchemaInfo` WHERE `KEY`='FOLDERSYNC_STATUS'", -1);
    if (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        DraveneCommon::SQLiteColumnText(statement, 0, text);
    return text;
}

UUIDBytes ParentBytesOf(const IndexEntry& entry)
{
    UUIDBytes bytes;
    std::memcpy(bytes.data(), entry.ItemUUID, bytes.size());
    return bytes;
}

constexpr const char* kRewriteSuffix = ".tmp";
constexpr int kMaxRewriteScanDepth = 9;

}  // namespace

bool ArchiveStore::SyncFolders(const std::shared_ptr<ArchiveStore>& target)
{
    if (!target)
        return false;
    const std::string sourceStatus = FolderSyncStatus(database);
    if (!sourceStatus.empty() && sourceStatus == FolderSyncStatus(target->database)) {
        DV_LOG(LogDiagnostic, "%s ArchiveStore::SyncFolders - Skipped folder sync from %s to %s\n",
               storageLocation->GetLocationId().c_str(), target->storageLocation->GetLocationId().c_str());
        return true;
    }
    uint64_t i = target->GetOutArchiveID(FolderRecord);
    auto targetArchive = target->OpenArchive(FolderRecord, i);
    if ((!targetArchive || targetArchive->GetItemCount() == 0) && i > 0) {
        // An output archive made just before a crash (or a roll-over) holds nothing yet.
        targetArchive.reset();
        target->ClearArchiveCache();
        --i;
        {
            std::lock_guard<std::recursive_mutex> hold(target->tableLock);
            target->outArchiveIds[FolderRecord] = i;
        }
        target->RunSideTableStatement(
            "INSERT OR REPLACE INTO `VMRAssetStore.OutArchiveIDs` (ItemType, ArchiveID) VALUES (?,?);", FolderRecord, i);
        targetArchive = target->OpenArchive(FolderRecord, i);
    }
    if (!targetArchive || targetArchive->GetItemCount() == 0) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::SyncFolders - Sync failiure, unable to read destination folders.\n");
        return false;
    }
    const uint64_t sourceOut = GetOutArchiveID(FolderRecord);
    if (sourceOut < i)
        return true;
    if (sourceOut == i) {
        auto sourceArchive = OpenArchive(FolderRecord, i);
        if (sourceArchive && sourceArchive->GetItemCount() <= targetArchive->GetItemCount())
            return true;
    }
    if (targetArchive->IsLocked() || targetArchive->GetHeader().Version != kCurrentArchiveVersion) {
        DV_LOG(LogDiagnostic, "%s ArchiveStore::SyncFolders - A folder info is locked for changes, removing it .\n");
        const bool holdsItems = targetArchive->GetItemCount() > 0;
        targetArchive.reset();
        if (holdsItems && !target->RewriteArchive(FolderRecord, i)) {
            DV_LOG(LogError, "%s ERROR: ArchiveStore::SyncFolders - Unable to fix a locked folder ORV.\n");
            return false;
        }
    }
    targetArchive.reset();
    target->SetFolderState(0);
    for (uint64_t j = i; j <= GetOutArchiveID(FolderRecord); ++j) {
        auto source = OpenArchive(FolderRecord, j);
        if (!source)
            continue;
        if (j == target->GetOutArchiveID(FolderRecord) + 1)
            target->AllocateArchiveID(FolderRecord);
        auto destination = target->OpenOutArchive(FolderRecord);
        if (!destination) {
            DV_LOG(LogError, "%s ERROR: Sync folder failiure, unable to write to destination.\n");
            return false;
        }
        if (source->GetHeader().ArchiveID != destination->GetHeader().ArchiveID) {
            DV_LOG(LogError, "%s ERROR: Sync folder failiure, cannot keep src and dst ids the same.\n");
            return false;
        }
        ArchiveItemAddress last;
        bool copied = false;
        for (uint64_t n = destination->GetItemCount(); n < source->GetItemCount(); ++n) {
            auto record = source->GetItem(static_cast<uint32_t>(n));
            auto payload = record ? record->GetDataStream() : nullptr;
            if (!payload) {
                DV_LOG(LogError, "%s ERROR: Sync folder failiure, unable to write to destination.\n");
                return false;
            }
            const IndexEntry& entry = record->GetEntry();
            const int64_t itemId = destination->PushItem(payload, record->GetProperties(),
                                                         destination->GetHeader().ItemType, entry.Address.Kind,
                                                         ParentBytesOf(entry), 0);
            if (itemId < 0) {
                DV_LOG(LogError, "%s ERROR: Sync folder failiure, unable to write to destination.\n");
                return false;
            }
            const ArchiveItemAddress pushed {destination->GetHeader().ItemType, entry.Address.Kind,
                                             static_cast<uint32_t>(itemId), destination->GetHeader().ArchiveID};
            if (!(pushed == entry.Address)) {
                DV_LOG(LogError, "%s ERROR: Sync folder failiure, uuids change when adding folder to dest.\n");
                return false;
            }
            last = pushed;
            copied = true;
        }
        if (copied) {
            destination->FlushIndex();
            auto statement = DraveneCommon::SQLitePrepare(
                target->database,
                "INSERT OR REPLACE INTO `DBSchemaInfo`(`KEY`,`VALUE`) VALUES('FOLDERSYNC_STATUS',?);", -1,
                AddressText(last));
            if (statement)
                DraveneCommon::SQLiteStepToDone(statement);
        }
    }
    return true;
}

bool ArchiveStore::RewriteArchive(int itemType, uint64_t archiveId)
{
    auto archive = OpenArchive(itemType, archiveId);
    if (!archive)
        return false;
    const std::string relative = StoreHelper::MakeArchivePath(itemType, GetHierarchyLevel(itemType), archiveId);
    const std::string copyRelative = relative + kRewriteSuffix;
    const DVPath dataPath = storageLocation->GetDataPath();
    const DVPath original = CombineRelative(dataPath, relative);
    const DVPath copyPath = CombineRelative(dataPath, copyRelative);
    // A copy left by an earlier attempt is not an archive anybody reads.
    DVFileSystem::Remove(copyPath);
    auto copy = ConstructArchive(collectionId, storageLocation, copyRelative, static_cast<uint32_t>(archiveId),
                                 static_cast<uint16_t>(itemType), storeKey, wrappedStoreKey, true);
    if (!copy)
        return false;
    bool complete = true;
    for (uint64_t n = 0; n < archive->GetItemCount() && complete; ++n) {
        auto item = archive->GetItem(static_cast<uint32_t>(n));
        if (!item) {
            complete = false;
            break;
        }
        const PropertyMap properties = item->GetProperties();
        std::shared_ptr<DVDataStreamIn> payload;
        if (properties.count(DeletionTime))
            payload = std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>());
        else
            payload = item->GetDataStream();
        const IndexEntry& entry = item->GetEntry();
        const int64_t itemId = payload ? copy->PushItem(payload, properties, copy->GetHeader().ItemType,
                                                        entry.Address.Kind, ParentBytesOf(entry), entry.CollectionID)
                                       : -1;
        const ArchiveItemAddress pushed {copy->GetHeader().ItemType, entry.Address.Kind, static_cast<uint32_t>(itemId),
                                         copy->GetHeader().ArchiveID};
        complete = itemId >= 0 && pushed == entry.Address;
    }
    const bool flushed = complete && copy->FlushIndex();
    copy.reset();
    if (!flushed) {
        DVFileSystem::Remove(copyPath);
        return false;
    }
    std::lock_guard<std::recursive_mutex> holdItems(itemLock);
    std::lock_guard<std::recursive_mutex> holdCache(archiveCacheLock);
    archiveCache.Remove({itemType, archiveId});
    archive.reset();
    // One step where the storage offers it: a crash leaves the old archive or the new one.
    auto steps = GetArchiveFileSteps();
    int status = steps->RenameReplacing(copyPath, original);
    if (status == DVFileSystem::NotSupported) {
        // Elsewhere the copy keeps its name until the original is gone; the opening finishes the
        // swap when a crash comes in between.
        if (steps->Remove(original) != DVFileSystem::Success)
            return false;
        status = steps->Rename(copyPath, original);
    }
    return status == DVFileSystem::Success;
}

void ArchiveStore::FinishInterruptedRewrites()
{
    const DVPath dataPath = storageLocation->GetDataPath();
    auto steps = GetArchiveFileSteps();
    // A folder repair cut short: its scratch copy is complete only once the live folder archives
    // were moved aside, so it replaces them then and is dropped otherwise.
    const bool scratch = StoreHelper::CheckFileExists(storageLocation, "TempFolders", true) == 1;
    if (scratch) {
        if (StoreHelper::CheckFileExists(storageLocation, "Folders", true) == 1)
            steps->RemoveAll(dataPath.Combine("TempFolders"));
        else
            steps->Rename(dataPath.Combine("TempFolders"), dataPath.Combine("Folders"));
    }
    const std::u16string suffix = u".orv.tmp";
    std::function<void(const DVPath&, int)> visit = [&](const DVPath& folder, int depth) {
        if (depth > kMaxRewriteScanDepth)
            return;
        std::vector<DVFileSystem::DVDirectoryEntry> entries;
        try {
            for (DVFileSystem::DVDirectoryIterator at(folder), end; !at.Equal(end); at.Increment())
                entries.push_back(*at);
        } catch (...) {
            return;
        }
        for (const auto& entry : entries) {
            const std::u16string& text = entry.path.path;
            if (entry.isFolder) {
                visit(entry.path, depth + 1);
            } else if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
                const DVPath archivePath(entry.path.traits, text.substr(0, text.size() - 4));
                bool exists = false, isFolder = false;
                steps->CheckExists(archivePath, &exists, &isFolder);
                if (exists)
                    DVFileSystem::Remove(entry.path);
                else
                    steps->Rename(entry.path, archivePath);
            }
        }
    };
    if (StoreHelper::CheckFileExists(storageLocation, "Folders", true) == 1)
        visit(dataPath.Combine("Folders"), 0);
}

}  // namespace DraveneMIMEEngineCommon
