// What the opening of an archive store repairs on disk: a category split cut short between its
// renames, and side tables that do not match the archive folders.
#include <sqlite3.h>

#include <algorithm>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveStore.h"
#include "stores/archive/StoreHelper.h"
#include "streams/fs/OperationStatus.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;

namespace {

constexpr int kStoredItemTypes[] = {FolderRecord, Email, Contact, CalendarEvent, Note};
// A tree deeper than eight digit pairs is not an archive tree.
constexpr int kMaxSplitDepth = 8;

}  // namespace

bool ArchiveStore::ResumeInterruptedSplit()
{
    auto steps = GetArchiveFileSteps();
    const DVPath dataPath = storageLocation->GetDataPath();
    const DVPath temp = dataPath.Combine("_00_");
    if (StoreHelper::CheckFileExists(storageLocation, "_00_", true) != 1)
        return true;
    DV_LOG(LogDiagnostic, "%s SplitHeirarchy seems to have been interrupted, attempting to resume.\n");
    std::string holder = "_00_";
    for (int level = 0; level < kMaxSplitDepth && StoreHelper::CheckFileExists(storageLocation, holder + "/00", true) == 1;
         ++level)
        holder += "/00";
    bool completed = false;
    const std::string first = holder + "/00.orv";
    if (StoreHelper::CheckFileExists(storageLocation, first, false) == 1) {
        std::shared_ptr<DVDataStreamIn> opened;
        steps->OpenStream(CombineRelative(dataPath, first), opened, 0);
        ArchiveHeader header;
        if (!ReadArchiveHeader(std::dynamic_pointer_cast<DVDataReadable>(opened), &header, nullptr))
            return false;
        const std::string category = GetItemTypeFolderName(header.ItemType);
        const int present = category.empty() ? 0 : StoreHelper::CheckFileExists(storageLocation, category, true);
        const DVPath categoryPath = dataPath.Combine(category);
        if (category.empty()) {
            completed = false;
        } else if (present != 1) {
            completed = steps->CreateFolder(categoryPath) == DVFileSystem::Success &&
                        steps->Rename(temp, categoryPath.Combine("00")) == DVFileSystem::Success;
        } else if (StoreHelper::CheckFileExists(storageLocation, category + "/00", true) != 1 &&
                   StoreHelper::CheckFileExists(storageLocation, category + "/00.orv", false) != 1) {
            completed = steps->Rename(temp, categoryPath.Combine("00")) == DVFileSystem::Success;
        }
        if (completed) {
            IncrementHierarchyLevel(header.ItemType);
            RaiseOutArchiveIDToDepth(header.ItemType);
        }
    }
    if (!completed) {
        DV_LOG(LogError, "%s ERROR: [Error] Unable to fix splitheirarchy in backup-archive, renaming the path seems to "
                         "have been interrupted, attempting to resume\n");
        for (int n = 1; n < 1000; ++n) {
            const std::string aside = "_00_" + std::to_string(n);
            if (StoreHelper::CheckFileExists(storageLocation, aside, true) != 1) {
                steps->Rename(temp, dataPath.Combine(aside));
                break;
            }
        }
    }
    return true;
}

void ArchiveStore::RaiseOutArchiveIDToDepth(int itemType)
{
    std::lock_guard<std::recursive_mutex> hold(tableLock);
    const int depth = GetHierarchyLevel(itemType);
    if (depth <= 0 || depth >= 8)
        return;
    const uint64_t first = uint64_t(1) << (8 * depth);
    if (GetOutArchiveID(itemType) >= first)
        return;
    outArchiveIds[itemType] = first;
    RunSideTableStatement("INSERT OR REPLACE INTO `VMRAssetStore.OutArchiveIDs` (ItemType, ArchiveID) VALUES (?,?);",
                          itemType, first);
}

void ArchiveStore::ResetSideTablesFromDisk(bool all)
{
    std::lock_guard<std::recursive_mutex> holdItems(itemLock);
    std::lock_guard<std::recursive_mutex> holdCache(archiveCacheLock);
    archiveCache.Clear();
    std::lock_guard<std::recursive_mutex> hold(tableLock);
    for (int type : kStoredItemTypes) {
        uint64_t last = 0;
        int levels = 0;
        const DVPath category = storageLocation->GetDataPath().Combine(GetItemTypeFolderName(type));
        const bool present = StoreHelper::CheckFileExists(storageLocation, GetItemTypeFolderName(type), true) == 1;
        if (present && !StoreHelper::FindLastArchive(category, &last, &levels))
            continue;
        if (!present && !all)
            continue;
        if (!all) {
            // A crash after a split's last rename and before its depth was recorded leaves the
            // tree one level deeper than the table says: every address of the type would miss.
            if (levels <= GetHierarchyLevel(type))
                continue;
            last = std::max(last, GetOutArchiveID(type));
        }
        // A tree of depth d exists because id 0x100 to the power d was given out.
        if (levels > 0 && levels < 8)
            last = std::max(last, uint64_t(1) << (8 * levels));
        hierarchyLevels[type] = static_cast<uint8_t>(levels);
        outArchiveIds[type] = last;
        if (all) {
            // The highest archive takes the next item unless it is full already.
            auto archive = OpenCachedLocked(type, last, false);
            if (archive && (archive->GetDataEnd() > maxArchiveSize ||
                            (maxItemsPerArchive > 0 && archive->GetItemCount() >= uint64_t(maxItemsPerArchive))))
                ++last;
            archive.reset();
            archiveCache.Clear();
        }
        outArchiveIds[type] = last;
        RunSideTableStatement("INSERT OR REPLACE INTO `VMRAssetStore.OutArchiveIDs` (ItemType, ArchiveID) VALUES (?,?);",
                              type, last);
        RunSideTableStatement("INSERT OR REPLACE INTO `VMRAssetStore.HierarchyLevels` (ItemType, Hierarchy) VALUES (?,?);",
                              type, static_cast<uint64_t>(levels));
    }
}

}  // namespace DraveneMIMEEngineCommon
