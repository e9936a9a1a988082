#include "sources/mapi/MAPIAssetFolderIterator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/text/HexAndUrl.h"
#include "core/threads/ICancelable.h"
#include "platform/mapi/MAPIMemory.h"
#include "sources/mapi/MAPIAssetFolder.h"
#include "sources/mapi/MAPIAssetStateTable.h"
#include "sources/mapi/MAPIAssetStore.h"
#include "sources/mapi/MAPIAssets.h"
#include "sources/mapi/MAPIPropValues.h"
#include "sources/mapi/MAPIQueue.h"
#include "sources/mapi/MAPITags.h"

namespace DraveneMIMEEngineCommon {

namespace mapilisting {

constexpr ULONG PR_LONGTERM_ENTRYID_FROM_TABLE = 0x66700102;
constexpr ULONG PR_LAST_MODIFICATION_TIME = 0x30080040;
constexpr ULONG MSGFLAG_ASSOCIATED = 0x40;
constexpr LONG kBatchRows = 10000;
constexpr uint64_t kAssetFlagIncompleteDownload = 0x4;

// The current row's Dereference found the item gone, or could not read it.
constexpr int64_t kItemGone = -1;
constexpr int64_t kNotRead = INT64_MIN;

enum Column { LongTermId, Modified, MessageClass, Flags, EntryId, ColumnCount };

bool Cancelled(const CancelPtr& cancel)
{
    return cancel && cancel->IsCancelled();
}

const SBinary* BinaryCell(const SPropValue& cell, ULONG tag)
{
    if (cell.ulPropTag != tag || cell.Value.bin.cb == 0 || !cell.Value.bin.lpb)
        return nullptr;
    return &cell.Value.bin;
}

struct ScanDecision {
    int state;
    int64_t time;
};

// What a scan makes of a row whose message the folder still holds, from the row's state and
// time and the message's time. A row never backed up stays new with the current time; a changed
// row keeps the table's time negated, so that it stays a change on later scans until it is backed
// up and the backup can record that time when the message itself gives none; a row mapped from a
// backup (time 0) takes the message's time as backed up. A change the sink recorded has time 0
// too, but its state tells it apart.
ScanDecision DecideScannedRow(int state, int64_t known, int64_t time)
{
    switch (state) {
    case MAPIAssetNew: return {MAPIAssetNew, time};
    case MAPIAssetModified: return {MAPIAssetModified, -time};
    default:
        if (known == time)
            return {MAPIAssetBackedUp, known};
        if (known == 0)
            return {MAPIAssetBackedUp, time};
        return {MAPIAssetModified, -time};
    }
}

// Runs a bound statement that changes rows; its step's code.
int Run(const DraveneCommon::SQLiteStatement& statement)
{
    return statement ? sqlite3_step(statement.get()) : SQLITE_MISUSE;
}

// A FILETIME as the table stores it: beyond the signed range it is held at the largest value, so
// that no time the message gives reads as a negated pending change or as a marker of our own.
int64_t StoredTime(uint64_t fileTime)
{
    return fileTime > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(fileTime);
}

}  // namespace mapilisting

int MAPIAssetTypeOfFolderKind(int folderKind)
{
    switch (folderKind) {
    case FolderTypeCalendar: return AssetTypeCalendarEvent;
    case FolderTypeContacts: return AssetTypeContact;
    case FolderTypeJournal: return AssetTypeJournal;
    case FolderTypeMail: return AssetTypeEmail;
    case FolderTypeNotes: return AssetTypeNote;
    case FolderTypeTasks: return AssetTypeTask;
    default: return AssetTypeUnknown;
    }
}

MAPIAssetFolderIterator::MAPIAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                                 std::shared_ptr<MAPIAssetFolder> folder, int mode)
    : progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder)), mode_(mode), currentTime_(mapilisting::kNotRead)
{
}

int MAPIAssetFolderIterator::Initialize()
{
    if (initialized_)
        return 0;
    if (!folder_ || !folder_->GetMAPIFolder() || folder_->SkipsItems()) {
        initialized_ = true;
        return 0;
    }
    store_ = std::dynamic_pointer_cast<MAPIAssetStore>(folder_->GetStore());
    sqlite3* db = store_ ? store_->GetDatabase() : nullptr;
    if (!db)
        return 2;
    listing_.reset();
    hasCurrent_ = false;
    const std::string folderId = folder_->GetFolderId();
    bool scan = true;
    bool trackedHere = false;
    if (mode_ == AssetUpdates) {
        if (store_->IsFolderTracked(folderId)) {
            // The sink has recorded every change since this folder's last scan.
            scan = false;
        } else {
            // Tracked from the start of the scan, so that changes made while it runs are
            // recorded; a scan that does not finish untracks it again, so the next run scans.
            store_->TrackFolder(folderId);
            trackedHere = store_->IsFolderTracked(folderId);
        }
    }
    if (scan) {
        const int scanned = Scan(db, folderId);
        if (scanned != 0) {
            if (trackedHere)
                store_->UntrackFolder(folderId);
            return scanned;
        }
    }
    // The listing ends at the rows that exist now: a row the sink writes while the run goes on
    // (a change of an item already passed) is left to the next run, so that an item changed
    // again and again cannot keep one run going.
    int64_t lastRow = 0;
    DraveneCommon::SQLiteStepInt64(
        DraveneCommon::SQLitePrepare(db, "SELECT MAX(`ROWID`) FROM `MAPIAssetStore.MAPIAssets`;", -1), lastRow);
    listing_ = DraveneCommon::SQLitePrepare(
        db,
        mode_ == AssetUpdates
            ? "SELECT `ENTRYID`, `BACKEDUP`, `LASTMODIFICATIONTIME`, `ROWID` FROM `MAPIAssetStore.MAPIAssets` WHERE "
              "`FOLDERUID`=?1 AND `BACKEDUP`!=1 AND `ROWID`<=?2;"
            : "SELECT `ENTRYID`, `BACKEDUP`, `LASTMODIFICATIONTIME`, `ROWID` FROM `MAPIAssetStore.MAPIAssets` WHERE "
              "`FOLDERUID`=?1 AND `BACKEDUP`!=3 AND `ROWID`<=?2;",
        -1, folderId, lastRow);
    ReadCurrent(listing_ ? sqlite3_step(listing_.get()) : SQLITE_ERROR);
    initialized_ = true;
    return 0;
}

int MAPIAssetFolderIterator::Scan(sqlite3* db, const std::string& folderId)
{
    using namespace mapilisting;
    if (Cancelled(cancel_))
        return 1;
    MAPIObjectPtr<IMAPITable> table;
    if (FAILED(folder_->GetMAPIFolder()->GetContentsTable(MAPI_UNICODE, table.Receive())) || !table)
        return 2;
    const SizedPropTagArray<ColumnCount> columns {
        ColumnCount, {PR_LONGTERM_ENTRYID_FROM_TABLE, PR_LAST_MODIFICATION_TIME, PR_MESSAGE_CLASS_W, PR_MESSAGE_FLAGS,
                      PR_ENTRYID}};
    if (FAILED(table->SetColumns(columns.get(), 0)))
        return 2;

    DraveneCommon::SQLiteLockedSavepoint savepoint(db, true);
    DraveneCommon::SQLiteStatement select = DraveneCommon::SQLitePrepareStatement(
        db,
        "SELECT `ROWID`, `LASTMODIFICATIONTIME`, `BACKEDUP` FROM `MAPIAssetStore.MAPIAssets` WHERE `FOLDERUID`=?1 AND "
        "`ENTRYID`=?2;",
        -1);
    DraveneCommon::SQLiteStatement update = DraveneCommon::SQLitePrepareStatement(
        db, "UPDATE `MAPIAssetStore.MAPIAssets` SET `LASTMODIFICATIONTIME`=?1, `BACKEDUP`=?2 WHERE `ROWID`=?3;", -1);
    // A message that has a row in another folder (moved while neither folder was tracked) takes
    // it over here, as the sink does for a move that keeps the entry id.
    DraveneCommon::SQLiteStatement insert = DraveneCommon::SQLitePrepareStatement(
        db, "INSERT OR REPLACE INTO `MAPIAssetStore.MAPIAssets` VALUES(NULL, ?1, ?2, ?3, 0);", -1);
    if (!select || !update || !insert)
        return 2;
    // The rows the table showed; the others are gone from the folder. Only rows whose state or
    // time changes are written, so an unchanged folder rewrites nothing.
    std::vector<int64_t> seen;

    for (;;) {
        if (Cancelled(cancel_))
            return 1;
        DVPlatform::MAPIRowSetPtr rows;
        if (FAILED(table->QueryRows(kBatchRows, 0, rows.Receive())) || !rows)
            return 2;
        if (rows->cRows == 0)
            break;
        for (ULONG i = 0; i < rows->cRows; ++i) {
            if (Cancelled(cancel_))
                return 1;
            const SRow& row = rows->aRow[i];
            if (row.cValues < ColumnCount || !row.lpProps)
                continue;
            const SPropValue* cells = row.lpProps;
            if (cells[Flags].ulPropTag == PR_MESSAGE_FLAGS && (cells[Flags].Value.ul & MSGFLAG_ASSOCIATED))
                continue;
            const SBinary* entryId = BinaryCell(cells[LongTermId], PR_LONGTERM_ENTRYID_FROM_TABLE);
            if (!entryId)
                entryId = BinaryCell(cells[EntryId], PR_ENTRYID);
            if (!entryId)
                continue;
            const std::string entry = MAPIBytesToHex(*entryId);
            if (entry.size() < 8 || entry.compare(0, 8, "00000000") != 0) {
                DV_LOG(DraveneCommon::LogError,
                       "%s ERROR: Message entry ids are not long term. So this store can not be used for backup.\n");
                return 2;
            }
            // A message without a time keeps 0: it stays backed up while its time stays absent.
            const int64_t time =
                cells[Modified].ulPropTag == PR_LAST_MODIFICATION_TIME
                    ? StoredTime((static_cast<uint64_t>(cells[Modified].Value.ft.dwHighDateTime) << 32) |
                                 cells[Modified].Value.ft.dwLowDateTime)
                    : 0;
            DraveneCommon::SQLiteDetail::Reset(select);
            DraveneCommon::SQLiteBindValues(select, 1, folderId, entry);
            if (sqlite3_step(select.get()) != SQLITE_ROW) {
                DraveneCommon::SQLiteDetail::Reset(select);
                DraveneCommon::SQLiteDetail::Reset(insert);
                DraveneCommon::SQLiteBindValues(insert, 1, folderId, entry, time);
                if (Run(insert) == SQLITE_DONE)
                    seen.push_back(sqlite3_last_insert_rowid(db));
                continue;
            }
            const int64_t rowId = sqlite3_column_int64(select.get(), 0);
            const int64_t known = sqlite3_column_int64(select.get(), 1);
            const int state = sqlite3_column_int(select.get(), 2);
            DraveneCommon::SQLiteDetail::Reset(select);
            seen.push_back(rowId);
            const ScanDecision decision = DecideScannedRow(state, known, time);
            if (decision.state == state && decision.time == known)
                continue;
            DraveneCommon::SQLiteDetail::Reset(update);
            DraveneCommon::SQLiteBindValues(update, 1, decision.time, static_cast<int64_t>(decision.state), rowId);
            Run(update);
        }
    }
    select.reset();
    update.reset();
    insert.reset();

    // Rows the table did not show: never backed up, they go; otherwise they count as gone.
    std::sort(seen.begin(), seen.end());
    std::vector<int64_t> vanished;
    std::vector<int64_t> unlisted;
    {
        DraveneCommon::SQLiteStatement rowsOfFolder = DraveneCommon::SQLitePrepare(
            db, "SELECT `ROWID`, `BACKEDUP` FROM `MAPIAssetStore.MAPIAssets` WHERE `FOLDERUID`=?1;", -1, folderId);
        if (!rowsOfFolder)
            return 2;
        while (sqlite3_step(rowsOfFolder.get()) == SQLITE_ROW) {
            const int64_t rowId = sqlite3_column_int64(rowsOfFolder.get(), 0);
            const int state = sqlite3_column_int(rowsOfFolder.get(), 1);
            if (std::binary_search(seen.begin(), seen.end(), rowId) || state == MAPIAssetGone)
                continue;
            (state == MAPIAssetNew ? unlisted : vanished).push_back(rowId);
        }
    }
    DraveneCommon::SQLiteStatement forget =
        DraveneCommon::SQLitePrepareStatement(db, "DELETE FROM `MAPIAssetStore.MAPIAssets` WHERE `ROWID`=?1;", -1);
    DraveneCommon::SQLiteStatement gone = DraveneCommon::SQLitePrepareStatement(
        db, "UPDATE `MAPIAssetStore.MAPIAssets` SET `BACKEDUP`=3 WHERE `ROWID`=?1;", -1);
    if (!forget || !gone)
        return 2;
    for (int64_t rowId : unlisted) {
        DraveneCommon::SQLiteDetail::Reset(forget);
        DraveneCommon::SQLiteBindValues(forget, 1, rowId);
        Run(forget);
    }
    for (int64_t rowId : vanished) {
        DraveneCommon::SQLiteDetail::Reset(gone);
        DraveneCommon::SQLiteBindValues(gone, 1, rowId);
        Run(gone);
    }
    forget.reset();
    gone.reset();
    return savepoint.End(true) == 0 ? 0 : 2;
}

void MAPIAssetFolderIterator::ReadCurrent(int stepResult)
{
    currentTime_ = mapilisting::kNotRead;
    hasCurrent_ = stepResult == SQLITE_ROW;
    if (!hasCurrent_) {
        currentEntry_.clear();
        currentState_ = 0;
        listing_.reset();
        return;
    }
    DraveneCommon::SQLiteColumnText(listing_, 0, currentEntry_);
    int64_t state = 0;
    DraveneCommon::SQLiteColumnInt64(listing_, 1, state);
    currentState_ = static_cast<int>(state);
    int64_t known = 0;
    DraveneCommon::SQLiteColumnInt64(listing_, 2, known);
    rowTime_ = known < 0 ? -known : known;
    DraveneCommon::SQLiteColumnInt64(listing_, 3, currentRow_);
}

std::shared_ptr<IAssetQueryResult> MAPIAssetFolderIterator::Dereference()
{
    using namespace mapilisting;
    if (!initialized_ || !hasCurrent_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    // A failed read below leaves the row as it stands; no earlier item's time carries over.
    currentTime_ = kNotRead;
    const std::string entry = currentEntry_;
    if (currentState_ == MAPIAssetGone) {
        currentTime_ = kItemGone;
        return std::make_shared<DeletedAssetQueryResult>(1, entry, 0);
    }
    std::vector<uint8_t> bytes;
    DraveneStringUtilities::HexToBytes(entry, bytes);
    IMAPIFolder* container = folder_->GetMAPIFolder();
    HRESULT opened = MAPI_E_CALL_FAILED;
    IMessage* message = nullptr;
    RunOnMAPIQueue([&] {
        ULONG type = 0;
        IUnknown* object = nullptr;
        opened = container->OpenEntry(static_cast<ULONG>(bytes.size()), reinterpret_cast<const ENTRYID*>(bytes.data()),
                                      nullptr, MAPI_BEST_ACCESS, &type, &object);
        if (SUCCEEDED(opened) && object) {
            void* asMessage = nullptr;
            if (FAILED(object->QueryInterface(IID_IMessage, &asMessage)) || !asMessage)
                opened = MAPI_E_INTERFACE_NOT_SUPPORTED;
            else
                message = static_cast<IMessage*>(asMessage);
        } else if (SUCCEEDED(opened)) {
            opened = MAPI_E_CALL_FAILED;
        }
        if (object)
            object->Release();
    });
    if (opened == MAPI_E_INVALID_ENTRYID || opened == MAPI_E_NOT_FOUND) {
        currentTime_ = kItemGone;
        return std::make_shared<DeletedAssetQueryResult>(1, entry, 0);
    }
    if (FAILED(opened) || !message)
        return std::make_shared<NewAssetQueryResult>(nullptr, 1, std::string(), 2);
    MAPIObjectPtr<IMessage> held(message);
    MAPIPropValues values;
    if (!values.Read(held.get(), {PR_LAST_MODIFICATION_TIME}, 0))
        return std::make_shared<NewAssetQueryResult>(nullptr, 1, std::string(), 2);
    // Without a time of its own the message is recorded with the one its folder's table gave.
    const auto time = values.FileTime(PR_LAST_MODIFICATION_TIME);
    currentTime_ = time ? StoredTime(*time) : rowTime_;

    std::weak_ptr<MAPIAssetStore> store = store_;
    std::shared_ptr<IAsset> asset;
    switch (folder_->GetFolderType()) {
    case FolderTypeContacts: asset = std::make_shared<MAPIContactAsset>(held.release(), store); break;
    case FolderTypeCalendar: asset = std::make_shared<MAPICalendarAsset>(held.release(), store); break;
    default: asset = std::make_shared<MAPIEmailAsset>(held.release(), store); break;
    }
    if (mode_ != AssetUpdates && logger_ && asset && (asset->GetFlags() & kAssetFlagIncompleteDownload)) {
        logger_->Log(u"\n\n---------------------------------------- WARNING ----------------------------------------",
                     false, true);
        logger_->Log(u"Outlook has not downloaded following email from the server:", false, true);
        logger_->Log(asset->GetDisplayName() + u"\n", false, true);
    }
    if (mode_ == AssetUpdates && currentState_ != MAPIAssetNew)
        return std::make_shared<ModifiedAssetQueryResult>(asset, 1, entry, 0);
    return std::make_shared<NewAssetQueryResult>(asset, 1, entry, 0);
}

void MAPIAssetFolderIterator::Increment()
{
    using namespace mapilisting;
    if (!initialized_ || !hasCurrent_)
        return;
    hasCurrent_ = false;
    sqlite3* db = store_ ? store_->GetDatabase() : nullptr;
    if (mode_ == AssetUpdates && db && currentTime_ != kNotRead) {
        DraveneCommon::SQLiteLockedSavepoint hold(db, false);
        // By the row listed: a row the sink wrote since (a change while the item was being backed
        // up) has a new row id and stays, so that the change is listed by the next run.
        if (currentTime_ == kItemGone)
            Run(DraveneCommon::SQLitePrepare(db, "DELETE FROM `MAPIAssetStore.MAPIAssets` WHERE `ROWID`=?1;", -1,
                                             currentRow_));
        else
            Run(DraveneCommon::SQLitePrepare(db,
                                             "UPDATE `MAPIAssetStore.MAPIAssets` SET `LASTMODIFICATIONTIME`=?1, "
                                             "`BACKEDUP`=1 WHERE `ROWID`=?2;",
                                             -1, currentTime_, currentRow_));
    }
    ReadCurrent(listing_ ? sqlite3_step(listing_.get()) : SQLITE_DONE);
}

void MAPIAssetFolderIterator::IncrementAfterFailure()
{
    // As after a failed Dereference: nothing is recorded for this row.
    currentTime_ = mapilisting::kNotRead;
    Increment();
}

int MAPIAssetFolderIterator::GetTotalCount(uint64_t* count)
{
    if (!count)
        return 0;
    *count = 0;
    if (!folder_ || folder_->SkipsItems() || !folder_->GetMAPIFolder())
        return 0;
    if (mode_ != AssetUpdates) {
        *count = folder_->GetAssetCount();
        return 0;
    }
    auto store = store_ ? store_ : std::dynamic_pointer_cast<MAPIAssetStore>(folder_->GetStore());
    sqlite3* db = store ? store->GetDatabase() : nullptr;
    if (!db)
        return 0;
    DraveneCommon::SQLiteLockedSavepoint hold(db, false);
    int64_t rows = 0;
    if (DraveneCommon::SQLiteStepInt64(DraveneCommon::SQLitePrepare(db,
                                                                    "SELECT COUNT (*) FROM `MAPIAssetStore.MAPIAssets` "
                                                                    "WHERE `FOLDERUID`=?1 AND `BACKEDUP`!=1;",
                                                                    -1, folder_->GetFolderId()),
                                       rows) == SQLITE_ROW &&
        rows > 0)
        *count = static_cast<uint64_t>(rows);
    return 0;
}

IAssetIterator::AssetMetaInfo MAPIAssetFolderIterator::GetMetaInfo()
{
    AssetMetaInfo info;
    if (!initialized_ || !hasCurrent_)
        return info;
    info.itemId = currentEntry_;
    info.folderId = folder_->GetFolderId();
    info.assetType = MAPIAssetTypeOfFolderKind(folder_->GetFolderType());
    info.index = -1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
