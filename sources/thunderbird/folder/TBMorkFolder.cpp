#include "sources/thunderbird/folder/TBMorkFolder.h"

#include "core/time/MailDates.h"

#include <sqlite3.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "assets/mime/EMLEmailAsset.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/CRC32.h"
#include "core/text/HexAndUrl.h"
#include "core/threads/ICancelable.h"
#include "sources/thunderbird/folder/MorkAssetRowWriter.h"
#include "sources/thunderbird/folder/TBMboxFile.h"
#include "sources/thunderbird/folder/TBMorkFolderIterator.h"
#include "sources/thunderbird/mork/TBMorkTables.h"
#include "sources/thunderbird/store/TBPathText.h"
#include "sources/thunderbird/store/TBStoreTables.h"
#include "stores/localmail/MBOXEmailAsset.h"

namespace DraveneMIMEEngineCommon {

namespace {

namespace fs = std::filesystem;
using DraveneCommon::SQLitePrepare;
using namespace TBStoreTables;

bool Cancelled(const CancelPtr& cancel)
{
    return cancel && cancel->IsCancelled();
}

int64_t LastWriteSeconds(const fs::path& path)
{
    std::error_code error;
    const auto stamp = fs::last_write_time(path, error);
    if (error)
        return -1;
    const auto system = std::chrono::file_clock::to_sys(stamp);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// The text cells of a header row that the synchronisation uses more than once, read once.
struct HeaderTexts {
    std::string messageId;
    std::string sender;
    std::string subject;
    uint32_t date = 0;
};

uint32_t MessageIdentity(const HeaderTexts& header, const std::string& salt)
{
    const std::string date = std::to_string(header.date);
    uint32_t crc = 0;
    for (const std::string* part : {&header.messageId, &header.sender, &header.subject, &date, &salt})
        crc = DraveneStringUtilities::CRC32Update(crc, part->data(), part->size());
    return crc;
}

// A maildir store token names one file in "cur": one plain path component.
bool IsPlainComponent(const std::string& token)
{
    return !token.empty() && token != "." && token != ".." && token.find('/') == std::string::npos &&
           token.find('\\') == std::string::npos && token.find('\0') == std::string::npos;
}

// The stem rule of the sync token: ".", ".." stay whole; a name whose only "." leads is empty.
std::u16string SyncStem(const std::u16string& component)
{
    if (component == u"." || component == u"..")
        return component;
    const size_t dot = component.rfind(u'.');
    return dot == std::u16string::npos ? component : component.substr(0, dot);
}

std::u16string LastPathComponent(const std::u16string& path)
{
    size_t end = path.size();
    while (end > 0 && (path[end - 1] == u'/' || path[end - 1] == u'\\'))
        --end;
    size_t begin = end;
    while (begin > 0 && path[begin - 1] != u'/' && path[begin - 1] != u'\\')
        --begin;
    return path.substr(begin, end - begin);
}

// The store token, offset and key of every row of the folder, in row order. Through the folder
// index SQLite finds the rows in identity order and then looks up and sorts every one of them;
// when the folder's rows lie close together in the table (a folder synced at once: a first
// backup), reading that stretch of the table in row order gives the same rows far cheaper.
DraveneCommon::SQLiteStatement SelectMessageStarts(sqlite3* database, int64_t folderRowId)
{
    int64_t count = 0;
    int64_t first = 0;
    int64_t last = -1;
    {
        auto span = SQLitePrepare(database,
                                  "SELECT COUNT(*), MIN(`ROWID`), MAX(`ROWID`) FROM `TBStore.MorkAssetsV1` WHERE "
                                  "`FOLDERID` = ?1;",
                                  -1, folderRowId);
        if (span && sqlite3_step(span.get()) == SQLITE_ROW && sqlite3_column_type(span.get(), 1) == SQLITE_INTEGER) {
            count = sqlite3_column_int64(span.get(), 0);
            first = sqlite3_column_int64(span.get(), 1);
            last = sqlite3_column_int64(span.get(), 2);
        }
    }
    if (count > 0 && last >= first && static_cast<uint64_t>(last - first) / 2 < static_cast<uint64_t>(count))
        return SQLitePrepare(database,
                             "SELECT `STORETOKEN`, `OFFSET`, `MSGKEY` FROM `TBStore.MorkAssetsV1` WHERE `ROWID` >= ?2 "
                             "AND `ROWID` <= ?3 AND +`FOLDERID` = ?1 ORDER BY `ROWID`;",
                             -1, folderRowId, first, last);
    return SQLitePrepare(database,
                         "SELECT `STORETOKEN`, `OFFSET`, `MSGKEY` FROM `TBStore.MorkAssetsV1` WHERE `FOLDERID` = ?1 "
                         "ORDER BY `ROWID`;",
                         -1, folderRowId);
}

}  // namespace

TBMorkFolder::TBMorkFolder(const std::u16string& mboxPath, const std::u16string& name,
                           std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent,
                           sqlite3* database, int serverKind)
    : AssetFolderBase(name, mboxPath, std::move(store), std::move(parent), false), mboxPath_(mboxPath),
      summaryPath_(mboxPath.empty() ? std::u16string() : mboxPath + u".msf"), database_(database),
      serverKind_(serverKind),
      statusWrites_([this](sqlite3* db, const std::vector<StatusWrite>& group) { WriteStatusGroup(db, group); })
{
    folderType = serverKind != KindRoot ? FolderTypeMail : FolderTypeRoot;
    RegisterFolderRow();
}

TBMorkFolder::~TBMorkFolder()
{
    FlushStatusWrites();
}

sqlite3* TBMorkFolder::LiveDatabase()
{
    // The connection belongs to the store, which closes it when it goes or sets its database
    // aside: a folder kept alive by a walk must not use the handle after that.
    auto store = GetStoreMutable();
    return store && store->GetDatabase() == database_ ? database_ : nullptr;
}

void TBMorkFolder::RecordStatus(uint32_t assetUid, int status, int64_t rowId)
{
    if (!database_)
        return;
    // A group that fills up is written at once.
    statusWrites_.Add(LiveDatabase(), StatusWrite{assetUid, status, rowId});
}

void TBMorkFolder::FlushStatusWrites()
{
    if (!database_ || statusWrites_.Pending() == 0)
        return;
    // Without the connection the group is dropped: its messages stay pending.
    statusWrites_.Flush(LiveDatabase());
}

void TBMorkFolder::WriteStatusGroup(sqlite3* db, const std::vector<StatusWrite>& group) const
{
    // A run of consecutive writes with one state goes in one statement: the rows end as after one
    // statement each (a message named twice in a run gets the same state twice), with a
    // statement's fixed cost paid once per run. Runs keep the group's order, so a message written
    // twice with different states ends with the later one.
    constexpr size_t kRun = 64;
    DraveneCommon::SQLiteStatement update;
    DraveneCommon::SQLiteStatement remove;
    DraveneCommon::SQLiteStatement runByRow;
    DraveneCommon::SQLiteStatement runByUid;
    const auto prepareRun = [db](DraveneCommon::SQLiteStatement& statement, const char* head) {
        if (!statement) {
            std::string sql = head;
            for (size_t i = 0; i < kRun; ++i)
                sql += (i == 0 ? "?" : ", ?") + std::to_string(i + 3);
            sql += ");";
            statement = DraveneCommon::SQLitePrepareStatement(db, sql.c_str(), -1);
        }
        return statement != nullptr;
    };
    // By the rows' ids as the walk loaded them: a row id is never given to another row, so a row
    // found by it is the message's own row. A row the synchronisation has replaced since (a new
    // row id) is not found: the run is then written by the messages' identities, as one
    // statement per write would, which leaves the rows already written with the same state.
    std::vector<int64_t> rowIds;
    const auto writeByRow = [&](size_t first, size_t last) {
        rowIds.clear();
        for (size_t i = first; i < last; ++i) {
            if (group[i].rowId <= 0)
                return false;
            rowIds.push_back(group[i].rowId);
        }
        if (!prepareRun(runByRow, "UPDATE `TBStore.MorkAssetsV1` SET `QUERYSTATUS` = ?2 WHERE +`FOLDERID` = ?1 AND "
                                  "`ROWID` IN ("))
            return false;
        DraveneCommon::SQLiteDetail::Reset(runByRow);
        int bound = DraveneCommon::SQLiteBindValues(runByRow, 1, folderRowId_, group[first].status);
        for (size_t i = 0; i < rowIds.size() && bound == 0; ++i)
            bound = DraveneCommon::SQLiteDetail::BindOne(runByRow, static_cast<int>(i) + 3, rowIds[i]);
        if (bound != 0 || DraveneCommon::SQLiteStepToDone(runByRow) != 0)
            return false;
        std::sort(rowIds.begin(), rowIds.end());
        const auto distinct = std::unique(rowIds.begin(), rowIds.end()) - rowIds.begin();
        return sqlite3_changes(db) == distinct;
    };
    const auto writeByUid = [&](size_t first, size_t last) {
        if (!prepareRun(runByUid, "UPDATE `TBStore.MorkAssetsV1` SET `QUERYSTATUS` = ?2 WHERE `FOLDERID` = ?1 AND "
                                  "`MORKASSETUID` IN ("))
            return false;
        DraveneCommon::SQLiteDetail::Reset(runByUid);
        int bound = DraveneCommon::SQLiteBindValues(runByUid, 1, folderRowId_, group[first].status);
        for (size_t i = first; i < last && bound == 0; ++i)
            bound = DraveneCommon::SQLiteDetail::BindOne(runByUid, static_cast<int>(i - first) + 3,
                                                         std::to_string(group[i].assetUid));
        return bound == 0 && DraveneCommon::SQLiteStepToDone(runByUid) == 0;
    };
    size_t next = 0;
    while (next < group.size()) {
        size_t end = next;
        if (group[next].status != StatusDeleted) {
            while (end < group.size() && end - next < kRun && group[end].status == group[next].status)
                ++end;
        }
        if (end - next == kRun && (writeByRow(next, end) || writeByUid(next, end))) {
            next = end;
            continue;
        }
        // One statement per write: a short run, a deletion, or a run whose statement failed.
        end = std::max(end, next + 1);
        for (; next < end; ++next) {
            const StatusWrite& write = group[next];
            DraveneCommon::SQLiteStatement& statement = write.status == StatusDeleted ? remove : update;
            if (!statement)
                statement = DraveneCommon::SQLitePrepareStatement(
                    db,
                    write.status == StatusDeleted
                        ? "DELETE FROM `TBStore.MorkAssetsV1` WHERE `FOLDERID` = ?1 AND `MORKASSETUID` = ?2;"
                        : "UPDATE `TBStore.MorkAssetsV1` SET `QUERYSTATUS` = ?3 WHERE `FOLDERID` = ?1 AND "
                          "`MORKASSETUID` = ?2;",
                    -1);
            if (!statement)
                continue;
            DraveneCommon::SQLiteDetail::Reset(statement);
            if (write.status == StatusDeleted)
                DraveneCommon::SQLiteBindValues(statement, 1, folderRowId_, std::to_string(write.assetUid));
            else
                DraveneCommon::SQLiteBindValues(statement, 1, folderRowId_, std::to_string(write.assetUid),
                                                write.status);
            DraveneCommon::SQLiteStepToDone(statement);
        }
    }
}

void TBMorkFolder::RegisterFolderRow()
{
    if (!database_)
        return;
    DraveneCommon::SQLiteLockedSavepoint hold(database_, false);
    const std::string id = GetFolderId();
    int64_t row = -1;
    auto select = SQLitePrepare(database_, "SELECT `ROWID` FROM `TBStore.MorkFoldersV1` WHERE FOLDERUID = ?1;", -1, id);
    if (DraveneCommon::SQLiteStepInt64(select, row) == SQLITE_ROW) {
        folderRowId_ = row;
        return;
    }
    select.reset();
    auto insert = SQLitePrepare(database_, "INSERT INTO `TBStore.MorkFoldersV1` (`FOLDERUID`) VALUES(?1);", -1, id);
    if (DraveneCommon::SQLiteStepToDone(insert) == 0)
        folderRowId_ = sqlite3_last_insert_rowid(database_);
}

bool TBMorkFolder::SetFolderId(const std::string& newId)
{
    AssetFolderBase::SetFolderId(newId);
    if (database_ && folderRowId_ >= 0)
        DraveneCommon::SQLiteStepToDone(SQLitePrepare(
            database_, "INSERT OR REPLACE INTO `TBStore.MorkFoldersV1UIDUpdated` VALUES(?1,?2);", -1, folderRowId_,
            newId));
    return true;
}

std::u16string TBMorkFolder::MapFileName(const std::shared_ptr<IAsset>&)
{
    throw std::runtime_error("TBMorkFolder::MapFileName not implemented");
}

int TBMorkFolder::RefreshProperties()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    assetCount = 0;
    countPending_ = true;
    return 0;
}

uint16_t TBMorkFolder::GetAttributes()
{
    uint16_t value = AssetFolderBase::GetAttributes();
    std::error_code error;
    const fs::path mbox(mboxPath_);
    if (!mboxPath_.empty() && !summaryPath_.empty() && fs::is_regular_file(mbox, error) &&
        fs::file_size(mbox, error) > 0 && !error && !fs::exists(fs::path(summaryPath_), error) && !error)
        value |= FolderAttributeError;
    return value;
}

uint64_t TBMorkFolder::GetAssetCount()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (countPending_)
        CountSummary();
    return assetCount;
}

void TBMorkFolder::CountSummary()
{
    countPending_ = false;
    assetCount = 0;
    std::error_code error;
    const fs::path summary(summaryPath_);
    if (summaryPath_.empty() || !fs::is_regular_file(summary, error) || fs::file_size(summary, error) == 0 || error)
        return;
    try {
        TBMork::MorkDB db(summaryPath_);
        TBMork::MessageHdrTable table(db);
        assetCount = table.HasTable() ? table.RowCount() : 0;
    } catch (const std::exception&) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MorkDB creation failed for following file: %s\n",
               TBPathText::Narrow(summaryPath_).c_str());
    }
}

int TBMorkFolder::SyncWithSummary(const CancelPtr& cancel)
{
    // The states a walk has recorded so far go in before the summary is compared with the rows:
    // written after, they would put "delivered" over a change the sync finds.
    FlushStatusWrites();
    std::error_code error;
    if (summaryPath_.empty() || !fs::exists(fs::path(summaryPath_), error))
        return 2;
    if (!database_)
        return 0;
    const std::string id = GetFolderId();
    int64_t stored = 0;
    {
        auto select = SQLitePrepare(
            database_, "SELECT LASTMODIFIEDTIME FROM `TBStore.MorkFoldersTimeStampV1` WHERE FOLDERUID=?1;", -1, id);
        if (DraveneCommon::SQLiteStepInt64(select, stored) != SQLITE_ROW)
            stored = 0;
    }
    const int64_t modified = LastWriteSeconds(fs::path(summaryPath_));
    if (modified == stored)
        return 0;

    DraveneCommon::SQLiteLockedSavepoint savepoint(database_, true);
    std::unique_ptr<TBMork::MorkDB> db;
    std::unique_ptr<TBMork::MessageHdrTable> table;
    try {
        db = std::make_unique<TBMork::MorkDB>(summaryPath_);
        table = std::make_unique<TBMork::MessageHdrTable>(*db);
    } catch (const std::exception&) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MorkDB creation failed for following file: %s\n",
               TBPathText::Narrow(summaryPath_).c_str());
        savepoint.End(false);
        return 0;
    }
    if (table->HasTable()) {
        struct Known {
            MorkAssetRecord record;
            bool seen = false;
        };
        std::map<uint32_t, Known> known;
        // Read directly: the status group was written above, and writing it here, under the
        // connection's mutex, would take the group's lock in the opposite order to a walk.
        for (auto& record : LoadMorkAssetRecords(database_, folderRowId_, ";"))
            known[record.assetUid] = Known{std::move(record), false};
        MorkAssetRowWriter writer(database_, folderRowId_);
        // The default zone is looked up once for all display dates, not once per header.
        const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        // Which header took an identity in this run: a second header with the same identity (a
        // duplicate or a checksum collision) gets its own, derived from its values and its key.
        std::unordered_map<uint32_t, uint32_t> claimedBy;
        claimedBy.reserve(static_cast<size_t>(table->RowCount()));
        for (const auto& row : table->GetRows()) {
            if (Cancelled(cancel))
                break;
            const uint32_t key = row->GetMessageKey();
            HeaderTexts header{row->GetMessageId(), row->GetSender(), row->GetSubject(), row->GetDate()};
            // The plain identity, then eight derived ones; each is claimed in the one look-up
            // that finds whether another header holds it.
            uint32_t identity = MessageIdentity(header, std::string());
            bool claimed = false;
            for (int salt = 0;; ++salt) {
                const auto [holder, fresh] = claimedBy.try_emplace(identity, key);
                if (fresh || holder->second == key) {
                    claimed = true;
                    break;
                }
                if (salt == 8)
                    break;
                identity = MessageIdentity(header, std::to_string(key) + std::string(static_cast<size_t>(salt), '#'));
            }
            if (!claimed)
                continue;  // the plain and the eight derived identities all held: left for the next run

            const int64_t offset = static_cast<int64_t>(row->GetMsgOffset());
            const uint32_t size = row->GetSize();
            const uint32_t diskSize = row->GetOfflineMsgSize();
            const uint32_t flags = row->GetFlags();
            std::string token = row->GetStoreToken();
            auto found = known.find(identity);
            if (found != known.end()) {
                found->second.seen = true;
                const MorkAssetRecord& old = found->second.record;
                if (old.queryStatus == StatusFrozen)
                    continue;
                if (old.messageKey == key && old.offset == offset && old.actualSize == size &&
                    old.diskSize == diskSize && old.flags == flags && old.storeToken == token)
                    continue;
            }
            MorkAssetRowValues values;
            values.messageKey = key;
            values.offset = offset;
            values.actualSize = size;
            values.diskSize = diskSize;
            values.time = header.date;
            values.displayDetail.reserve(header.sender.size() + header.subject.size() + 64);
            values.displayDetail.append("From: ").append(header.sender).append("\nDate: ");
            values.displayDetail.append(Utilities::FormatRFC2822Date(header.date, zone.get()));
            values.displayDetail.append("\nSubject: ").append(header.subject);
            values.messageId = std::move(header.messageId);
            values.assetUid = identity;
            values.flags = flags;
            values.storeToken = std::move(token);
            values.queryStatus = found != known.end() ? StatusModified : StatusNew;
            writer.Add(std::move(values));
        }
        if (Cancelled(cancel))
            writer.Discard();
        else
            writer.Finish();
        if (Cancelled(cancel)) {
            savepoint.End(false);
            return 1;
        }
        const std::string where = " WHERE `FOLDERID` = " + std::to_string(folderRowId_) + " AND `MORKASSETUID` = ";
        for (const auto& [identity, entry] : known) {
            if (entry.seen || entry.record.queryStatus == StatusFrozen)
                continue;
            if (Cancelled(cancel))
                break;
            const std::string sql =
                entry.record.queryStatus == StatusNew
                    ? "DELETE FROM `TBStore.MorkAssetsV1`" + where + std::to_string(identity) + ";"
                    : "UPDATE `TBStore.MorkAssetsV1` SET `QUERYSTATUS` = 3" + where + std::to_string(identity) + ";";
            sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr);
        }
    }
    if (Cancelled(cancel)) {
        savepoint.End(false);
        return 1;
    }
    if (table->HasTable())
        DraveneCommon::SQLiteStepToDone(SQLitePrepare(
            database_, "INSERT OR REPLACE INTO `TBStore.MorkFoldersTimeStampV1` VALUES(NULL, ?1, ?2);", -1, id,
            modified));
    const uint64_t count = table->HasTable() ? table->RowCount() : 0;
    table.reset();
    db.reset();
    savepoint.End(true);
    // The summary just read gives the count too: it is not parsed a second time for it.
    std::lock_guard<std::recursive_mutex> hold(lock);
    assetCount = count;
    countPending_ = false;
    return 0;
}

std::vector<MorkAssetRecord> TBMorkFolder::LoadRecords(const std::string& tail)
{
    if (!database_)
        return {};
    FlushStatusWrites();
    return LoadMorkAssetRecords(database_, folderRowId_, tail);
}

std::shared_ptr<IAsset> TBMorkFolder::Placeholder(const MorkAssetRecord& record) const
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(record.displayDetail.begin(), record.displayDetail.end());
    return std::make_shared<EMLEmailAsset>(bytes, static_cast<uint16_t>(4));
}

std::shared_ptr<TBMboxFile> TBMorkFolder::OpenMessageFile()
{
    std::lock_guard<std::mutex> hold(messageFileLock_);
    if (!messageFile_) {
        messageFile_ = std::make_shared<TBMboxFile>(mboxPath_);
        // Every message of the folder bounds the windows of the others.
        std::vector<TBMessageCandidates> candidates;
        if (database_) {
            // Held for the whole read: the columns are read without taking it for each.
            DraveneCommon::SQLiteLockedSavepoint hold(database_, false);
            auto select = SelectMessageStarts(database_, folderRowId_);
            sqlite3_stmt* const raw = select.get();
            while (raw && sqlite3_step(raw) == SQLITE_ROW) {
                TBMessageCandidates candidate;
                sqlite3_value* const token = sqlite3_column_value(raw, 0);
                if (const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(token)))
                    candidate.storeToken.assign(text, static_cast<size_t>(sqlite3_value_bytes(token)));
                candidate.offset = sqlite3_value_int64(sqlite3_column_value(raw, 1));
                candidate.key = static_cast<uint32_t>(sqlite3_value_int64(sqlite3_column_value(raw, 2)));
                candidates.push_back(std::move(candidate));
            }
        }
        messageFile_->SetKnownStarts(candidates);
    }
    return messageFile_;
}

std::shared_ptr<TBMboxFile> TBMorkFolder::OpenedMessageFile()
{
    std::lock_guard<std::mutex> hold(messageFileLock_);
    return messageFile_ && messageFile_->IsOpen() ? messageFile_ : nullptr;
}

void TBMorkFolder::ResetMessageFile()
{
    std::lock_guard<std::mutex> hold(messageFileLock_);
    messageFile_.reset();
}

std::shared_ptr<IAsset> TBMorkFolder::MaildirAsset(const MorkAssetRecord& record)
{
    const uint64_t length = std::max(record.actualSize, record.diskSize);
    if (length == 0 || !IsPlainComponent(record.storeToken))
        return Placeholder(record);
    const fs::path file = fs::path(mboxPath_) / "cur" / fs::path(TBPathText::Wide(record.storeToken));
    std::error_code error;
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) != length || error)
        return Placeholder(record);
    TBMboxFile source(file.u16string());
    TBMessageWindow window;
    window.end = source.Size();
    // A message file holds no "From " line; one that does has it skipped.
    if (TBBeginsFromLine(source, 0))
        if (auto framed = TBFindMessageWindow(source, 0, 0, 0, source.Size()))
            window.contentStart = framed->contentStart;
    auto content = TBReadMessageContent(source, window);
    if (!content)
        return Placeholder(record);
    return std::make_shared<MBOXEmailAsset>(std::move(*content));
}

std::shared_ptr<IAsset> TBMorkFolder::MakeMessageAsset(const MorkAssetRecord& record)
{
    if (serverKind_ == KindIMAP && (record.flags & 0x80) == 0)
        return Placeholder(record);
    // The mbox file that an earlier read of this walk opened is read on without looking again.
    auto file = OpenedMessageFile();
    if (!file) {
        std::error_code error;
        const fs::file_status status = fs::status(fs::path(mboxPath_), error);
        if (error || !fs::exists(status))
            return Placeholder(record);
        if (fs::is_directory(status))
            return MaildirAsset(record);
        file = OpenMessageFile();
    }
    const auto start = TBResolveMessageStart(
        *file, TBMessageCandidates{record.storeToken, record.offset, record.messageKey});
    if (!start)
        return Placeholder(record);
    const auto window =
        TBFindMessageWindow(*file, *start, record.actualSize, record.diskSize, file->LimitAfter(*start));
    if (!window)
        return Placeholder(record);
    auto content = TBReadMessageContent(*file, *window);
    if (!content)
        return Placeholder(record);
    return std::make_shared<MBOXEmailAsset>(std::move(*content));
}

int TBMorkFolder::RetrieveAsset(const std::string& assetId, ProgressPtr, CancelPtr cancel, LoggerPtr,
                                std::shared_ptr<IAsset>* asset)
{
    SyncWithSummary(cancel);
    if (Cancelled(cancel))
        return 1;
    std::vector<MorkAssetRecord> records;
    {
        auto select = SQLitePrepare(database_,
                                    "SELECT `ROWID` FROM `TBStore.MorkAssetsV1` WHERE `FOLDERID` = ?1 AND "
                                    "`MORKASSETUID` = ?2;",
                                    -1, folderRowId_, assetId);
        int64_t row = 0;
        if (DraveneCommon::SQLiteStepInt64(select, row) == SQLITE_ROW)
            records = LoadRecords(" AND `ROWID` = " + std::to_string(row) + ";");
    }
    if (!records.empty() && asset) {
        *asset = MakeMessageAsset(records.front());
        ResetMessageFile();
    }
    return 0;
}

std::shared_ptr<IAssetIterator> TBMorkFolder::GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                               LoggerPtr logger)
{
    if (kind != 0 && kind != 1)
        return nullptr;
    return std::make_shared<TBMorkFolderIterator>(
        progress, std::move(cancel), std::move(logger),
        std::static_pointer_cast<TBMorkFolder>(shared_from_this()), kind);
}

std::list<std::string> TBMorkFolder::GetAssetIdList(CancelPtr cancel, LoggerPtr)
{
    std::list<std::string> ids;
    TBMorkFolderIterator iterator(nullptr, std::move(cancel), nullptr,
                                  std::static_pointer_cast<TBMorkFolder>(shared_from_this()), 0);
    iterator.Initialize();
    for (; iterator.IsValid(); iterator.Increment()) {
        auto result = iterator.Dereference();
        if (result && result->GetAsset() && (result->GetAsset()->GetFlags() & 4) != 0)
            ids.push_back(result->GetAssetId());
    }
    return ids;
}

int TBMorkFolder::UpdateNewAssetStatus(const std::string&, CancelPtr cancel, LoggerPtr logger, int status)
{
    SyncWithSummary(cancel);
    if (Cancelled(cancel))
        return 1;
    if (status != 0) {
        DraveneCommon::SQLiteStepToDone(SQLitePrepare(
            database_, "DELETE FROM  `TBStore.MorkAssetsV1` WHERE `FOLDERID`=?1;", -1, std::to_string(folderRowId_)));
        DraveneCommon::SQLiteStepToDone(SQLitePrepare(
            database_, "DELETE FROM `TBStore.MorkFoldersTimeStampV1` WHERE FOLDERUID=?1;", -1, GetFolderId()));
        return 0;
    }
    auto iterator = std::static_pointer_cast<TBMorkFolderIterator>(GetAssetIterator(1, nullptr, cancel, logger));
    const int initialized = iterator->Initialize();
    if (initialized != 0)
        return initialized;
    // Each pending row is set to new on purpose: moving on alone writes nothing back.
    for (; iterator->IsValid(); iterator->Increment())
        iterator->SetItemStatus(StatusNew);
    return 0;
}

std::string TBMorkFolder::GetSyncToken()
{
    std::u16string text;
    std::shared_ptr<IAssetFolder> folder = shared_from_this();
    while (auto tb = std::dynamic_pointer_cast<TBMorkFolder>(folder)) {
        text = SyncStem(LastPathComponent(tb->GetMboxPath())) + u"/" + text;
        folder = tb->GetParentFolder();
    }
    return DraveneStringUtilities::UrlEncode(TBPathText::Narrow(text));
}

}  // namespace DraveneMIMEEngineCommon
