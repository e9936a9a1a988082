// The copy path of the live view-cache folders: an item of a backup run into every backing store
// and into the view cache's rows.
#include <gmime/gmime.h>
#include <sqlite3.h>

#include <ctime>
#include <exception>
#include <new>
#include <optional>
#include <typeinfo>

#include "assets/AssetStore.h"
#include "assets/ItemReport.h"
#include "assets/StoreNotifications.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/GMimeHandles.h"
#include "assets/mime/MboxBody.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"
#include "stores/viewcache/copy/ViewCacheMetaRecordSink.h"
#include "stores/viewcache/copy/ViewCacheWriteBatch.h"
#include "stores/viewcache/flags/ViewCacheRowIds.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "stores/viewcache/records/DVViewCacheMessageWriter.h"
#include "streams/ContainerData.h"
#include "streams/OStreamBuf.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::SQLitePrepare;
using DraveneCommon::SQLiteStatement;

namespace ViewCacheCopying {

void LogLine(const LoggerPtr& logger, const char* text, bool keep)
{
    if (logger)
        logger->Log(DraveneStringUtilities::UTF8ToUTF16(text), keep, true);
}

std::string ItemOwnId(const std::shared_ptr<IAsset>& asset)
{
    switch (asset->GetAssetType()) {
    case AssetTypeEmail:
        if (auto email = std::dynamic_pointer_cast<IEmailAsset>(asset))
            return email->GetAssetId();
        break;
    case AssetTypeContact:
        if (auto contact = std::dynamic_pointer_cast<IContactAsset>(asset))
            return contact->GetAssetId();
        break;
    case AssetTypeCalendarEvent:
        if (auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(asset))
            return event->GetAssetId();
        break;
    default:
        break;
    }
    return {};
}

// The bytes of an e-mail item that are its EML form as they stand (a message as a server or a
// file gave it, with no envelope line): shared, never copied, so that a large message is held
// once on its way into the backup. Nothing for any other item, whose EML form is written out.
std::shared_ptr<std::vector<uint8_t>> OwnEMLBytes(const std::shared_ptr<IAsset>& asset)
{
    const IAsset& item = *asset;
    const auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
    if (!eml || typeid(item) != typeid(EMLEmailAsset))
        return nullptr;
    const auto& content = eml->GetContent();
    if (!content || EnvelopeLineLength(content->data(), content->size()) != 0)
        return nullptr;
    return content;
}

std::string ColumnText(const SQLiteStatement& statement, int column)
{
    std::string text;
    DraveneCommon::SQLiteColumnText(statement, column, text);
    return text;
}

}  // namespace ViewCacheCopying

AssetCopyResult DVViewCacheAssetFolderMutable::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                                           LoggerPtr logger, const std::string& sourceId)
{
    AssetCopyResult result;
    const uint64_t size = asset ? asset->GetSize() : 0;
    const bool email = asset && asset->GetAssetType() == AssetTypeEmail;
    try {
        CopySingleAssetInternal(result, std::move(asset), nullptr, std::move(logger), std::move(cancel), sourceId, "",
                                static_cast<int64_t>(std::time(nullptr)));
    } catch (const std::bad_alloc&) {
        // The item fails alone, and says why.
        result = AssetCopyResult(CopyStatusCopyFailed, "");
        result.detail = std::string(email ? "the message" : "the item") + " of " + std::to_string(size) +
                        " bytes could not be held in memory";
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DVViewCacheAssetFolderMutable::UpdateAsset - %s\n",
               result.detail.c_str());
    }
    return result;
}

int DVViewCacheAssetFolderMutable::RegisterAsset(std::shared_ptr<IAsset> asset, void*, LoggerPtr logger,
                                                 CancelPtr cancel, const std::string& sourceId,
                                                 const std::string& existingBackupId, int64_t creationTime)
{
    AssetCopyResult result;
    CopySingleAssetInternal(result, asset, nullptr, logger, cancel, sourceId, existingBackupId, creationTime);
    const int type = asset ? FolderTypeForAssetType(asset->GetAssetType()) : 7;
    if (folderType == 7 && type != 7) {
        folderType = type;
        DraveneCommon::SQLiteStepToDone(
            SQLitePrepare(database, "UPDATE `FoldersV1` SET DEFAULTTYPE=?1 WHERE ROWID = ?2", -1, type, rowId));
    }
    return result.status <= CopyStatusAlreadyBackedUp ? 0 : 2;
}

int DVViewCacheAssetFolderMutable::CopyAssetIntoBackup(std::shared_ptr<IAsset> asset, CancelPtr cancel,
                                                       LoggerPtr logger,
                                                       std::shared_ptr<std::vector<uint8_t>>& output)
{
    using ViewCacheCopying::LogLine;
    output = std::make_shared<std::vector<uint8_t>>();
    if (!asset) {
        output.reset();
        LogLine(logger, "[Error] Trying to copy void item into backup.", true);
        return 2;
    }
    int result = 2;
    auto data = std::make_shared<DVByteVectorData>(output);
    switch (asset->GetAssetType()) {
    case AssetTypeEmail:
        if (auto own = ViewCacheCopying::OwnEMLBytes(asset)) {
            output = std::move(own);
            result = 0;
        } else if (auto email = std::dynamic_pointer_cast<IEmailAsset>(asset)) {
            result = email->ConvertToEML(data, cancel, logger);
        }
        break;
    case AssetTypeContact:
        if (auto contact = std::dynamic_pointer_cast<IContactAsset>(asset)) {
            DVOStreamBuf buffer(data);
            std::ostream out(&buffer);
            result = contact->ConvertToVCF(out, 3, cancel, logger);
        }
        break;
    case AssetTypeCalendarEvent:
        if (auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(asset)) {
            DVOStreamBuf buffer(data);
            std::ostream out(&buffer);
            result = event->ConvertToICS(out, 0, true, cancel, logger);
        }
        break;
    // Tasks keep their iCalendar (VTODO) form, notes their plain text. Some sources have no such
    // form yet and throw: that item is not copied, the run goes on.
    case AssetTypeTask:
    case AssetTypeNote:
        try {
            DVOStreamBuf buffer(data);
            std::ostream out(&buffer);
            if (auto task = std::dynamic_pointer_cast<ITaskAsset>(asset))
                result = task->ConvertToICS(out, 0, true, cancel, logger);
            else if (auto note = std::dynamic_pointer_cast<INoteAsset>(asset))
                // A note answers non-zero when it wrote its text.
                result = note->ConvertToPlainText(out, cancel, logger) != 0 ? 0 : 2;
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: DVViewCacheAssetFolderMutable::CopyAssetIntoBackup - %s\n",
                   error.what());
            result = 2;
        }
        break;
    default:
        LogLine(logger, "[Error] Trying to copy unknown asset-type into backup.", true);
        break;
    }
    if (result != 0)
        output.reset();
    return result;
}

DVViewCacheAssetFolderMutable::StoredVersion DVViewCacheAssetFolderMutable::FindStoredVersion(
    const std::shared_ptr<IAsset>& asset, const std::string& sourceId, uint32_t itemHash)
{
    StoredVersion found;
    if (sourceId.empty() || !asset)
        return found;
    const std::string sql = std::string("SELECT BACKUPASSETTRACKID, FLAGS, ASSETHASH, DATEEXPIRED FROM ") +
                            DetailTableForAssetType(asset->GetAssetType()) +
                            " WHERE SOURCEASSETTRACKID = ?1 AND FOLDERID = ?2 ORDER BY FLAGS;";
    SQLiteStatement select = SQLitePrepare(database, sql.c_str(), -1, sourceId, rowId);
    bool currentUncached = false;
    bool currentFound = false;
    while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
        int64_t flags = 0;
        int64_t hash = 0;
        int64_t expiry = 0;
        DraveneCommon::SQLiteColumnInt64(select, 1, flags);
        DraveneCommon::SQLiteColumnInt64(select, 2, hash);
        DraveneCommon::SQLiteColumnInt64(select, 3, expiry);
        const std::string backupId = ViewCacheCopying::ColumnText(select, 0);
        if ((flags >> 24) == 0) {
            found.newestBackupId = backupId;
            found.newestFlags = flags;
            found.newestExpiry = expiry;
            currentUncached = (flags & 0x4) != 0;
            currentFound = true;
        }
        if (static_cast<uint32_t>(hash) == itemHash && hash >= 0 && hash <= 0xFFFFFFFFLL)
            found.matchingBackupId = backupId;
    }
    // An incomplete copy never replaces a complete one.
    if (currentFound && !currentUncached && (asset->GetFlags() & IAsset::PartialFlag) != 0 &&
        found.matchingBackupId.empty())
        found.matchingBackupId = found.newestBackupId;
    return found;
}

bool DVViewCacheAssetFolderMutable::FindDuplicateByHash(const std::shared_ptr<IAsset>& asset, uint32_t itemHash,
                                                        uint64_t size, std::string& backupId, int64_t& folderRowId)
{
    backupId.clear();
    folderRowId = 0;
    const int type = asset->GetAssetType();
    // GeneralAssetDetailsV1 keeps neither an own id nor a size to confirm a CRC match with.
    if (type != AssetTypeEmail && type != AssetTypeContact && type != AssetTypeCalendarEvent)
        return false;
    const char* idColumn = type == AssetTypeEmail     ? "MESSAGEID"
                           : type == AssetTypeContact ? "CONTACTUID"
                                                      : "EVENTUID";
    const std::string ownId = ViewCacheCopying::ItemOwnId(asset);
    const std::string sql = std::string("SELECT BACKUPASSETTRACKID, FOLDERID FROM ") + DetailTableForAssetType(type) +
                            " WHERE ASSETHASH = ?1 AND " + (ownId.empty() ? "SIZE" : idColumn) + " = ?2;";
    SQLiteStatement select = ownId.empty()
                                 ? SQLitePrepare(database, sql.c_str(), -1, static_cast<int64_t>(itemHash),
                                                 static_cast<int64_t>(size))
                                 : SQLitePrepare(database, sql.c_str(), -1, static_cast<int64_t>(itemHash), ownId);
    bool found = false;
    while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
        found = true;
        backupId = ViewCacheCopying::ColumnText(select, 0);
        DraveneCommon::SQLiteColumnInt64(select, 1, folderRowId);
        if (folderRowId == rowId)
            break;
    }
    return found;
}

void DVViewCacheAssetFolderMutable::CopySingleAssetInternal(AssetCopyResult& result, std::shared_ptr<IAsset> asset,
                                                            std::shared_ptr<void> optional, LoggerPtr logger,
                                                            CancelPtr cancel, const std::string& sourceId,
                                                            const std::string& existingBackupId,
                                                            int64_t creationTime)
{
    using ViewCacheCopying::LogLine;
    result = AssetCopyResult(CopyStatusCopyFailed, "");
    auto store = GetViewCacheStore();
    std::shared_ptr<std::vector<uint8_t>> bytes;
    const int converted = CopyAssetIntoBackup(asset, cancel, logger, bytes);
    if (converted == 4) {
        result.status = CopyStatusSourceUnavailable;
        return;
    }
    if (converted != 0 || !bytes) {
        LogLine(logger, "[Error] Unable to get asset data for the item, copy failure.", false);
        // The source could not give the item: the run says so, with the reader's reason where
        // it noted one.
        const std::string why = TakeItemReadFailure();
        NoteItemReadFailure(why.empty() ? "its content could not be read from the source" : why);
        return;
    }
    if (bytes->empty()) {
        result.status = CopyStatusEmptyItem;
        return;
    }

    std::shared_ptr<GMimeMessage> message;
    bool parsed = true;
    const uint32_t itemHash = ComputeItemHash(asset, *bytes, message, parsed);
    if (!parsed) {
        LogLine(logger, "WARNING : Couldn't parse mime message for following email, using raw CRC as hash", false);
        if (logger)
            logger->Log(asset->GetDisplayName(), false, true);
    }
    const StoredVersion stored = FindStoredVersion(asset, sourceId, itemHash);
    const auto itemFlags = static_cast<uint16_t>(asset->GetFlags() | (stored.newestFlags & 0x2));
    if (!stored.matchingBackupId.empty() && stored.newestExpiry == 0) {
        result = AssetCopyResult(CopyStatusAlreadyBackedUp, stored.matchingBackupId);
        return;
    }
    std::string duplicateId;
    int64_t duplicateFolder = 0;
    const bool duplicate =
        existingBackupId.empty() && FindDuplicateByHash(asset, itemHash, bytes->size(), duplicateId, duplicateFolder);
    if (sourceId.empty() && duplicate && duplicateFolder == rowId) {
        result = AssetCopyResult(CopyStatusAlreadyBackedUp, duplicateId);
        return;
    }
    if (sourceId.empty() && existingBackupId.empty() && parsed && asset->GetAssetType() == AssetTypeEmail &&
        bytes->size() >= 2 && (*bytes)[bytes->size() - 2] == '\r' && bytes->back() == '\n') {
        // A source without item ids (an mbox file) may have been backed up when its messages
        // still ended in the blank line before the next "From " line: that copy is this item.
        std::string earlierId;
        int64_t earlierFolder = 0;
        if (FindDuplicateByHash(asset, HashWithOneMoreLineEnd(itemHash), bytes->size() + 2, earlierId,
                                earlierFolder) &&
            earlierFolder == rowId) {
            result = AssetCopyResult(CopyStatusAlreadyBackedUp, earlierId);
            return;
        }
    }

    // The item joins the run's open batch; its own rows are all or nothing: its savepoint is kept
    // only when the item was indexed.
    const auto batch = store ? store->GetWriteBatch() : nullptr;
    const bool batched = batch && batch->Begin();
    std::optional<DraveneCommon::SQLiteSavepoint> savepoint;
    savepoint.emplace(database, "COPYSINGLEASSET", false);
    const auto sourceRecord = MakeSourceRecord(sourceId, creationTime, ArrivalDateOf(asset));
    result = AssetCopyResult(CopyStatusCopyFailed, "");
    auto stream = std::make_shared<DVByteVectorData>(bytes);
    auto self = std::static_pointer_cast<IAssetFolder>(AssetFolderBase::shared_from_this());
    for (const auto& backing : store ? store->GetBackingStores() : std::vector<std::shared_ptr<IAssetStore>>()) {
        {
            LockedData<DVDataStreamIn> rewind = MakeLockedData(std::static_pointer_cast<DVDataStreamIn>(stream));
            DVDataLock<DVLockable>::Seek(rewind, 0, 0);
        }
        if (!backing || !existingBackupId.empty()) {
            result.status = CopyStatusCopied;
            result.newAssetId = existingBackupId;
            continue;
        }
        auto mutableStore = std::dynamic_pointer_cast<IAssetStoreMutable>(backing);
        std::shared_ptr<IAssetFolderMutable> mapped;
        if (!mutableStore || mutableStore->MapAssetFolder(self, true, cancel, logger, mapped) != 0 || !mapped) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: DVViewCacheAssetFolderMutable::CopySingleAssetInternal - Unable to map folder into "
                   "backup storage mirror, trying another\n");
            continue;
        }
        auto archiveFolder = std::dynamic_pointer_cast<ArchiveFolderAsset>(mapped);
        if (archiveFolder && batched)
            batch->JoinPushGroup(std::dynamic_pointer_cast<ArchiveStore>(backing));
        AssetCopyResult copy;
        int copied = 2;
        if (archiveFolder && duplicate)
            copied = archiveFolder->MakeAliasAsset(copy, duplicateId, stored.newestBackupId, itemFlags, sourceRecord);
        if (archiveFolder && copied != 0)
            copied = archiveFolder->CopySingleAssetStream(copy, stream, sourceRecord, asset, stored.newestBackupId,
                                                          optional, logger, cancel);
        if (copied != 0) {
            LogLine(logger, "[Error] Failed while copying asset to backup location.", true);
            continue;
        }
        if (result.status != CopyStatusCopied)
            result = copy;
    }
    if (result.status == CopyStatusCopied) {
        if (IndexAsset(asset->GetAssetType(), itemHash, stored.newestFlags, stored.newestBackupId,
                       IndexedDisplayName(asset), message.get(), bytes, sourceId,
                       result.newAssetId, itemFlags, creationTime) == 0)
            savepoint->Release();
        else
            result.status = CopyStatusCopyFailed;
    }
    savepoint.reset();
    if (batch)
        batch->ItemDone();
    if (store)
        DVNotificationCenter::Instance()->PostNotification(
            std::make_shared<AssetFolderAttributeUpdateNotification>(store, self, GetFolderId()));
    PostContentUpdate();
}

int DVViewCacheAssetFolderMutable::IndexAsset(int assetType, uint32_t itemHash, int64_t newestFlags,
                                              const std::string& newestBackupId, const std::u16string& displayName,
                                              GMimeMessage* message,
                                              const std::shared_ptr<std::vector<uint8_t>>& bytes,
                                              const std::string& sourceId, const std::string& backupId,
                                              uint16_t itemFlags, int64_t creationTime)
{
    ExpireSourceItemVersions(database, sourceId, assetType, rowId);
    // Explicit ids above every id the table has held: the full-text rows of a purged item stay
    // behind, and a reused id would let its words find the new item.
    const uint64_t size = bytes ? bytes->size() : 0;
    // The record text goes only to the meta journal: without recording nothing would read it.
    const auto store = GetViewCacheStore();
    const bool journal = !store || store->IsMetaZipRecording();
    int64_t newRowId = 0;
    std::string text;
    bool recordless = false;
    try {
        auto stream = [&bytes]() -> std::shared_ptr<DVDataStreamIn> {
            return std::make_shared<DVByteVectorData>(bytes ? bytes : std::make_shared<std::vector<uint8_t>>());
        };
        switch (assetType) {
        case AssetTypeEmail: {
            const ViewCacheEmailRecord record =
                BuildEmailRecord(message, size, rowId, itemHash, itemFlags, sourceId, backupId, creationTime);
            newRowId = InsertEmailRecord(database, record, NextDetailRowId(database, "MessageDetailsV1"));
            if (newRowId > 0 && journal)
                text = DVViewCacheMessageWriter::Serialize(record, newRowId);
            break;
        }
        case AssetTypeContact: {
            const ViewCacheContactRecord record =
                BuildContactRecord(stream(), rowId, itemHash, itemFlags, sourceId, backupId, creationTime);
            newRowId = InsertContactRecord(database, record, NextDetailRowId(database, "ContactDetailsV1"));
            if (newRowId > 0 && journal)
                text = DVViewCacheMessageWriter::Serialize(record, newRowId);
            break;
        }
        case AssetTypeCalendarEvent: {
            const ViewCacheCalendarRecord record =
                BuildCalendarRecord(stream(), rowId, itemHash, itemFlags, sourceId, backupId, creationTime);
            newRowId = InsertCalendarRecord(database, record, NextDetailRowId(database, "CalendarDetailsV1"));
            if (newRowId > 0 && journal)
                text = DVViewCacheMessageWriter::Serialize(record, newRowId);
            break;
        }
        default: {
            // Without a backup id there is nothing the row could lead back to.
            if (backupId.empty())
                break;
            const ViewCacheGeneralAssetRow row {assetType, DraveneStringUtilities::UTF16ToUTF8(displayName),
                                                rowId, creationTime, itemFlags, itemHash, sourceId, backupId};
            newRowId = InsertGeneralAssetRow(database, row, NextDetailRowId(database, "GeneralAssetDetailsV1"));
            recordless = true;
            break;
        }
        }
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DVViewCacheAssetFolderMutable::IndexAsset - %s\n", error.what());
        newRowId = 0;
    }
    if (newRowId <= 0 || (!recordless && !WriteItemMetaRecord(store, text)))
        return 2;

    // The counts change only with rows that stay.
    const bool deleted = (itemFlags & 0x2) != 0;
    const bool partial = (itemFlags & 0x4) != 0;
    if (!newestBackupId.empty()) {
        if (!deleted && !partial && (newestFlags & 0x4) != 0)
            --partialCount;
    } else if (deleted) {
        ++deletedCount;
    } else {
        ++contentCount;
        if (partial)
            ++partialCount;
    }
    WriteFolderCounts();
    return 0;
}

int DVViewCacheAssetFolderMutable::StoreActionRecord(int assetType, const std::string& record)
{
    uint16_t itemType = 0;
    switch (assetType) {
    case AssetTypeEmail:
        itemType = 101;
        break;
    case AssetTypeContact:
        itemType = 102;
        break;
    case AssetTypeCalendarEvent:
        itemType = 103;
        break;
    case AssetTypeNote:
        itemType = 104;
        break;
    default:
        return 2;
    }
    auto store = GetViewCacheStore();
    const auto backings = store ? store->GetBackingStores() : std::vector<std::shared_ptr<IAssetStore>>();
    // The journal takes the record once, however many stores keep it.
    if (backings.empty() || !WriteItemMetaRecord(store, record))
        return 2;
    int result = 2;
    for (const auto& backing : backings) {
        result = 2;
        auto archive = std::dynamic_pointer_cast<ArchiveStore>(backing);
        if (!archive)
            continue;
        auto bytes = std::make_shared<std::vector<uint8_t>>(record.begin(), record.end());
        ArchiveItemAddress pushed;
        archive->PushHiddenItem(pushed, std::make_shared<DVByteVectorData>(bytes), itemType);
        result = pushed.IsNull() ? 2 : 0;
    }
    return result;
}

void DVViewCacheAssetFolderMutable::PostContentUpdate()
{
    if (contentNotifyInterval == 0)
        return;
    if (++contentNotifyCounter <= contentNotifyInterval)
        return;
    contentNotifyCounter = 0;
    auto store = GetStore();
    auto notification = std::make_shared<AssetStoreUpdateContentNotification>(store);
    notification->folderIds.insert(GetFolderId());
    DVNotificationCenter::Instance()->PostNotification(notification);
}

std::shared_ptr<std::vector<uint8_t>> DVViewCacheAssetFolderMutable::RecoverCachedMessage(
    const std::string& backupTrackId)
{
    ArchiveItemAddress address;
    if (!ArchivedStorage::ParseAddressText(backupTrackId, address))
        throw std::bad_cast();
    switch (address.ItemType) {
    case 101:
        break;
    case 102:
        DV_LOG(DraveneCommon::LogDiagnostic, "%s TODO : Contect asset cached recovery not supported\n");
        return nullptr;
    case 103:
        DV_LOG(DraveneCommon::LogDiagnostic, "%s TODO : Calendar asset cached recovery not supported\n");
        return nullptr;
    case 104:
        DV_LOG(DraveneCommon::LogDiagnostic, "%s TODO : Notes asset cached recovery not supported\n");
        return nullptr;
    default:
        return nullptr;
    }
    SQLiteStatement row = SQLitePrepare(database,
                                        "SELECT `ROWID`, `MESSAGEID`, `REFERENCES`, `DATESENT`, `DATERECEIVED`, "
                                        "`SUBJECT` FROM `MessageDetailsV1` WHERE `BACKUPASSETTRACKID` = ?1;",
                                        -1, backupTrackId);
    if (!row || sqlite3_step(row.get()) != SQLITE_ROW)
        return nullptr;
    const std::shared_ptr<GMimeMessage> message = AdoptGObject(g_mime_message_new(TRUE));
    int64_t messageRow = 0;
    int64_t sent = 0;
    int64_t received = 0;
    DraveneCommon::SQLiteColumnInt64(row, 0, messageRow);
    DraveneCommon::SQLiteColumnInt64(row, 3, sent);
    DraveneCommon::SQLiteColumnInt64(row, 4, received);
    if (sqlite3_column_type(row.get(), 1) != SQLITE_NULL)
        g_mime_message_set_message_id(message.get(), ViewCacheCopying::ColumnText(row, 1).c_str());
    const int64_t date = sent >= 1 ? sent : received;
    if (date >= 1) {
        const DateTimeHandle when = AdoptDateTime(g_date_time_new_from_unix_utc(date));
        if (when)
            g_mime_message_set_date(message.get(), when.get());
    }
    g_mime_message_set_subject(message.get(), ViewCacheCopying::ColumnText(row, 5).c_str(), "utf-8");
    const std::string references = ViewCacheCopying::ColumnText(row, 2);
    g_mime_object_set_header(GMIME_OBJECT(message.get()), "References", references.c_str(), "UTF-8");

    SQLiteStatement people = SQLitePrepare(database,
                                           "SELECT ae.NAME, ae.EMAIL, mr.RECIPIENTTYPE FROM `MessageRecipients` as "
                                           "mr, `AddressEntities` as ae WHERE ae.ROWID = mr.RECIPIENTID AND "
                                           "mr.MESSAGEID = ?1;",
                                           -1, messageRow);
    while (people && sqlite3_step(people.get()) == SQLITE_ROW) {
        int64_t type = 0;
        DraveneCommon::SQLiteColumnInt64(people, 2, type);
        GMimeAddressType target;
        if (type == RecipientFrom || type == RecipientSender)
            target = GMIME_ADDRESS_TYPE_FROM;
        else if (type == RecipientTo)
            target = GMIME_ADDRESS_TYPE_TO;
        else if (type == RecipientCC)
            target = GMIME_ADDRESS_TYPE_CC;
        else if (type == RecipientBCC)
            target = GMIME_ADDRESS_TYPE_BCC;
        else
            continue;
        g_mime_message_add_mailbox(message.get(), target, ViewCacheCopying::ColumnText(people, 0).c_str(),
                                   ViewCacheCopying::ColumnText(people, 1).c_str());
    }
    GByteArray* array = g_byte_array_new();
    GMimeStream* memory = g_mime_stream_mem_new_with_byte_array(array);
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(memory), FALSE);
    g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), nullptr, memory);
    g_object_unref(memory);
    auto bytes = std::make_shared<std::vector<uint8_t>>(array->data, array->data + array->len);
    g_byte_array_free(array, TRUE);
    return bytes;
}

}  // namespace DraveneMIMEEngineCommon
