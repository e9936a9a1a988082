#include "sources/ews/EWSAssetFolderIterator.h"

#include <sqlite3.h>

#include <strings.h>

#include <optional>

#include "assets/AssetQueryResults.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/types/OperationResultCode.h"
#include "sources/ews/EWSAssetFolder.h"
#include "sources/ews/EWSAssetStore.h"
#include "sources/ews/EWSItemAssets.h"
#include "sources/ews/EWSStoreOperations.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

// Rows read per query of the walk; the walk goes on by item id, so rows that Increment updates or
// deletes never disturb an open statement.
constexpr int kRowsPerPage = 256;

const char* const kCreateRow = "INSERT OR REPLACE INTO `EWSAssetStore.FolderQueryState` VALUES(?1, ?2, ?3, 1);";
// During a full resynchronisation a row already known keeps what it was, except a row marked
// gone at the start, which is present after all.
const char* const kCreateRowResync =
    "INSERT INTO `EWSAssetStore.FolderQueryState` VALUES(?1, ?2, ?3, 1) ON CONFLICT(`FOLDERUID`, `ITEMID`) DO UPDATE "
    "SET PROCESSED=CASE PROCESSED WHEN 3 THEN 0 ELSE PROCESSED END;";
const char* const kUpdateRow = "INSERT OR REPLACE INTO `EWSAssetStore.FolderQueryState` VALUES(?1, ?2, ?3, 2);";
const char* const kDeleteRow = "UPDATE `EWSAssetStore.FolderQueryState` SET `PROCESSED`= 3 WHERE `FOLDERUID`= ?1 AND `ITEMID`= ?2;";

void WriteChanges(sqlite3* db, const char* sql, const std::string& folderUid, const std::vector<ews::item_change>& changes,
                  bool withType)
{
    if (changes.empty())
        return;
    SQLiteStatement statement = SQLitePrepareStatement(db, sql, -1);
    if (!statement)
        return;
    for (const auto& change : changes) {
        sqlite3_reset(statement.get());
        if (withType)
            SQLiteBindValues(statement, 1, folderUid, change.id.id(), change.element_name);
        else
            SQLiteBindValues(statement, 1, folderUid, change.id.id());
        SQLiteStepToDone(statement);
    }
}

int AssetTypeOfFolderType(int folderType)
{
    switch (folderType) {
    case 1: return 4;
    case 2: return 3;
    case 3: return 7;
    case 4: return 2;
    case 5: return 6;
    case 6: return 5;
    default: return 1;
    }
}

bool SameName(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

EWSAssetFolderIterator::EWSAssetFolderIterator(std::shared_ptr<IProgressPresenter> passThrough, CancelPtr cancel,
                                               LoggerPtr logger, std::shared_ptr<EWSAssetFolder> folder, int mode)
    : passThrough_(std::move(passThrough)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder)), mode_(mode)
{
}

EWSAssetFolderIterator::~EWSAssetFolderIterator() = default;

int EWSAssetFolderIterator::DownloadFeed(void* servicePointer, std::string& syncState, bool fullResync)
{
    auto& service = *static_cast<ews::basic_service*>(servicePointer);
    auto store = folder_->GetEWSStore();
    sqlite3* db = store->GetDatabase();
    const std::string folderUid = folder_->GetFolderId();
    const ews::folder_id id(folderUid);
    for (int page = 0; page < kMaxFeedPages; ++page) {
        const ews::sync_folder_items_result batch = ews::sync_folder_items(service, id, syncState, {}, kMaxChangesReturned);
        WriteChanges(db, fullResync ? kCreateRowResync : kCreateRow, folderUid, batch.created, true);
        WriteChanges(db, kUpdateRow, folderUid, batch.updated, true);
        WriteChanges(db, kDeleteRow, folderUid, batch.deleted, false);
        syncState = batch.sync_state;
        if (batch.includes_last_item_in_range)
            return OperationSuccess;
        if (batch.change_count() == 0) {
            LogEWSLine(logger_, "[Unexpected] No items to process in folder: " +
                                    DraveneStringUtilities::WideToUTF8(folder_->GetName()));
            LogEWSLine(logger_, "[Unexpected] Server response: " + batch.raw_text);
            return OperationSuccess;
        }
    }
    // A server that never reports the end of its feed: what was read stays for the next run.
    LogEWSLine(logger_, "[Error] Unhandled error occurred while preparing list of items to process.");
    return OperationFailed;
}

int EWSAssetFolderIterator::Initialize()
{
    if (initialized_)
        return OperationSuccess;
    initialized_ = true;
    auto store = folder_->GetEWSStore();
    if (!store)
        return OperationFailed;
    const std::string folderUid = folder_->GetFolderId();
    sqlite3* db = store->GetDatabase();
    std::string syncState;
    SQLiteStatement select =
        SQLitePrepare(db, "SELECT `SYNCSTATE` FROM `EWSAssetStore.FolderSyncState` WHERE `FOLDERUID`=?1;", -1, folderUid);
    if (select && sqlite3_step(select.get()) == SQLITE_ROW)
        SQLiteColumnText(select, 0, syncState);
    select.reset();

    EWSRequestResult result;
    {
        SQLiteSavepoint savepoint(db, Utilities::GetUUID(), true);
        const bool fullResync = syncState.empty();
        if (fullResync) {
            // Only rows already handled are in question; rows still waiting to be delivered (1, 2)
            // keep their state, or a cut first backup would lose them.
            SQLiteStepToDone(SQLitePrepare(
                db, "UPDATE `EWSAssetStore.FolderQueryState` SET PROCESSED=3 WHERE FOLDERUID=?1 AND PROCESSED=0;", -1,
                folderUid));
        }
        result = store->RunServiceRequest(
            cancel_, logger_,
            [&](EWSServicePtr service) { return DownloadFeed(service.get(), syncState, fullResync); }, true);
        if (result.error) {
            LogEWSLine(logger_, "[Error] Unhandled error occurred while preparing list of items to process.");
            return OperationFailed;
        }
        if (result.code != OperationSuccess)
            return result.code;
        SQLiteStepToDone(SQLitePrepare(db, "INSERT OR REPLACE INTO `EWSAssetStore.FolderSyncState` VALUES(?1, ?2);", -1,
                                       folderUid, syncState));
    }
    const std::string sql = std::string("SELECT `ITEMID`, `ITEMTYPE`, `PROCESSED` FROM `EWSAssetStore.FolderQueryState` "
                                        "WHERE FOLDERUID=?1") +
                            (mode_ == 1 ? " AND `PROCESSED` != 0" : " AND `PROCESSED` != 3") +
                            " AND `ITEMID` > ?2 ORDER BY `ITEMID` LIMIT " + std::to_string(kRowsPerPage) + ";";
    iteration_ = SQLitePrepareStatement(db, sql.c_str(), -1);
    rows_.clear();
    next_ = 0;
    lastItemId_.clear();
    current_ = FetchRow();
    return OperationSuccess;
}

bool EWSAssetFolderIterator::FetchRow()
{
    if (next_ < rows_.size()) {
        row_ = rows_[next_++];
        return true;
    }
    if (!iteration_ || pageWasShort_)
        return false;
    rows_.clear();
    next_ = 0;
    sqlite3_reset(iteration_.get());
    SQLiteBindValues(iteration_, 1, folder_->GetFolderId(), lastItemId_);
    while (sqlite3_step(iteration_.get()) == SQLITE_ROW) {
        Row row;
        SQLiteColumnText(iteration_, 0, row.itemId);
        SQLiteColumnText(iteration_, 1, row.itemType);
        SQLiteColumnInt64(iteration_, 2, row.processed);
        rows_.push_back(std::move(row));
    }
    sqlite3_reset(iteration_.get());
    pageWasShort_ = rows_.size() < static_cast<size_t>(kRowsPerPage);
    if (rows_.empty())
        return false;
    lastItemId_ = rows_.back().itemId;
    row_ = rows_[next_++];
    return true;
}

std::shared_ptr<IAssetQueryResult> EWSAssetFolderIterator::Dereference()
{
    if (!iteration_ || !current_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 1, "", OperationFailed);
    const std::string itemId = row_.itemId;
    const std::string& itemType = row_.itemType;
    const int64_t processed = row_.processed;
    rowOutcome_ = 0;
    if (processed != 1 && processed != 2 && !(mode_ == 0 && processed == 0)) {
        if (processed == 3) {
            rowOutcome_ = 3;
            return std::make_shared<DeletedAssetQueryResult>(1, itemId, OperationSuccess);
        }
        return nullptr;
    }
    auto store = folder_->GetEWSStore();
    if (!store)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, itemId, OperationFailed);

    int kind = 2;
    ews::item_shape shape;
    bool fetch = true;
    if (SameName(itemType, "Contact")) {
        kind = 3;
        shape = {ews::base_shape::all_properties, ews::body_type::plain_text, ews::ContactExtendedFields(), false, false, true};
    } else if (SameName(itemType, "CalendarItem")) {
        kind = 4;
        shape = {ews::base_shape::all_properties, ews::body_type::best, {}, false, false, true};
    } else if (SameName(itemType, "Task")) {
        kind = 5;
        shape = {ews::base_shape::default_shape, ews::body_type::best, {}, false, false, true};
    } else if (SameName(itemType, "StickyNote")) {
        kind = 6;
        fetch = false;
    } else if (SameName(itemType, "Journal")) {
        kind = 7;
        fetch = false;
    } else if (SameName(itemType, "Item")) {
        kind = 0;
        fetch = false;
    } else {
        shape = {ews::base_shape::default_shape, ews::body_type::best, {}, false, true, true};
    }

    std::optional<ews::item> fetched;
    EWSRequestResult result;
    if (fetch) {
        const ews::item_id id(itemId, "");
        result = store->RunServiceRequest(
            cancel_, logger_,
            [&](EWSServicePtr service) {
                fetched.emplace(ews::get_item(*service, id, shape));
                return static_cast<int>(OperationSuccess);
            },
            true);
    }
    if (result.error) {
        auto exchange = std::dynamic_pointer_cast<ews::exchange_error>(result.error);
        if (!exchange) {
            if (std::dynamic_pointer_cast<ews::xml_parse_error>(result.error)) {
                LogEWSLine(logger_, "[Skipped] Corrupt item-data received from ews-server. Item Id:" + itemId);
                return std::make_shared<NewAssetQueryResult>(nullptr, 1, "", OperationSuccess);
            }
            LogEWSLine(logger_, "[Error] Unhandled error occurred while fetching asset from ews-server.");
            return std::make_shared<NewAssetQueryResult>(nullptr, 1, "", OperationFailed);
        }
        using ews::response_code;
        const response_code code = exchange->code();
        const bool dataSource = exchange->inner_code() == response_code::ErrorDataSourceOperation;
        if (code == response_code::ErrorItemNotFound) {
            rowOutcome_ = 3;
            return std::make_shared<DeletedAssetQueryResult>(1, itemId, OperationSuccess);
        }
        if (code == response_code::ErrorMimeContentConversionFailed || code == response_code::ErrorMimeContentInvalid ||
            code == response_code::ErrorMimeContentInvalidBase64String || code == response_code::ErrorCorruptData) {
            LogEWSLine(logger_, "[Skipped] MIME-Content error occurred so skipping following item. Such an item is "
                                "usually safe to ignore. Item Id:" + itemId);
            return std::make_shared<SkippedAssetQueryResult>(1, "", OperationSuccess);
        }
        if (code == response_code::ErrorInternalServerError && dataSource) {
            LogEWSLine(logger_, "[Skipped] No sufficient privileges or item is internal to server. Such an item is safe "
                                "to ignore. Item Id:" + itemId);
            return std::make_shared<SkippedAssetQueryResult>(1, itemId, OperationSuccess);
        }
        if (code == response_code::ErrorADUnavailable || code == response_code::ErrorInsufficientResources ||
            code == response_code::ErrorInternalServerTransientError) {
            LogEWSLine(logger_, "[Info] Will retry again because the exchange-server-error is temporary.");
            rowOutcome_ = static_cast<int>(processed);
            return std::make_shared<NewAssetQueryResult>(nullptr, 1, "", OperationInterrupted);
        }
        if (dataSource) {
            // Not reported by the server as an error of the item: an internal item. Said so.
            LogEWSLine(logger_, "[Skipped] No sufficient privileges or item is internal to server. Such an item is safe "
                                "to ignore. Item Id:" + itemId);
            return std::make_shared<NewAssetQueryResult>(nullptr, 1, "", OperationSuccess);
        }
        if (code == response_code::ErrorRecurrenceHasNoOccurrence)
            return std::make_shared<NewAssetQueryResult>(nullptr, 1, "", OperationSuccess);
        if (code == response_code::ErrorMessageSizeExceeded) {
            LogEWSLine(logger_,
                       "[Skipped] This asset can not be retrieved because there is a message-size-limit configured at "
                       "server. Please modify web.config files on Client Access servers and Mailbox servers to allow "
                       "larger messages as they travel through your Exchange organization. Skipped Item Id:" + itemId);
            rowOutcome_ = static_cast<int>(processed);
            return std::make_shared<SkippedAssetQueryResult>(1, itemId, OperationDoneWithWarnings);
        }
        LogEWSLine(logger_, "[Error] Failed because the exchange-server-error is unhandled.");
        return std::make_shared<NewAssetQueryResult>(nullptr, 1, "", OperationFailed);
    }
    if (result.code != OperationSuccess) {
        // Cancelled or to be retried: the row keeps its state for the next run.
        rowOutcome_ = static_cast<int>(processed);
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, itemId, result.code);
    }
    if (!fetched) {
        if (kind == 0 || kind == 6 || kind == 7)
            return std::make_shared<NewAssetQueryResult>(nullptr, 0, itemId, OperationSuccess);
        LogEWSLine(logger_, "[Error] Unexpected null item received but ews-server-call succeeded.");
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, itemId, OperationFailed);
    }
    try {
        std::shared_ptr<IAsset> asset = MakeEWSItemAsset(kind, std::move(*fetched), store);
        const uint64_t units = asset ? 1 : 0;
        if (mode_ == 1 && processed == 1)
            return std::make_shared<NewAssetQueryResult>(asset, units, itemId, OperationSuccess);
        return std::make_shared<ModifiedAssetQueryResult>(asset, units, itemId, OperationSuccess);
    } catch (const std::exception&) {
        LogEWSLine(logger_, "[Error] Failed to create asset from ews-server-item [ItemId]: " + itemId +
                                "\t[Item Type]:" + itemType);
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, itemId, OperationFailed);
    }
}

void EWSAssetFolderIterator::Increment()
{
    current_ = false;
    if (!iteration_ || !initialized_)
        return;
    if (mode_ == 1) {
        auto store = folder_->GetEWSStore();
        sqlite3* db = store ? store->GetDatabase() : nullptr;
        const std::string folderUid = folder_->GetFolderId();
        // Prepared once per walk: one row is written per delivered item.
        SQLiteStatement* statement = nullptr;
        if (rowOutcome_ == 0) {
            if (!markHandled_)
                markHandled_ = SQLitePrepareStatement(db, "UPDATE `EWSAssetStore.FolderQueryState` SET `PROCESSED` = 0 "
                                                          "WHERE `FOLDERUID`=?1 AND ITEMID=?2", -1);
            statement = &markHandled_;
        } else if (rowOutcome_ == 3) {
            if (!deleteRow_)
                deleteRow_ = SQLitePrepareStatement(db, "DELETE FROM `EWSAssetStore.FolderQueryState` WHERE "
                                                        "`FOLDERUID`=?1 AND ITEMID=?2", -1);
            statement = &deleteRow_;
        }
        if (statement && *statement) {
            sqlite3_reset(statement->get());
            if (SQLiteBindValues(*statement, 1, folderUid, row_.itemId) == 0)
                SQLiteStepToDone(*statement);
            sqlite3_reset(statement->get());
        }
    }
    current_ = FetchRow();
}

void EWSAssetFolderIterator::IncrementAfterFailure()
{
    // As after a fetch to be retried: the row keeps its state.
    rowOutcome_ = -1;
    Increment();
}

int EWSAssetFolderIterator::GetUnitCount(uint64_t* count)
{
    if (!initialized_)
        return OperationFailed;
    uint64_t value = 0;
    if (mode_ == 1) {
        auto store = folder_->GetEWSStore();
        int64_t rows = 0;
        SQLiteStepInt64(SQLitePrepare(store ? store->GetDatabase() : nullptr,
                                      "SELECT COUNT(*) FROM `EWSAssetStore.FolderQueryState` WHERE `FOLDERUID`=?1 AND "
                                      "`PROCESSED` > 0;", -1, folder_->GetFolderId()),
                        rows);
        value = static_cast<uint64_t>(rows);
    } else {
        value = folder_->GetAssetCount();
    }
    if (count)
        *count = value;
    return OperationSuccess;
}

int EWSAssetFolderIterator::GetTotalCount(uint64_t* count)
{
    return GetUnitCount(count);
}

IAssetIterator::AssetMetaInfo EWSAssetFolderIterator::GetMetaInfo()
{
    AssetMetaInfo info;
    if (!current_)
        return info;
    info.itemId = row_.itemId;
    info.folderId = folder_->GetFolderId();
    info.assetType = AssetTypeOfFolderType(folder_->GetFolderType());
    info.index = -1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
