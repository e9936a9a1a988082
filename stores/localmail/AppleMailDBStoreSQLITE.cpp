#include "stores/localmail/AppleMailDBStoreSQLITE.h"

#include <sqlite3.h>

#include <cstdlib>
#include <mutex>

#include "assets/StoreNotifications.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/CRC32.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/timer/DelayedCBInvoker.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "stores/localmail/AppleMailAssetFolderSQLITE.h"
#include "stores/localmail/AppleMailStoreHelper.h"
#include "stores/localmail/AppleMailboxURL.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::SQLitePrepare;
using DraveneCommon::SQLiteStatement;

const char* const AppleMailDBStoreSQLITE::kHistoryTable = "AppleMailDBStoreSQLITE.FolderAssetHistory";
const char* const AppleMailDBStoreSQLITE::kSchemaFreezePreference = "com.orvane.PRE_DB_SCHEMA_FREEZE_2";

namespace {

constexpr char kCreateHistorySQL[] =
    "CREATE TABLE IF NOT EXISTS `AppleMailDBStoreSQLITE.FolderAssetHistory`(\t\t\t\t\tFOLDERUID INTEGER,"
    "\t\t\t\t\tMESSAGEROWID INTEGER,\t\t\t\t\tMESSAGEUID TEXT,\t\t\t\t\tSTATUS INTEGER,"
    "\t\t\t\t\tUNIQUE(FOLDERUID, MESSAGEROWID));";

// Leading blanks, a sign, digits; anything else ends the number (as atoll reads).
int64_t ReadLeadingInt64(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// An optional sign, then digits only.
bool ReadWholeInt64(const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || text[0] == ' ')
        return false;
    value = parsed;
    return true;
}

bool IsBusy(int code)
{
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

// One column of the first row: 0 with the text (NULL reads as missing), or the step's failure.
int ReadSingleText(sqlite3* db, const std::string& sql, std::string& text, bool& found)
{
    found = false;
    int code = SQLITE_OK;
    SQLiteStatement statement = DraveneCommon::SQLitePrepareStatement(db, sql.c_str(), -1, &code);
    if (!statement)
        return code == SQLITE_OK ? SQLITE_ERROR : code;
    for (;;) {
        code = sqlite3_step(statement.get());
        if (code == SQLITE_DONE)
            return 0;
        if (code != SQLITE_ROW)
            return code;
        if (sqlite3_column_type(statement.get(), 0) != SQLITE_NULL) {
            DraveneCommon::SQLiteColumnText(statement, 0, text);
            found = true;
        }
    }
}

uint32_t ColumnsCRC(sqlite3_stmt* statement, int count)
{
    uint32_t crc = 0;
    for (int i = 0; i < count; ++i) {
        if (sqlite3_column_type(statement, i) == SQLITE_NULL)
            continue;
        const void* bytes = sqlite3_column_blob(statement, i);
        crc = DraveneStringUtilities::CRC32Update(crc, bytes, static_cast<size_t>(sqlite3_column_bytes(statement, i)));
    }
    return crc;
}

}  // namespace

AppleMailDBStoreSQLITE::AppleMailDBStoreSQLITE(const std::u16string& storePath, const std::u16string& displayName,
                                               int, const std::u16string& databasePath)
    : AssetStoreBase(storePath, displayName.empty() ? u"Apple Mail Store" : displayName,
                     StoreTypeAppleMailEnvelopeIndex, databasePath)
{
    AppleMailStoreHelper::DeterminEnvelopIndexInfo(storePath, mailDataVersion_, envelopeIndexPath_);
}

AppleMailDBStoreSQLITE::~AppleMailDBStoreSQLITE()
{
    changeInvoker_.reset();
    CloseEnvelopeIndex();
}

bool AppleMailDBStoreSQLITE::SupportsContentType(int folderType)
{
    return folderType == FolderTypeMail;
}

void AppleMailDBStoreSQLITE::CloseEnvelopeIndex()
{
    if (envelopeIndex_ != nullptr)
        sqlite3_close_v2(envelopeIndex_);
    envelopeIndex_ = nullptr;
}

int AppleMailDBStoreSQLITE::ReadProperties()
{
    std::string text;
    bool found = false;
    int64_t holder = -1;
    int code = ReadSingleText(envelopeIndex_, "select value from properties where key = 'version'", text, found);
    if (code != 0)
        return code;
    if (found)
        holder = ReadLeadingInt64(text);
    envelopeIndexVersion_ = holder;
    text.clear();
    code = ReadSingleText(envelopeIndex_, "select value from properties where key = 'minor_version'", text, found);
    if (code != 0)
        return code;
    if (found)
        holder = ReadLeadingInt64(text);
    envelopeIndexMinorVersion_ = holder;
    text.clear();
    code = ReadSingleText(envelopeIndex_, "select value from properties where key = 'UUID'", text, found);
    if (code != 0)
        return code;
    // The UUID is joined into message paths: only its own shape is accepted.
    const std::u16string uuid = DraveneStringUtilities::UTF8ToWide(DraveneStringUtilities::UrlDecode(text));
    envelopeIndexUUID_ = AppleMailStoreHelper::IsUUIDText(uuid) ? uuid : std::u16string();
    return 0;
}

int AppleMailDBStoreSQLITE::OpenStore(const FolderIdSet& folderIds,
                                      std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                      std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                      std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt,
                                      StoreKey key, std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return 0;
    try {
        const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (database != nullptr)
            sqlite3_exec(database, kCreateHistorySQL, nullptr, nullptr, nullptr);
        if (opened != 0)
            return opened;
        if (create)
            return 2;
        if (progress) {
            progress->SetStatusText(storePath);
            progress->SetDetailText(u"Reading Apple Mail database.");
        }
        if (envelopeIndexPath_.empty() || mailDataVersion_ == 0)
            return 2;
        // Apple Mail may hold the index locked: wait a bounded time, then ask for a later try.
        int failure = SQLITE_OK;
        envelopeIndex_ = AppleMailStoreHelper::OpenEnvelopeIndex(envelopeIndexPath_, busyTimeoutMs_.load(), &failure);
        if (envelopeIndex_ == nullptr)
            return IsBusy(failure) ? 4 : 2;
        const int read = ReadProperties();
        if (read != 0) {
            CloseEnvelopeIndex();
            return IsBusy(read) ? 4 : 2;
        }
        const int prepared = PrepareFolders(folderIds, progress, cancel, logger);
        if (prepared != 0) {
            CloseEnvelopeIndex();
            return prepared == 4 ? 4 : 2;
        }
        if (cancel && cancel->IsCancelled()) {
            CloseEnvelopeIndex();
            SetRootFolder(nullptr);
            return 1;
        }
        isOpen = true;
        PostStoreOpenNotification();
        return 0;
    } catch (...) {
        CloseEnvelopeIndex();
        return 2;
    }
}

int AppleMailDBStoreSQLITE::CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                       std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    NotifyStoreClosing(progress, cancel);
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (!isOpen)
        return 0;
    CloseEnvelopeIndex();
    AssetStoreBase::CloseStore(progress, cancel);
    return 0;
}

int AppleMailDBStoreSQLITE::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                                           std::shared_ptr<DraveneCommon::ICancelable>,
                                           std::shared_ptr<DraveneCommon::ILogger>)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    auto self = std::static_pointer_cast<AppleMailDBStoreSQLITE>(shared_from_this());
    auto root = std::make_shared<AppleMailAssetFolderSQLITE>(storePath, storePath, self,
                                                             std::weak_ptr<AssetFolderBase>(), true, -1);
    SetRootFolder(root);
    int code = SQLITE_OK;
    SQLiteStatement rows =
        DraveneCommon::SQLitePrepareStatement(envelopeIndex_, "select ROWID, url from mailboxes order by ROWID", -1, &code);
    if (!rows)
        return IsBusy(code) ? 4 : 2;
    for (;;) {
        code = sqlite3_step(rows.get());
        if (code == SQLITE_DONE)
            return 0;
        if (code != SQLITE_ROW)
            return IsBusy(code) ? 4 : 2;
        std::string rowText;
        std::string url;
        DraveneCommon::SQLiteColumnText(rows, 0, rowText);
        DraveneCommon::SQLiteColumnText(rows, 1, url);
        int64_t rowId = -1;
        if (!ReadWholeInt64(rowText, rowId)) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: BadCast: On folderId in mailboxes_sqlitecallback\n");
            rowId = -1;
        }
        AddMailboxRow(rowId, url);
    }
}

void AppleMailDBStoreSQLITE::AddMailboxRow(int64_t rowId, const std::string& url)
{
    auto root = FindFolderByMailboxRowId(-1);
    AppleMailboxPath mapped;
    if (!root || !MapMailboxURL(url, mailDataVersion_, accountFolders_, mapped))
        return;
    std::u16string layout = mapped.layoutFolder;
    if (mapped.local && displayNames_[u"ZACCOUNTS"] != u"TRUE") {
        const std::u16string& account = mapped.elements.front();
        if (mailDataVersion_ == 3) {
            const std::u16string here = LocalMailFiles::Join(LocalMailFiles::Join(storePath, layout), account);
            const std::u16string older = LocalMailFiles::Join(LocalMailFiles::Join(storePath, u"V2"), account);
            if (!LocalMailFiles::Exists(here) && LocalMailFiles::Exists(older))
                layout = u"V2";
        }
        displayNames_[LocalMailFiles::Join(LocalMailFiles::Join(root->GetPath(), layout), account)] =
            u"On My Mac (" + account + u")";
    }
    AddMailboxFolderChain(root, mapped.elements, 0, rowId, mapped.extension, layout);
}

void AppleMailDBStoreSQLITE::AddMailboxFolderChain(const std::shared_ptr<AppleMailAssetFolderSQLITE>& parent,
                                                   const std::vector<std::u16string>& elements, size_t index,
                                                   int64_t rowId, const std::u16string& extension,
                                                   const std::u16string& layoutFolder)
{
    for (auto current = parent;; ++index) {
        std::u16string name = elements[index];
        std::u16string base = current->GetPath();
        if (!layoutFolder.empty() && index == 0)
            base = LocalMailFiles::Join(base, layoutFolder);
        bool renamed = false;
        const auto display = displayNames_.find(LocalMailFiles::Join(base, name));
        if (display != displayNames_.end()) {
            name = display->second;
            renamed = true;
        }
        auto folder = std::dynamic_pointer_cast<AppleMailAssetFolderSQLITE>(current->GetSubFolderByName(name));
        std::u16string path = folder ? folder->GetPath() : LocalMailFiles::Join(base, elements[index]);
        if (index == 0) {
            if (displayNames_[u"ZACCOUNTS"] == u"TRUE" && displayNames_.find(path) == displayNames_.end()) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: Invalid account folder: %s\n",
                       DVPlatform::WideToSystemNarrow(path).c_str());
                return;
            }
        } else if (!LocalMailFiles::Exists(path)) {
            path += u"." + extension;
        }
        if (!LocalMailFiles::Exists(path))
            return;
        if (!folder) {
            auto self = std::static_pointer_cast<AppleMailDBStoreSQLITE>(shared_from_this());
            folder = std::make_shared<AppleMailAssetFolderSQLITE>(name, path, self, current, false, renamed ? -2 : -1);
            current->AddSubFolder(folder);
        }
        if (index + 1 == elements.size()) {
            folder->SetMailboxRowId(rowId);
            folder->SetFolderId(folder->ComputeFolderId());
            if (rowId != -1)
                folder->MarkAsMailbox();
            folder->RefreshProperties();
            return;
        }
        current = folder;
    }
}

std::shared_ptr<AppleMailAssetFolderSQLITE> AppleMailDBStoreSQLITE::FindFolderByMailboxRowId(int64_t mailboxRowId)
{
    std::shared_ptr<AppleMailAssetFolderSQLITE> root;
    {
        std::lock_guard<std::recursive_mutex> hold(folderLock);
        root = std::dynamic_pointer_cast<AppleMailAssetFolderSQLITE>(rootFolder);
    }
    if (!root)
        return nullptr;
    std::vector<std::shared_ptr<AppleMailAssetFolderSQLITE>> pending {root};
    while (!pending.empty()) {
        auto folder = pending.back();
        pending.pop_back();
        if (folder->GetMailboxRowId() == mailboxRowId)
            return folder;
        auto children = folder->GetSubFoldersMutable();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (auto child = std::dynamic_pointer_cast<AppleMailAssetFolderSQLITE>(*it))
                pending.push_back(child);
    }
    return nullptr;
}

int AppleMailDBStoreSQLITE::GetDefaultFolderForKind(int kind, int, std::shared_ptr<IAssetFolder>& folder)
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    folder = kind == AssetTypeEmail ? std::static_pointer_cast<IAssetFolder>(rootFolder) : nullptr;
    return folder ? 0 : 2;
}

bool AppleMailDBStoreSQLITE::IsWatchedName(const std::u16string& path) const
{
    // The watcher names the folder itself when it lost changes.
    if (path == LocalMailFiles::Parent(envelopeIndexPath_))
        return true;
    const std::u16string name = LocalMailFiles::FileName(path);
    const std::u16string index = LocalMailFiles::FileName(envelopeIndexPath_);
    return !index.empty() &&
           (AppleMailStoreHelper::SameName(name, index) || AppleMailStoreHelper::SameName(name, index + u"-wal") ||
            AppleMailStoreHelper::SameName(name, index + u"-shm"));
}

void AppleMailDBStoreSQLITE::TriggerChange(const std::u16string& path)
{
    if (!IsWatchedName(path))
        return;
    if (auto invoker = std::atomic_load(&changeInvoker_))
        invoker->Trigger();
}

void AppleMailDBStoreSQLITE::OnFileAdded(std::u16string path)
{
    // SQLite creates the -wal and -shm files anew after a checkpoint: that is a change too.
    TriggerChange(path);
}

void AppleMailDBStoreSQLITE::OnFileModified(std::u16string path)
{
    TriggerChange(path);
}

void AppleMailDBStoreSQLITE::EnableAutoupdateNotifications()
{
    if (std::atomic_load(&changeInvoker_) || envelopeIndexPath_.empty())
        return;
    std::weak_ptr<AssetStoreBase> weakSelf = shared_from_this();
    auto invoker = std::make_shared<DelayedCBInvoker>(
        [weakSelf] {
            if (auto store = weakSelf.lock())
                DVNotificationCenter::Instance()->PostNotification(
                    std::make_shared<AssetStoreUpdateContentNotification>(store));
        },
        changeDelaySeconds_.load());
    std::atomic_store(&changeInvoker_, invoker);
    invoker->Schedule();
    // The folder is watched, not the files: SQLite deletes and creates -wal and -shm.
    auto listener = std::dynamic_pointer_cast<DraveneCommon::NotificationListener>(shared_from_this());
    watchers_.push_back(
        std::make_shared<DraveneCommon::FSWatcher>(LocalMailFiles::Parent(envelopeIndexPath_), listener));
}

void AppleMailDBStoreSQLITE::DisableAutoupdateNotifications()
{
    watchers_.clear();
    std::atomic_store(&changeInvoker_, std::shared_ptr<DelayedCBInvoker>());
}

int AppleMailDBStoreSQLITE::ClearAssetQuery(const std::string& folderId)
{
    if (database == nullptr)
        return 0;
    if (folderId.empty())
        sqlite3_exec(database, "DELETE FROM `AppleMailDBStoreSQLITE.FolderAssetHistory`", nullptr, nullptr, nullptr);
    else
        DraveneCommon::SQLiteStepToDone(SQLitePrepare(
            database, "DELETE FROM `AppleMailDBStoreSQLITE.FolderAssetHistory` WHERE FOLDERUID=?1", -1, folderId));
    return 0;
}

std::string AppleMailDBStoreSQLITE::GetMessageUID(int64_t messageRowId)
{
    std::string identity;
    SQLiteStatement statement =
        SQLitePrepare(envelopeIndex_, "SELECT message_id FROM 'messages' WHERE ROWID=?1", -1, messageRowId);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW ||
        sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
        return identity;
    DraveneCommon::SQLiteColumnText(statement, 0, identity);
    if (identity != "0")
        return identity;
    identity = "com.dravene.applegen-";
    statement = SQLitePrepare(envelopeIndex_,
                              "SELECT date_sent || '+' || size as dvgen_msg_id FROM 'messages' WHERE ROWID=?1", -1,
                              messageRowId);
    if (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
        std::string generated;
        DraveneCommon::SQLiteColumnText(statement, 0, generated);
        identity += generated;
    }
    return identity;
}

int64_t AppleMailDBStoreSQLITE::GetFileId(const std::string& identity, int64_t mailbox)
{
    if (mailbox <= 0)
        return 0;
    if (identity.rfind("UID:", 0) != 0) {
        int64_t rowId = 0;
        SQLiteStatement statement = SQLitePrepare(
            envelopeIndex_, "SELECT ROWID FROM messages WHERE message_id = ?1 AND mailbox = ?2;", -1, identity, mailbox);
        if (statement && DraveneCommon::SQLiteStepInt64(statement, rowId) == SQLITE_ROW)
            return rowId;
        return 0;
    }
    std::vector<std::string> fields;
    std::string field;
    for (const char c : identity.substr(4)) {
        if (c == ':' || c == '|') {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty())
        fields.push_back(field);
    if (fields.size() < 3)
        return 0;
    int64_t numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!ReadWholeInt64(fields[i], numbers[i])) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: BadCast: While getting date in GetFileId\n");
            for (int j = i; j < 3; ++j)
                numbers[j] = 0;
            break;
        }
    }
    SQLiteStatement statement =
        SQLitePrepare(envelopeIndex_,
                      "SELECT adr.comment, adr.address, sub.SUBJECT, msg.ROWID FROM messages AS msg LEFT JOIN addresses "
                      "AS adr ON adr.ROWID = msg.sender LEFT JOIN subjects AS sub ON sub.ROWID = msg.subject WHERE "
                      "msg.date_sent=?1 AND msg.date_received=?2 and mailbox=?3;",
                      -1, numbers[1], numbers[2], mailbox);
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        if (static_cast<int64_t>(ColumnsCRC(statement.get(), 3)) == numbers[0])
            return sqlite3_column_int64(statement.get(), 3);
    return 0;
}

int AppleMailDBStoreSQLITE::MapSourceStoreStatus(std::shared_ptr<IAssetStore> other, const MetaInfoFilter& filter)
{
    auto otherBase = std::dynamic_pointer_cast<AssetStoreBase>(other);
    if (!otherBase)
        return 2;
    // Both locks at once, so two mappings in opposite directions cannot deadlock.
    std::unique_lock<std::recursive_mutex> mine(storeLock, std::defer_lock);
    std::unique_lock<std::recursive_mutex> theirs(otherBase->GetStoreLock(), std::defer_lock);
    if (otherBase.get() == this)
        mine.lock();
    else
        std::lock(mine, theirs);
    if (!isOpen || !otherBase->GetOpenState() || database == nullptr)
        return 2;
    DraveneCommon::SQLiteLockedSavepoint savepoint(database, true);
    std::shared_ptr<IAssetIterator> iterator;
    try {
        iterator = otherBase->GetAllAssetIterator();
    } catch (const std::exception&) {
        return 2;
    }
    if (!iterator)
        return 2;
    const int initialized = iterator->Initialize();
    if (initialized != 0)
        return initialized;
    std::string freeze;
    if (storePreferences.GetString(kSchemaFreezePreference, freeze) == 2)
        return 2;
    if (freeze == "1")
        return 0;
    sqlite3_exec(database, "DELETE FROM `AppleMailDBStoreSQLITE.FolderAssetHistory` WHERE MESSAGEROWID < 0;", nullptr,
                 nullptr, nullptr);
    SQLiteStatement insert = DraveneCommon::SQLitePrepareStatement(
        database, "INSERT OR REPLACE INTO `AppleMailDBStoreSQLITE.FolderAssetHistory` VALUES(?1, ?2, ?3, ?4);", -1);
    int64_t placeholder = 0;
    std::shared_ptr<AppleMailAssetFolderSQLITE> current;
    for (; iterator->IsValid(); iterator->Increment()) {
        const IAssetIterator::AssetMetaInfo meta = iterator->GetMetaInfo();
        if (filter && !filter(meta))
            continue;
        if (meta.assetType != AssetTypeEmail)
            continue;
        int64_t folderRow = 0;
        if (!ReadWholeInt64(meta.folderId, folderRow))
            continue;
        if (!current || current->GetFolderId() != meta.folderId)
            current = FindFolderByMailboxRowId(folderRow);
        if (!current)
            continue;
        const int64_t source = current->GetSourceMailbox();
        const int64_t rowId = GetFileId(meta.secondaryId, source > 0 ? source : folderRow);
        DraveneCommon::SQLiteDetail::Reset(insert);
        if (rowId != 0) {
            const int status = (meta.index >= 0 && (meta.index & 4) != 0) ? 3 : 1;
            DraveneCommon::SQLiteBindValues(insert, 1, meta.folderId, rowId, meta.secondaryId, status);
        } else {
            --placeholder;
            DraveneCommon::SQLiteBindValues(insert, 1, meta.folderId, placeholder, meta.secondaryId, 1);
        }
        if (insert)
            sqlite3_step(insert.get());
    }
    return savepoint.End(true) == 0 ? 0 : 2;
}

void AppleMailDBStoreSQLITE::WriteSchemaVersion()
{
    const int32_t version = DraveneCommon::ReadDBSchemaVersion(database);
    if (version < 160927) {
        sqlite3* probe = AppleMailStoreHelper::OpenEnvelopeIndex(envelopeIndexPath_);
        if (probe == nullptr)
            return;
        sqlite3_close_v2(probe);
        storePreferences.SetString(kSchemaFreezePreference, "1");
    }
    if (version <= 212809 && database != nullptr) {
        sqlite3_exec(database, "DROP TABLE IF EXISTS `AppleMailDBStoreSQLITE.DeferredMessages`;", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(database, "DROP TABLE IF EXISTS `AppleMailDBStoreSQLITE.FolderQueryState`;", nullptr, nullptr,
                     nullptr);
    }
    AssetStoreBase::WriteSchemaVersion();
}

int AppleMailDBStoreSQLITE::MigrateFolderStateTable(FolderIdMigrationMap map)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    SQLiteStatement update = DraveneCommon::SQLitePrepareStatement(
        database, "UPDATE 'AppleMailDBStoreSQLITE.FolderQueryState' SET FOLDERUID = ?1 where FOLDERUID= ?2;", -1);
    if (update)
        for (const auto& [oldId, newId] : map) {
            DraveneCommon::SQLiteDetail::Reset(update);
            DraveneCommon::SQLiteBindValues(update, 1, newId, oldId);
            sqlite3_step(update.get());
        }
    update.reset();
    return AssetStoreBase::MigrateFolderStateTable(std::move(map));
}

}  // namespace DraveneMIMEEngineCommon
