#include "stores/localmail/AppleMailAssetFolderSQLITEIterator.h"

#include <sqlite3.h>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "stores/localmail/AppleMailAssetFolderSQLITE.h"
#include "stores/localmail/AppleMailDBStoreSQLITE.h"
#include "stores/localmail/EMLXEmailAsset.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::SQLitePrepare;
using DraveneCommon::SQLiteStatement;

const char* const AppleMailAssetFolderSQLITEIterator::kPartialWarning =
    "\n---------------------------------------- WARNING ----------------------------------------\nApple Mail has "
    "not downloaded email content or attachments for following email: ";

namespace {

// Every id of one listing, in order; false unless the listing ends with SQLITE_DONE.
bool ReadIds(const SQLiteStatement& statement, std::vector<int64_t>& ids, int& code)
{
    code = SQLITE_ERROR;
    if (!statement)
        return false;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(statement.get(), 0));
    return code == SQLITE_DONE;
}

void LogListingFailure(int code)
{
    DV_LOG(DraveneCommon::LogError,
           "%s ERROR: AppleMailAssetFolderSQLITEIterator::Initialize - Unexpected result from SELECT rowid [%d]\n",
           code);
}

bool IsCompleteMessageFile(const std::u16string& path)
{
    if (!LocalMailFiles::HasExtension(path, u".emlx"))
        return false;
    const std::u16string name = LocalMailFiles::FileName(path);
    if (name.size() > 13 && name.compare(name.size() - 13, 13, u".partial.emlx") == 0)
        return false;
    EMLXEmailAsset file(path);
    return file.IsLoaded() && file.GetSize() > 0 && (file.GetFlags() & IAsset::PartialFlag) == 0;
}

}  // namespace

AppleMailAssetFolderSQLITEIterator::AppleMailAssetFolderSQLITEIterator(int kind, ProgressPtr progress,
                                                                       CancelPtr cancel, LoggerPtr logger,
                                                                       std::shared_ptr<AppleMailAssetFolderSQLITE> folder)
    : kind_(kind), progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder)),
      outcomes_([this](sqlite3* history, const std::vector<Outcome>& group) { WriteOutcomes(history, group); })
{
}

AppleMailAssetFolderSQLITEIterator::~AppleMailAssetFolderSQLITEIterator()
{
    FlushOutcomes();
}

int AppleMailAssetFolderSQLITEIterator::MergeHistory()
{
    auto store = folder_->GetAppleStore();
    sqlite3* history = store ? store->GetDatabase() : nullptr;
    sqlite3* index = store ? store->GetEnvelopeIndexDB() : nullptr;
    if (history == nullptr || index == nullptr)
        return 2;
    const int64_t mailbox = folder_->GetMailboxRowId();
    std::vector<int64_t> present;
    int code = 0;
    const bool label = folder_->GetSourceMailbox() > 0;
    if (!ReadIds(SQLitePrepare(index,
                               label ? "SELECT message_id FROM labels WHERE mailbox_id=?1 ORDER BY message_id"
                                     : "SELECT ROWID FROM messages WHERE mailbox=?1 ORDER BY ROWID",
                               -1, mailbox),
                 present, code)) {
        LogListingFailure(code);
        return 2;
    }
    DraveneCommon::SQLiteStepToDone(SQLitePrepare(
        history, "DELETE FROM `AppleMailDBStoreSQLITE.FolderAssetHistory` WHERE FOLDERUID=?1 AND STATUS=0", -1,
        mailbox));
    std::vector<int64_t> known;
    if (!ReadIds(SQLitePrepare(history,
                               "SELECT MESSAGEROWID FROM `AppleMailDBStoreSQLITE.FolderAssetHistory` WHERE FOLDERUID=?1 "
                               "ORDER BY MESSAGEROWID",
                               -1, mailbox),
                 known, code)) {
        LogListingFailure(code);
        return 2;
    }
    std::vector<int64_t> added;
    std::vector<int64_t> gone;
    size_t p = 0, k = 0;
    while (p < present.size() && k < known.size()) {
        if (present[p] == known[k]) {
            ++p;
            ++k;
        } else if (present[p] < known[k]) {
            added.push_back(present[p++]);
        } else {
            gone.push_back(known[k++]);
        }
    }
    added.insert(added.end(), present.begin() + static_cast<std::ptrdiff_t>(p), present.end());
    gone.insert(gone.end(), known.begin() + static_cast<std::ptrdiff_t>(k), known.end());

    DraveneCommon::SQLiteLockedSavepoint savepoint(history, true);
    SQLiteStatement insert = DraveneCommon::SQLitePrepareStatement(
        history, "INSERT OR REPLACE INTO `AppleMailDBStoreSQLITE.FolderAssetHistory` VALUES(?1, ?2, ?3, 0);", -1);
    SQLiteStatement update = DraveneCommon::SQLitePrepareStatement(
        history, "UPDATE `AppleMailDBStoreSQLITE.FolderAssetHistory` SET STATUS=4 WHERE FOLDERUID=?1 AND MESSAGEROWID=?2;",
        -1);
    for (const int64_t id : added) {
        const std::string identity = store->GetMessageUID(id);
        if (!identity.empty() && insert) {
            DraveneCommon::SQLiteDetail::Reset(insert);
            DraveneCommon::SQLiteBindValues(insert, 1, mailbox, id, identity);
            sqlite3_step(insert.get());
        }
        if (cancel_ && cancel_->IsCancelled()) {
            savepoint.End(false);
            return 1;
        }
    }
    for (const int64_t id : gone) {
        if (update) {
            DraveneCommon::SQLiteDetail::Reset(update);
            DraveneCommon::SQLiteBindValues(update, 1, mailbox, id);
            sqlite3_step(update.get());
        }
        if (cancel_ && cancel_->IsCancelled()) {
            savepoint.End(false);
            return 1;
        }
    }
    return savepoint.End(true) == 0 ? 0 : 2;
}

bool AppleMailAssetFolderSQLITEIterator::LoadRows()
{
    rowsLoaded_ = true;
    auto store = folder_->GetAppleStore();
    sqlite3* history = store ? store->GetDatabase() : nullptr;
    const char* sql =
        kind_ == 1 ? "SELECT MESSAGEROWID, MESSAGEUID, STATUS FROM \t\t\t\t\t`AppleMailDBStoreSQLITE.FolderAssetHistory` "
                     "WHERE STATUS != 1 AND FOLDERUID = ?1;"
                   : "SELECT MESSAGEROWID, MESSAGEUID, STATUS FROM \t\t\t\t\t`AppleMailDBStoreSQLITE.FolderAssetHistory` "
                     "WHERE STATUS != 4 AND FOLDERUID = ?1;";
    SQLiteStatement statement = SQLitePrepare(history, sql, -1, folder_->GetMailboxRowId());
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
        Row row;
        row.messageRowId = sqlite3_column_int64(statement.get(), 0);
        DraveneCommon::SQLiteColumnText(statement, 1, row.identity);
        row.status = sqlite3_column_int(statement.get(), 2);
        if (kind_ == 1 && row.status == 3) {
            // Handled without its content: offered again once Apple Mail has the whole message.
            std::u16string path;
            if (!folder_->FindMessageFile(row.messageRowId, path) || !IsCompleteMessageFile(path))
                continue;
        }
        rows_.push_back(std::move(row));
    }
    return true;
}

int AppleMailAssetFolderSQLITEIterator::Initialize()
{
    if (initialized_ || folder_->GetMailboxRowId() == -1)
        return 0;
    const int merged = MergeHistory();
    if (merged != 0)
        return merged;
    if (cancel_ && cancel_->IsCancelled())
        return 1;
    initialized_ = true;
    Increment();
    return 0;
}

bool AppleMailAssetFolderSQLITEIterator::IsEqual(const IAssetIterator& other) const
{
    const auto* same = dynamic_cast<const AppleMailAssetFolderSQLITEIterator*>(&other);
    if (same == nullptr)
        return false;
    if (!hasCurrent_ || !same->hasCurrent_)
        return hasCurrent_ == same->hasCurrent_;
    return folder_ == same->folder_ && rows_[position_].messageRowId == same->rows_[same->position_].messageRowId;
}

void AppleMailAssetFolderSQLITEIterator::RecordOutcome()
{
    if (kind_ != 1 || !hasCurrent_ || (outcome_ != 1 && outcome_ != 3 && outcome_ != 4))
        return;
    outcomes_.Add(HistoryDatabase(), Outcome{rows_[position_].messageRowId, outcome_});
}

sqlite3* AppleMailAssetFolderSQLITEIterator::HistoryDatabase() const
{
    auto store = folder_->GetAppleStore();
    return store ? store->GetDatabase() : nullptr;
}

void AppleMailAssetFolderSQLITEIterator::FlushOutcomes()
{
    if (outcomes_.Pending() != 0)
        outcomes_.Flush(HistoryDatabase());
}

void AppleMailAssetFolderSQLITEIterator::WriteOutcomes(sqlite3* history, const std::vector<Outcome>& group) const
{
    SQLiteStatement backedUp = DraveneCommon::SQLitePrepareStatement(
        history, "UPDATE `AppleMailDBStoreSQLITE.FolderAssetHistory` SET STATUS = 1 WHERE MESSAGEROWID=?1 AND FOLDERUID=?2",
        -1);
    SQLiteStatement partial = DraveneCommon::SQLitePrepareStatement(
        history, "UPDATE `AppleMailDBStoreSQLITE.FolderAssetHistory` SET STATUS = 3 WHERE MESSAGEROWID=?1 AND FOLDERUID=?2",
        -1);
    SQLiteStatement gone = DraveneCommon::SQLitePrepareStatement(
        history, "DELETE FROM `AppleMailDBStoreSQLITE.FolderAssetHistory` WHERE MESSAGEROWID=?1 AND FOLDERUID=?2", -1);
    const int64_t mailbox = folder_->GetMailboxRowId();
    for (const Outcome& outcome : group) {
        SQLiteStatement& statement = outcome.outcome == 1 ? backedUp : outcome.outcome == 3 ? partial : gone;
        if (!statement)
            continue;
        DraveneCommon::SQLiteDetail::Reset(statement);
        DraveneCommon::SQLiteBindValues(statement, 1, outcome.messageRowId, mailbox);
        sqlite3_step(statement.get());
    }
}

void AppleMailAssetFolderSQLITEIterator::Increment()
{
    if (!initialized_) {
        hasCurrent_ = false;
        return;
    }
    if (!rowsLoaded_) {
        LoadRows();
        position_ = 0;
    } else {
        RecordOutcome();
        if (hasCurrent_)
            ++position_;
    }
    outcome_ = 0;
    hasCurrent_ = position_ < rows_.size();
    if (!hasCurrent_)
        FlushOutcomes();
}

void AppleMailAssetFolderSQLITEIterator::IncrementAfterFailure()
{
    outcome_ = 0;
    Increment();
}

int AppleMailAssetFolderSQLITEIterator::GetCurrentStatus() const
{
    return hasCurrent_ ? rows_[position_].status : -1;
}

std::shared_ptr<IAssetQueryResult> AppleMailAssetFolderSQLITEIterator::Dereference()
{
    if (!hasCurrent_ || !initialized_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    const Row& row = rows_[position_];
    if (row.status == 4) {
        outcome_ = 4;
        return std::make_shared<DeletedAssetQueryResult>(1, row.identity, 0);
    }
    std::u16string path;
    std::string identity = row.identity;
    auto item = folder_->BuildMessageItem(row.messageRowId, path, identity);
    if (!item) {
        outcome_ = 3;
        return std::make_shared<SkippedAssetQueryResult>(1, row.identity, 0);
    }
    const bool partial = (item->GetFlags() & IAsset::PartialFlag) != 0;
    if (kind_ == 1 && partial && logger_) {
        logger_->Log(DraveneStringUtilities::UTF8ToWide(kPartialWarning), true, true);
        logger_->Log(path, true, true);
        logger_->Log(item->GetDisplayName(), true, true);
        logger_->Log(u"\n", true, true);
    }
    outcome_ = partial ? 3 : 1;
    if (kind_ == 1 && row.status != 0)
        return std::make_shared<ModifiedAssetQueryResult>(item, 1, row.identity, 0);
    return std::make_shared<NewAssetQueryResult>(item, 1, row.identity, 0);
}

int AppleMailAssetFolderSQLITEIterator::GetTotalCount(uint64_t* count)
{
    FlushOutcomes();
    if (count == nullptr)
        return 0;
    *count = 0;
    if (kind_ == 0) {
        *count = folder_->GetAssetCount();
        return 0;
    }
    if (folder_->GetMailboxRowId() == -1)
        return 0;
    auto store = folder_->GetAppleStore();
    int64_t value = 0;
    SQLiteStatement statement = SQLitePrepare(
        store ? store->GetDatabase() : nullptr,
        "SELECT COUNT(*) FROM `AppleMailDBStoreSQLITE.FolderAssetHistory` WHERE FOLDERUID=?1 AND STATUS != 1 AND "
        "STATUS != 3",
        -1, folder_->GetMailboxRowId());
    if (statement && DraveneCommon::SQLiteStepInt64(statement, value) == SQLITE_ROW)
        *count = static_cast<uint64_t>(value);
    return 0;
}

IAssetIterator::AssetMetaInfo AppleMailAssetFolderSQLITEIterator::GetMetaInfo()
{
    AssetMetaInfo info;
    if (!hasCurrent_)
        return info;
    info.itemId = rows_[position_].identity;
    info.folderId = folder_->GetFolderId();
    info.assetType = AssetTypeEmail;
    info.index = -1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
