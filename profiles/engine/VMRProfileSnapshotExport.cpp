// The snapshot of a profile's backup on a USB drive: an archive store of its own, identified by
// the profile's UID. A run checks the prefix the snapshot holds against the collection, item id by
// item id, then appends what it lacks; it never rebuilds the snapshot from scratch. The snapshot
// is encrypted like the backup, with the backup's store key.

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

#include "assets/StorageLocation.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/watch/PreventSleep.h"
#include "profiles/engine/CollectionWindowReader.h"
#include "profiles/engine/MissingItemRepair.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/Archive.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveStoreIterator.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "streams/security/RSAEncryption.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using ArchivedStorage::ArchiveItem;
using ArchivedStorage::ArchiveStoreIterator;

namespace {

constexpr int kSnapshotFirstType = ArchivedStorage::Email;
constexpr int kSnapshotLastType = ArchivedStorage::Note;
// Appended items synced together: at most this many, or about this many stored bytes.
constexpr uint64_t kSnapshotGroupItems = 500;
constexpr uint64_t kSnapshotGroupBytes = 64ull << 20;
// The collection's own bookkeeping property; a snapshot item is pushed without it.
constexpr int32_t kCollectionOnlyProperty = -2;

void SnapshotLog(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::string& text)
{
    if (logger)
        logger->Log(std::u16string(text.begin(), text.end()), false, true);
}

bool SnapshotItemsMatch(const std::shared_ptr<ArchiveItem>& source, const std::shared_ptr<ArchiveItem>& snapshot)
{
    const auto& a = source->GetEntry();
    const auto& b = snapshot->GetEntry();
    return a.Address.ItemType == b.Address.ItemType && a.Address.Kind == b.Address.Kind &&
           a.DataLength == b.DataLength && a.ContentCrc == b.ContentCrc &&
           std::equal(std::begin(a.ItemUUID), std::end(a.ItemUUID), std::begin(b.ItemUUID));
}

ArchivedStorage::ArchiveItemAddress ParentOf(const std::shared_ptr<ArchiveItem>& item)
{
    ArchivedStorage::ArchiveItemAddress parent;
    static_assert(sizeof parent == sizeof item->GetEntry().ItemUUID);
    std::memcpy(&parent, item->GetEntry().ItemUUID, sizeof parent);
    return parent;
}

// An item that no collection holds, rebuilt into the snapshot from what the view cache remembers of
// it; one that cannot be is left out with its line, and the copy goes on. True when written.
bool RecoverIntoSnapshot(const RecordedItemRecovery& recovery, uint64_t id)
{
    const auto& logger = recovery.logger;
    ViewCacheItemRecord record;
    const RecordedItemOutcome outcome = RecoverRecordedItem(recovery, id, record);
    switch (outcome) {
    case RecordedItemOutcome::NoRecord:
        SnapshotLog(logger, "[Warning] Unable to fetch asset from viewcache, we won't be able to entirely complete the "
                            "store.");
        break;
    case RecordedItemOutcome::NoFolder:
        if (logger)
            logger->Log(u"[Warning] Unable to get source or backup folder, fix attempts failed for following item: " +
                            record.description,
                        false, true);
        break;
    case RecordedItemOutcome::NoContent:
        if (logger)
            logger->Log(u"[Warning] Unable to get item from source, fix attempts failed for following item: " +
                            record.description,
                        false, true);
        break;
    case RecordedItemOutcome::WriteFailed:
        SnapshotLog(logger, "[Error] Unable to write asset to backup destination, fix attempts failed");
        break;
    default:
        return true;
    }
    return false;
}

}  // namespace

int VMRProfileBase::ExportSnapshot(std::shared_ptr<StorageLocation> location,
                                   std::shared_ptr<DraveneCommon::IProgressPresenter> presenter,
                                   std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                   std::shared_ptr<std::vector<uint8_t>> storeKey,
                                   std::shared_ptr<RSAEncryption> publicKey)
{
    const int current = status.load();
    if ((current != ProfileReady && current != ProfileSyncRunning) || !location)
        return 2;
    // A snapshot of an encrypted backup is encrypted with the backup's key; without the key (the
    // application is locked) nothing may be copied, or the items would land in the clear.
    if (!storeKey) {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        bool protectedBackup = false;
        for (const auto& [uid, row] : stores) {
            if (row->storeRole != StoreRoleBackup)
                continue;
            protectedBackup = protectedBackup || (row->flags & 1) != 0 || row->storeKey;
            if (row->storeKey && !storeKey) {
                storeKey = row->storeKey;
                if (row->storePublicKey)
                    publicKey = std::make_shared<RSAEncryption>(row->storePublicKey);
            }
        }
        if (protectedBackup && !storeKey) {
            SnapshotLog(GetLogger(),
                        "[Error] Failed to copy snapshot to USB Drive because the backup is encrypted and its key is "
                        "not available.");
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: VMRProfileBase::ExportSnapshot - the store key of an encrypted backup is not held\n");
            return 5;
        }
    }

    const int opened = OpenStores(nullptr, cancel, ProfileOpenAllButSource, true);
    if (opened != 0) {
        if (opened == 2)
            SnapshotLog(GetLogger(), "[Error] Failed to copy snapshot to USB Drive because stores could not be opened.");
        return opened;
    }
    AcquireOperationLockCancelling();
    DraveneCommon::BeginPreventSleep("com.orvane.preventsleep");
    int result = 2;
    if (status.load() != ProfileTerminated)
        result = WriteSnapshot(location, presenter, cancel, storeKey, publicKey);
    DraveneCommon::EndPreventSleep();
    operationMutex.unlock();
    CloseStores();
    return result;
}

int VMRProfileBase::WriteSnapshot(const std::shared_ptr<StorageLocation>& location,
                                  const std::shared_ptr<DraveneCommon::IProgressPresenter>& presenter,
                                  const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                  std::shared_ptr<std::vector<uint8_t>> storeKey, std::shared_ptr<RSAEncryption> publicKey)
{
    std::vector<std::shared_ptr<ArchiveCollectionStore>> collections;
    for (const auto& store : GetStores(StoreRoleBackup))
        if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store))
            collections.push_back(collection);
    uint64_t max = 0;
    for (const auto& collection : collections)
        max = std::max(max, collection->GetMaxItemID(0));
    if (presenter)
        presenter->SetTotal(static_cast<int64_t>(max));

    auto logger = GetLogger();
    if (logger) {
        SnapshotLog(logger, std::string(80, '*'));
        std::u16string display = StorageLocationDisplayName(location->GetPath());
        logger->Log(u"Exporting profile snapshot to following location: " + display, false, true);
    }

    ArchivedStorage::UUIDBytes snapshotId {};
    ArchivedStorage::ParseUUIDText(profileUID, snapshotId.data());
    auto snapshot = std::make_shared<ArchiveStore>(snapshotId, location, ArchiveStore::kDefaultMaxArchiveSize,
                                                   ArchiveCollectionStore::kMemberMaxItemsPerArchive, u"",
                                                   ArchiveStore::kArchiveStoreType);
    int result = 0;
    bool closingLines = true;
    if (snapshot->OpenStore({}, nullptr, nullptr, logger, true, true, storeKey, publicKey) != 0) {
        SnapshotLog(logger, "[Error] Unable to create destination store at location - export failed");
        result = 2;
    }
    for (size_t i = 0; result == 0 && i < collections.size(); ++i) {
        if (!collections[i]->SyncFolders(snapshot)) {
            SnapshotLog(logger, "[Error] Unable to export folder updates at location - export failed");
            result = 2;
        }
    }

    CollectionWindowReader source(collections);
    RecordedItemRecovery recovery;
    recovery.target = snapshot;
    recovery.stores = collections;
    recovery.source = FirstStoreOfRole(StoreRoleSource);
    recovery.viewCache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(FirstStoreOfRole(StoreRoleViewCache));
    recovery.cancel = cancel;
    recovery.logger = logger;
    uint64_t firstToAppend = max + 1;
    if (result == 0) {
        std::vector<std::unique_ptr<ArchiveStoreIterator>> cursors;
        for (int type = kSnapshotFirstType; type <= kSnapshotLastType; ++type)
            cursors.push_back(std::make_unique<ArchiveStoreIterator>(snapshot, type, 0));
        auto atItem = [&](int type) { return cursors[type - kSnapshotFirstType]->Current().item; };
        bool sourceMissing = false;
        bool stopped = false;
        for (uint64_t id = 1; id <= max && !stopped; ++id) {
            std::shared_ptr<ArchiveItem> item;
            const int found = source.Find(id, item);
            if (found == 4) {
                // The collection went away under the run: no closing lines.
                result = 2;
                closingLines = false;
                stopped = true;
                break;
            }
            if (found == 0) {
                const int type = item->GetEntry().Address.ItemType;
                if (type < kSnapshotFirstType || type > kSnapshotLastType) {
                    SnapshotLog(logger, "[Error] Unknown type of item encountered - export failed");
                    result = 2;
                    break;
                }
                auto& cursor = *cursors[type - kSnapshotFirstType];
                if (sourceMissing)
                    while (cursor.Current().item && cursor.Current().item->GetEntry().CollectionID < id)
                        cursor.MoveNext();
                auto held = cursor.Current().item;
                if (!held) {
                    firstToAppend = id;
                    break;
                }
                if (held->GetEntry().CollectionID != id || !SnapshotItemsMatch(item, held)) {
                    SnapshotLog(logger, "[Error] Item found, but it's not what we expected - export failed");
                    result = 2;
                    break;
                }
                // Properties added to the backup since the last copy follow.
                auto heldProperties = held->GetProperties();
                for (const auto& [tag, value] : item->GetProperties()) {
                    if (tag == kCollectionOnlyProperty || !value)
                        continue;
                    auto mine = heldProperties.find(tag);
                    if (mine == heldProperties.end() || !mine->second || *mine->second != *value)
                        snapshot->AddReference(held->GetEntry().Address, tag, value);
                }
                cursor.MoveNext();
            } else {
                sourceMissing = true;
            }
            if (presenter)
                presenter->AddProgress(1);
            if (cancel && cancel->IsCancelled()) {
                result = 1;
                break;
            }
        }
        if (sourceMissing)
            SnapshotLog(logger, "Source has some items missing, skipped validating them");
        if (result == 0) {
            for (int type = kSnapshotFirstType; type <= kSnapshotLastType; ++type)
                if (atItem(type)) {
                    SnapshotLog(logger, "Snapshot has additional items we didn't expect - export failed");
                    result = 2;
                    break;
                }
        }
        cursors.clear();
    }

    // The appends are synced in groups; a kill loses at most the open group, which the next run
    // appends again after the prefix it finds.
    uint64_t groupItems = 0;
    uint64_t groupBytes = 0;
    auto flushGroup = [&]() {
        groupItems = groupBytes = 0;
        if (snapshot->FlushPushGroup() || result != 0)
            return;
        SnapshotLog(logger, "[Error] Write failed while attempting to add missing items - export failed");
        result = 2;
    };
    snapshot->BeginPushGroup();
    for (uint64_t id = firstToAppend; result == 0 && id <= max; ++id) {
        std::shared_ptr<ArchiveItem> item;
        const int found = source.Find(id, item);
        if (found == 4) {
            result = 2;
            closingLines = false;
            break;
        }
        if (found == 0) {
            const int type = item->GetEntry().Address.ItemType;
            auto properties = item->GetProperties();
            properties.erase(kCollectionOnlyProperty);
            ArchivedStorage::ArchiveItemAddress out;
            if (type < kSnapshotFirstType || type > kSnapshotLastType ||
                snapshot
                    ->PushItem(out, item, std::move(properties), static_cast<uint16_t>(type),
                               item->GetEntry().Address.Kind, ParentOf(item), id)
                    .IsNull()) {
                SnapshotLog(logger, "[Error] Write failed while attempting to add missing items - export failed");
                result = 2;
                break;
            }
            groupBytes += item->GetEntry().DataLength;
            if (++groupItems >= kSnapshotGroupItems || groupBytes >= kSnapshotGroupBytes)
                flushGroup();
        } else if (RecoverIntoSnapshot(recovery, id) && ++groupItems >= kSnapshotGroupItems) {
            flushGroup();
        }
        if (presenter)
            presenter->AddProgress(1);
        if (cancel && cancel->IsCancelled())
            result = 1;
    }
    // What was appended is kept also after a cancel or a failed push.
    flushGroup();
    snapshot->EndPushGroup();

    snapshot->CloseStore(nullptr, nullptr);
    if (closingLines) {
        if (result == 0)
            SnapshotLog(logger, "[Success] Export process completed successfully.");
        if (logger)
            SnapshotLog(logger, std::string(80, '*'));
    }
    return result;
}

}  // namespace VMRAppCommon
