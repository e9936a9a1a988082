// The repair of one backup store: every item number up to the highest that any backup store or the
// view cache knows is looked up in the store, and each missing item is written back from another
// backup store, a duplicate of the same content, the source, or (for e-mail, when allowed) the
// headers the view cache remembers.
#include <algorithm>
#include <exception>

#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/MissingItemRepair.h"
#include "profiles/engine/VMRProfileBase.h"
#include "search/FinderRowFetch.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationCancelled;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationInterrupted;
using DraveneCommon::OperationSuccess;

namespace {

// Asset types of the detail tables with the content kind their single-row fetch takes.
constexpr std::pair<int, int32_t> kRepairDetailTables[] = {{2, 4}, {3, 2}, {4, 1}};

// The highest item number a view-cache table knows: its last row's BACKUPASSETTRACKID is the
// UUID text whose last eight bytes hold the number. A row whose id does not parse gives 0.
uint64_t HighestItemInViewCache(const std::shared_ptr<DVViewCacheAssetStore>& viewCache)
{
    uint64_t highest = 0;
    if (!viewCache)
        return highest;
    for (const auto& [assetType, kind] : kRepairDetailTables) {
        int64_t rowId = 0;
        {
            std::lock_guard<std::recursive_timed_mutex> hold(viewCache->GetViewCacheLock());
            rowId = viewCache->GetMaxRowID(assetType);
        }
        if (rowId <= 0)
            continue;
        auto row = CreateSingleRowDataHandler(viewCache, kind, rowId);
        TrackIdBytes trackId {};
        if (row && ParseBackupTrackId(row->backupAssetTrackId, trackId))
            highest = std::max(highest, TrackIdItemNumber(trackId));
    }
    return highest;
}

std::shared_ptr<std::vector<uint8_t>> RecoverFromCache(const std::shared_ptr<DVViewCacheAssetStore>& viewCache,
                                                       const ViewCacheItemRecord& record)
{
    if (!viewCache)
        return nullptr;
    auto folder = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(viewCache->GetFolderById(record.folderUID));
    if (!folder)
        return nullptr;
    try {
        auto bytes = folder->RecoverCachedMessage(ArchivedStorage::UUIDText(record.trackId.data()));
        return bytes && !bytes->empty() ? bytes : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

int VMRProfileBase::RepairStore(std::shared_ptr<ArchiveCollectionStore> target, bool allowCachedRecovery,
                                std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    auto log = GetLogger();
    auto say = [&log](const std::u16string& line) {
        if (log)
            log->Log(line, false, true);
    };
    const std::u16string banner(80, u'=');
    say(banner);
    say(u"Store Repair: Attempting to validate entire store and fix missing items.");
    say(banner);
    if (!target)
        return OperationFailed;
    const int opened = OpenStores(nullptr, cancel, ProfileOpenForBackup, false);
    struct CloseOnLeave {
        VMRProfileBase& profile;
        ~CloseOnLeave() { profile.CloseStores(); }
    } closer {*this};
    if (opened != OperationSuccess) {
        if (opened != OperationCancelled)
            say(u"[Error] Store Repair: Unable to open stores, can't fix missing items.");
        return opened;
    }
    const auto viewCache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(FirstStoreOfRole(StoreRoleViewCache));
    const auto source = FirstStoreOfRole(StoreRoleSource);
    CollectionStoreList others;
    uint64_t expected = target->GetMaxItemID(0);
    for (const auto& store : GetStores(StoreRoleBackup)) {
        auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store);
        if (!collection)
            continue;
        expected = std::max(expected, collection->GetMaxItemID(0));
        if (collection != target)
            others.push_back(collection);
    }
    expected = std::max(expected, HighestItemInViewCache(viewCache));
    if (progress)
        progress->SetTotal(static_cast<int64_t>(expected));
    say(DraveneStringUtilities::UTF8ToWide(std::to_string(expected)) +
        u" items expected in store, checking their CRCs.");

    int result = OperationSuccess;
    uint64_t missing = 0;
    uint64_t repaired = 0;
    uint64_t fromCache = 0;
    bool keepFixing = true;
    for (uint64_t id = 1; id <= expected; ++id) {
        CollectionItemCopy present;
        const int lookup = VMRAppCommon::FindItemInStores({target}, cancel, id, false, present);
        if (lookup == OperationInterrupted)
            return OperationInterrupted;
        if (!(lookup == OperationSuccess && present.itemId == id)) {
            ++missing;
            if (keepFixing) {
                bool written = false;
                bool recreated = false;
                bool attempted = true;
                CollectionItemCopy copy;
                const bool haveCopy = VMRAppCommon::FindItemInStores(others, cancel, id, false, copy) == OperationSuccess;
                ArchiveItemAddress folder;
                if (haveCopy)
                    folder = MapItemFolderIntoTarget(copy.store, copy.folder, target, log);
                if (!folder.IsNull()) {
                    written = PushItemCopy(target, copy.data, copy.properties, copy.itemType, copy.kind, folder, id);
                } else {
                    RecordedItemRecovery recovery;
                    recovery.target = target;
                    recovery.stores = others;
                    recovery.source = source;
                    recovery.viewCache = viewCache;
                    recovery.cancel = cancel;
                    recovery.logger = log;
                    recovery.content = haveCopy ? copy.data : nullptr;
                    if (allowCachedRecovery)
                        recovery.rebuild = [&](const ViewCacheItemRecord& record) {
                            auto data = RecoverFromCache(viewCache, record);
                            if (data)
                                say(u"\n[Warning] Unable to read following asset from archive. Partially "
                                    u"recovered from cached data: " +
                                    record.description + u"\n");
                            return data;
                        };
                    ViewCacheItemRecord record;
                    switch (RecoverRecordedItem(recovery, id, record)) {
                    case RecordedItemOutcome::NoRecord:
                        say(u"[Warning] Unable to fetch asset-details from cache, we won't be able to entirely "
                            u"complete the store.");
                        result = 3;
                        attempted = false;
                        break;
                    case RecordedItemOutcome::NoFolder:
                        result = 3;
                        say(u"\n[Warning] Unable to get source or backup folder. Failed to recover following item: " +
                            record.description + u"\n");
                        attempted = false;
                        break;
                    case RecordedItemOutcome::NoContent:
                        result = 3;
                        say(u"\n[Warning] Unable to recover following item. Failed to fix following missing item." +
                            record.description + u"\n");
                        attempted = false;
                        break;
                    case RecordedItemOutcome::WriteFailed:
                        break;
                    case RecordedItemOutcome::Recreated:
                        recreated = true;
                        written = true;
                        break;
                    case RecordedItemOutcome::Written:
                        written = true;
                        break;
                    }
                }
                if (attempted && !written) {
                    say(u"[Error] Unable to write asset to backup destination, fix attempts failed");
                    keepFixing = false;
                    result = OperationFailed;
                } else if (written) {
                    ++repaired;
                    if (recreated) {
                        ++fromCache;
                        result = 3;
                    }
                }
            }
        }
        if (progress)
            progress->AddProgress(1);
        if (cancel && cancel->IsCancelled()) {
            say(u"Operation Canceled.\n");
            return OperationCancelled;
        }
    }
    if (missing > 0) {
        auto number = [](uint64_t value) { return DraveneStringUtilities::UTF8ToWide(std::to_string(value)); };
        say(u"Detected missing data in store for " + number(missing) + u" items");
        say(u"Repaired missing data for " + number(repaired) + u" items");
        if (fromCache > 0)
            say(u"Generated data from cache for " + number(fromCache) + u" items to complete");
    }
    say(repaired == missing ? u"[Success] Operation completed successfully.\n"
                            : u"[Warning] Backup archive has incomplete data.\n");
    return result;
}

}  // namespace VMRAppCommon
