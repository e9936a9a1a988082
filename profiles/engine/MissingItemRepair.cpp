#include "profiles/engine/MissingItemRepair.h"

#include <exception>

#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/CollectionWindowReader.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveItem.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "streams/ContainerData.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationInterrupted;
using DraveneCommon::OperationSuccess;
using DraveneStringUtilities::UTF8ToWide;

namespace {

void LogRepairLine(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::u16string& line)
{
    if (logger)
        logger->Log(line, false, true);
}

int WriteFailure(const std::shared_ptr<ArchiveCollectionStore>& target)
{
    return target->IsLocationAvailable(false) ? OperationInterrupted : OperationFailed;
}

// A copy of another item stands in for the record's item only when it is the same content by
// more than the 32-bit hash that listed it.
bool CopyFitsRecord(const CollectionItemCopy& copy, const ViewCacheItemRecord& record)
{
    if (!copy.data)
        return false;
    if (record.size >= 0 && static_cast<uint64_t>(record.size) != copy.data->size())
        return false;
    const std::string identity = NormalizedIdentity(ReadItemIdentity(copy.itemType, *copy.data));
    return record.identity.empty() || identity.empty() || identity == record.identity;
}

std::shared_ptr<DVViewCacheAssetFolderMutable> ViewCacheFolderFor(const std::shared_ptr<DVViewCacheAssetStore>& viewCache,
                                                                  const std::string& folderUID)
{
    if (!viewCache)
        return nullptr;
    if (auto folder = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(viewCache->GetFolderById(folderUID)))
        return folder;
    return std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(viewCache->GetRootFolderMutable());
}

// Item `itemNumber` of the first of the reader's mirrors that holds it whole (aliases not
// resolved), as FindItemInStores finds it, but read only to check its content.
std::shared_ptr<ArchivedStorage::ArchiveItem> FindIntactCopy(CollectionWindowReader& reader,
                                                             const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                                             uint64_t itemNumber, CollectionItemCopy& found)
{
    for (size_t i = 0; i < reader.Count(); ++i) {
        if (cancel && cancel->IsCancelled())
            return nullptr;
        auto item = reader.ItemOf(i, itemNumber);
        try {
            if (item && item->GetDataStream() && ContentIsIntact(*item)) {
                DescribeCollectionItem(reader.Collection(i), *item, found);
                return item;
            }
        } catch (const std::exception&) {
            // A copy whose properties cannot be read is no copy; the next mirror may have one.
        }
    }
    return nullptr;
}

bool PushStoredItem(const std::shared_ptr<ArchiveCollectionStore>& target,
                    const std::shared_ptr<ArchivedStorage::ArchiveItem>& item, const CollectionItemCopy& found,
                    const ArchiveItemAddress& folder, uint64_t itemNumber)
{
    ArchiveItemAddress out;
    target->PushItem(out, item, found.properties, found.itemType, found.kind, folder, itemNumber);
    return !out.IsNull();
}

}  // namespace

uint16_t KindForItemType(uint16_t itemType)
{
    return itemType >= ArchivedStorage::Email && itemType <= ArchivedStorage::Note ? ArchivedStorage::ContentItem
                                                                                    : ArchivedStorage::AliasItem;
}

std::string OwnSourceTrackId(const ViewCacheItemRecord& record)
{
    for (const auto& [trackId, folderUID] : record.sourceRefs)
        if (folderUID == record.folderUID)
            return trackId;
    return {};
}

bool PushItemCopy(const std::shared_ptr<ArchiveStore>& target, const std::shared_ptr<std::vector<uint8_t>>& data,
                  const PropertyMap& properties, uint16_t itemType, uint16_t kind, const ArchiveItemAddress& folder,
                  uint64_t itemNumber)
{
    if (!target || !data)
        return false;
    ArchiveItemAddress out;
    target->PushItem(out, std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(*data)),
                     properties, itemType, kind, folder, itemNumber);
    return !out.IsNull();
}

ArchiveItemAddress FindOrMapTargetFolder(const std::shared_ptr<ArchiveStore>& target,
                                         const std::string& folderUID, const std::shared_ptr<AssetStoreBase>& source,
                                         const std::shared_ptr<DVViewCacheAssetStore>& viewCache,
                                         const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                         const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    target->PrepareFolders(FolderUpdateCallback());
    ArchiveItemAddress address = ArchiveFolderAddress(target->GetFolderById(folderUID));
    if (!address.IsNull())
        return address;
    LogRepairLine(logger, u"[Info] Unable to get backup folder [UID - " + UTF8ToWide(folderUID) + u"], attempting path map");
    for (const std::shared_ptr<AssetStoreBase>& from : {source, std::static_pointer_cast<AssetStoreBase>(viewCache)}) {
        if (!from)
            continue;
        auto folder = from->GetFolderById(folderUID);
        if (!folder)
            continue;
        std::shared_ptr<IAssetFolderMutable> mapped;
        if (target->MapAssetFolder(folder, true, cancel, logger, mapped) == OperationSuccess && mapped) {
            address = ArchiveFolderAddress(mapped);
            if (!address.IsNull())
                return address;
        }
    }
    return {};
}

std::shared_ptr<std::vector<uint8_t>> FindRecordContent(const ViewCacheItemRecord& record,
                                                        const CollectionStoreList& stores,
                                                        const std::shared_ptr<AssetStoreBase>& source,
                                                        const std::shared_ptr<DVViewCacheAssetStore>& viewCache,
                                                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                                        const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    for (const TrackIdBytes& duplicate : record.duplicates) {
        CollectionItemCopy copy;
        if (FindItemInStores(stores, cancel, TrackIdItemNumber(duplicate), true, copy) == OperationSuccess &&
            CopyFitsRecord(copy, record))
            return copy.data;
    }
    if (!source)
        return nullptr;
    for (const auto& [trackId, folderUID] : record.sourceRefs) {
        auto folder = source->GetFolderById(folderUID);
        if (!folder)
            continue;
        std::shared_ptr<IAsset> asset;
        try {
            if (folder->RetrieveAsset(trackId, nullptr, cancel, logger, &asset) != OperationSuccess)
                asset.reset();
        } catch (const std::exception&) {
            // A source whose folders are read only in order (an mbox file) cannot give one item:
            // the item is one without content, not the end of the whole repair or copy.
            asset.reset();
        }
        if (!asset)
            continue;
        auto writer = ViewCacheFolderFor(viewCache, record.folderUID);
        std::shared_ptr<std::vector<uint8_t>> bytes;
        if (writer && writer->CopyAssetIntoBackup(asset, cancel, logger, bytes) == OperationSuccess && bytes)
            return bytes;
    }
    return nullptr;
}

RecordedItemOutcome RecoverRecordedItem(const RecordedItemRecovery& recovery, uint64_t itemNumber,
                                        ViewCacheItemRecord& record)
{
    if (!FindItemRecord(recovery.viewCache, itemNumber, record))
        return RecordedItemOutcome::NoRecord;
    const ArchiveItemAddress folder = FindOrMapTargetFolder(recovery.target, record.folderUID, recovery.source,
                                                            recovery.viewCache, recovery.cancel, recovery.logger);
    if (folder.IsNull())
        return RecordedItemOutcome::NoFolder;
    std::shared_ptr<std::vector<uint8_t>> data = recovery.content;
    if (!data)
        data = FindRecordContent(record, recovery.stores, recovery.source, recovery.viewCache, recovery.cancel,
                                 recovery.logger);
    bool recreated = false;
    if (!data && recovery.rebuild) {
        data = recovery.rebuild(record);
        recreated = data != nullptr;
    }
    if (!data)
        return RecordedItemOutcome::NoContent;
    const uint16_t itemType = TrackIdItemType(record.trackId);
    if (!PushItemCopy(recovery.target, data, MakeSourceRecordProperties(OwnSourceTrackId(record), recreated), itemType,
                      KindForItemType(itemType), folder, itemNumber))
        return RecordedItemOutcome::WriteFailed;
    return recreated ? RecordedItemOutcome::Recreated : RecordedItemOutcome::Written;
}

int RepairMissingItem(const MissingItemRepairContext& context, uint64_t itemNumber, CollectionItemCopy& found)
{
    const auto& target = context.target;
    std::shared_ptr<ArchivedStorage::ArchiveItem> stored;
    bool haveCopy = false;
    if (context.othersReader) {
        stored = FindIntactCopy(*context.othersReader, context.cancel, itemNumber, found);
        haveCopy = stored != nullptr;
    } else {
        haveCopy = FindItemInStores(context.others, context.cancel, itemNumber, false, found) == OperationSuccess;
    }
    // The copy's check, properties and stored bytes are separate reads of one file: it is opened
    // once for them.
    ArchivedStorage::ArchiveFileHold held;
    if (stored)
        held.Switch(stored->GetArchive());
    if (haveCopy) {
        const ArchiveItemAddress folder = MapItemFolderIntoTarget(found.store, found.folder, target, context.logger);
        if (!folder.IsNull()) {
            const bool pushed = stored ? PushStoredItem(target, stored, found, folder, itemNumber)
                                       : PushItemCopy(target, found.data, found.properties, found.itemType, found.kind,
                                                      folder, itemNumber);
            if (!pushed) {
                LogRepairLine(context.logger, u"[Error] Write failed while attempting to add missing items");
                return WriteFailure(target);
            }
            return OperationSuccess;
        }
    }
    if (!context.newMirror || !context.source) {
        LogRepairLine(context.logger, u"[Error] Unable to read assets from backing stores, unable to sync all mirrors");
        return OperationFailed;
    }
    if (stored && !found.data) {
        CollectionItemCopy read;
        if (ReadCollectionItem(found.store, stored, false, read))
            found.data = read.data;
    }
    RecordedItemRecovery recovery;
    recovery.target = target;
    recovery.stores = context.others;
    recovery.source = context.source;
    recovery.viewCache = context.viewCache;
    recovery.cancel = context.cancel;
    recovery.logger = context.logger;
    recovery.content = haveCopy ? found.data : nullptr;
    ViewCacheItemRecord record;
    switch (RecoverRecordedItem(recovery, itemNumber, record)) {
    case RecordedItemOutcome::NoRecord:
        LogRepairLine(context.logger, u"[Info] An item is missing from both viewcache and backup, ignoring it by "
                                      u"assuming it's a miswrite.");
        return OperationSuccess;
    case RecordedItemOutcome::NoFolder:
        LogRepairLine(context.logger, u"[Error] Unable to get backup folder [UID - " + UTF8ToWide(record.folderUID) +
                                          u"] from either source or view cache, fix attempts failed.");
        return OperationFailed;
    case RecordedItemOutcome::NoContent:
        LogRepairLine(context.logger,
                      u"[Error] Unable to read assets from backing stores or source store, unable to sync all mirrors");
        return OperationFailed;
    case RecordedItemOutcome::WriteFailed:
        LogRepairLine(context.logger, u"[Error] Write failed while attempting to complete mismatch");
        return WriteFailure(target);
    default:
        break;
    }
    return OperationSuccess;
}

}  // namespace VMRAppCommon
