// Rebuilding the cache tables from the journal, and the replay of Action records.
//
// The whole import runs in one savepoint that is committed only when the import completed: a
// journal that is missing, unreadable or cut short, a cancel, or a record that does not convert
// leaves the cache as it was. The item tables are dropped only when the journal can rebuild them.
#include <sqlite3.h>
#include <strings.h>
#include <zip.h>

#include <boost/lexical_cast.hpp>
#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <exception>
#include <limits>
#include <string_view>
#include <type_traits>
#include <filesystem>

#include "assets/StoreNotifications.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheRecordSeams.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "stores/viewcache/metazip/AssetActionData.h"
#include "stores/viewcache/metazip/ViewCacheMetaZipFiles.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

constexpr const char* kImportResumeKey = "com.dvviewcacheassetstore.ImportMetaZipLastProcessedAssetIndex";

// A stored record's decimal number: an optional sign, then digits to the end of the text, in the
// range of T. An unsigned T takes a leading "-" as its negation modulo 2^bits, as the records'
// writers have always read it. Anything else raises the conversion error the callers catch.
template <typename T>
T ReadRecordNumber(std::string_view text)
{
    using Magnitude = std::make_unsigned_t<T>;
    size_t at = 0;
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || negative))
        ++at;
    if (at == text.size() || text[at] < '0' || text[at] > '9')
        throw boost::bad_lexical_cast();
    Magnitude magnitude = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        throw boost::bad_lexical_cast();
    if constexpr (std::is_unsigned_v<T>) {
        return negative ? static_cast<T>(Magnitude(0) - magnitude) : magnitude;
    } else {
        const Magnitude largest = static_cast<Magnitude>(std::numeric_limits<T>::max());
        if (magnitude > largest + (negative ? 1 : 0))
            throw boost::bad_lexical_cast();
        if (!negative)
            return static_cast<T>(magnitude);
        return magnitude == largest + 1 ? std::numeric_limits<T>::min() : -static_cast<T>(magnitude);
    }
}

// In the order the import drops them.
constexpr const char* kImportedItemTables[] = {
    "GeneralAssetDetailsV1", "MessageDetailsV1",  "MessageRecipients", "AddressEntities",  "MessageAttachments",
    "Conversation",          "MessageContent",    "AttachmentNames",   "ContactDetailsV1", "ContactContent",
    "CalendarDetailsV1",     "CalendarAttendees", "CalendarSummary",   "CalendarContent"};

bool ImportFolderTables(sqlite3* db, const pugi::xml_node& folders, const pugi::xml_node& history)
{
    if (sqlite3_exec(db, "DELETE FROM `FoldersV1`;", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "DELETE FROM `FolderHistory`;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    SQLiteStatement insertFolder =
        SQLitePrepareStatement(db, "INSERT OR IGNORE INTO FoldersV1 VALUES(?1, ?2, ?3, ?4, ?5, 0, 0, 0, 0);", -1);
    if (!insertFolder)
        return false;
    for (const pugi::xml_node& entry : folders.children("Entry")) {
        sqlite3_reset(insertFolder.get());
        sqlite3_clear_bindings(insertFolder.get());
        const std::string uid = entry.attribute("FolderUID").as_string();
        SQLiteBindInt64(insertFolder, 1, entry.attribute("FID").as_llong());
        SQLiteBindText(insertFolder, 2, entry.attribute("Name").as_string(), -1);
        if (!uid.empty())
            SQLiteBindText(insertFolder, 3, uid.c_str(), -1);
        SQLiteBindInt64(insertFolder, 4, entry.attribute("PID").as_llong());
        SQLiteBindInt64(insertFolder, 5, entry.attribute("Type").as_llong());
        if (sqlite3_step(insertFolder.get()) != SQLITE_DONE)
            return false;
    }
    SQLiteStatement insertChange =
        SQLitePrepareStatement(db, "INSERT OR IGNORE INTO `FolderHistory` VALUES(?1, ?2, ?3, ?4, ?5)", -1);
    if (!insertChange)
        return false;
    for (const pugi::xml_node& entry : history.children("Entry")) {
        sqlite3_reset(insertChange.get());
        if (SQLiteBindValues(insertChange, 1, entry.attribute("ROWID").as_llong(), entry.attribute("UPDATE").as_llong(),
                             entry.attribute("FID").as_llong(), std::string(entry.attribute("ARGUMENT").as_string()),
                             entry.attribute("DATECREATED").as_llong()) != 0 ||
            sqlite3_step(insertChange.get()) != SQLITE_DONE)
            return false;
    }
    return true;
}

// The folder tree is loaded and walked recursively: a journal from outside may not make it
// deeper than this. Cycles do not count (the tree leaves them out).
constexpr int64_t kMaxImportedFolderDepth = 256;

bool ImportedFolderTreeTooDeep(sqlite3* db)
{
    int64_t depth = 0;
    const std::string sql =
        "WITH RECURSIVE reach(id, depth) AS (SELECT 1, 0 UNION ALL SELECT f.ROWID, reach.depth + 1 FROM FoldersV1 f "
        "JOIN reach ON f.PARENTFOLDERROWID = reach.id WHERE reach.depth < ?1 AND f.ROWID != 1) "
        "SELECT MAX(depth) FROM reach;";
    SQLiteStepInt64(SQLitePrepare(db, sql.c_str(), -1, kMaxImportedFolderDepth + 1), depth);
    return depth > kMaxImportedFolderDepth;
}

bool CacheHoldsItemRows(sqlite3* db)
{
    for (const DetailTable& table : DetailTables) {
        const std::string sql = std::string("SELECT EXISTS(SELECT 1 FROM `") + table.name + "`);";
        int64_t found = 0;
        if (SQLiteStepInt64(SQLitePrepare(db, sql.c_str(), -1), found) == SQLITE_ROW && found != 0)
            return true;
    }
    return false;
}

// A record start the import acts on: an item record or an Action record.
bool IsJournalRecord(const std::string& text)
{
    for (const MetaRecordKind& kind : kMetaRecordKinds)
        if (MetaTextStartsWith(text, kind.start))
            return true;
    return MetaTextStartsWith(text, "<Action");
}

// The stop key of an archive item type: the last two groups of the address text of the newest
// item every backing collection holds. Empty when there is none.
std::string ImportStopKey(const std::vector<std::shared_ptr<IAssetStore>>& stores, uint16_t itemType)
{
    uint64_t last = 0;
    bool any = false;
    for (const auto& store : stores) {
        auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store);
        if (!collection)
            continue;
        const uint64_t newest = collection->GetMaxItemID(itemType);
        last = any ? std::min(last, newest) : newest;
        any = true;
    }
    if (!any || last < 1)
        return {};
    ArchivedStorage::ArchiveItemAddress address {};
    address.ArchiveID = last;
    return ArchivedStorage::AddressText(address).substr(19);
}

}  // namespace

bool DVViewCacheAssetStore::ImportMetaZipsInDatabase(std::shared_ptr<IProgressPresenter> progress)
{
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    std::lock_guard<std::recursive_mutex> holdMeta(metaZipLock);
    if (!isOpen || !cacheDatabase)
        return false;
    // The import is a transaction of its own: the copies' open batch is committed first, so a
    // failed import rolls back only what it changed.
    if (CommitWriteBatch() != 0)
        return false;
    bool completed = false;
    bool treeRebuilt = false;
    {
        SQLiteSavepoint savepoint(cacheDatabase, "ImportMetaZipsInDatabase", false);
        if (!savepoint.IsOpen())
            return false;
        try {
            const std::string foldersPath = (std::filesystem::path(GetMetaFolderPath()) / "folders.xml").string();
            pugi::xml_document foldersXml;
            std::error_code error;
            const bool foldersRead = std::filesystem::is_regular_file(foldersPath, error) &&
                                     foldersXml.load_file(foldersPath.c_str()) && foldersXml.child("Folders");
            if (!foldersRead) {
                DV_LOG(LogError, "%s ERROR: ImportMetaZipsInDatabase - no readable folders.xml in %s\n",
                       GetMetaFolderPath().c_str());
                return false;
            }
            int64_t resumePoint = 0;
            std::string resumeText;
            if (cachePreferences.GetString(kImportResumeKey, resumeText) == 0)
                resumePoint = ReadRecordNumber<int64_t>(resumeText);
            const int64_t lastZip = FindLastMetaZipNumber();
            const auto stores = backingStores;
            std::array<std::string, 3> stopKeys;
            bool anyStopKey = false;
            for (size_t kind = 0; kind < stopKeys.size(); ++kind) {
                stopKeys[kind] = ImportStopKey(stores, kMetaRecordKinds[kind].archiveItemType);
                anyStopKey = anyStopKey || !stopKeys[kind].empty();
            }
            if (resumePoint == 0 && CacheHoldsItemRows(cacheDatabase)) {
                // Dropping the item tables is only worth it when the journal gives rows back.
                bool journalHasRecord = false;
                for (int64_t number = 0; anyStopKey && !journalHasRecord && number <= lastZip; ++number) {
                    int zipError = 0;
                    zip_t* archive = zip_open(MetaZipPath(number).c_str(), ZIP_RDONLY, &zipError);
                    if (!archive)
                        continue;
                    const zip_int64_t entries = zip_get_num_entries(archive, 0);
                    std::string text;
                    for (zip_int64_t index = 0; !journalHasRecord && index < entries; ++index)
                        journalHasRecord = ReadMetaZipEntry(archive, index, 1024, text) && IsJournalRecord(text);
                    zip_discard(archive);
                }
                if (!journalHasRecord) {
                    DV_LOG(LogError,
                           "%s ERROR: ImportMetaZipsInDatabase - the meta journal holds no record to rebuild %s; "
                           "the cache is kept\n",
                           CachePathUTF8().c_str());
                    return false;
                }
            }
            if (!ImportFolderTables(cacheDatabase, foldersXml.child("Folders"), foldersXml.child("FolderHistory")))
                return false;
            if (ImportedFolderTreeTooDeep(cacheDatabase)) {
                DV_LOG(LogError, "%s ERROR: ImportMetaZipsInDatabase - the folders of %s nest deeper than %lld\n",
                       foldersPath.c_str(), static_cast<long long>(kMaxImportedFolderDepth));
                return false;
            }
            if (resumePoint == 0) {
                for (const char* table : kImportedItemTables)
                    if (SQLiteExecRetryBusy(cacheDatabase, std::string("DROP TABLE IF EXISTS `") + table + "`;") !=
                        SQLITE_OK)
                        return false;
                CreateTables();
            }
            // Action records name their folders by id: the tree must be the imported one.
            treeRebuilt = true;
            if (PrepareFolders({}, nullptr, nullptr, nullptr) != 0)
                return false;
            bool entriesDone = true;
            if (anyStopKey)
                entriesDone = ImportMetaZipEntries(progress, lastZip, resumePoint, stopKeys);
            if (!entriesDone)
                return false;
            completed = savepoint.Release() == SQLITE_OK;
        } catch (const std::exception& exception) {
            DV_LOG(LogError, "%s ERROR: ImportMetaZipsInDatabase - %s; the cache is kept as it was\n",
                   exception.what());
            completed = false;
        }
    }
    if (!completed) {
        // The savepoint rolled the tables back; the tree must show them again.
        if (treeRebuilt)
            PrepareFolders({}, nullptr, nullptr, nullptr);
        return false;
    }
    for (const auto& folder : GetAllFolders())
        if (auto viewFolder = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(folder))
            viewFolder->RefreshCounts();
    DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<AssetStoreUpdateContentNotification>(shared_from_this()));
    return true;
}

bool DVViewCacheAssetStore::ImportMetaZipEntries(std::shared_ptr<IProgressPresenter> progress, int64_t lastZip,
                                                 int64_t resumePoint, const std::array<std::string, 3>& stopKeys)
{
    const ViewCacheRecordFunctions functions = GetViewCacheRecordFunctions();
    std::array<bool, 3> complete {};
    for (size_t kind = 0; kind < complete.size(); ++kind)
        complete[kind] = stopKeys[kind].empty();
    auto allComplete = [&complete] { return complete[0] && complete[1] && complete[2]; };
    auto cancelled = [&progress, this] {
        auto cancel = std::dynamic_pointer_cast<ICancelable>(progress);
        return IsCloseRequested() || (cancel && cancel->IsCancelled());
    };
    if (progress)
        progress->SetTotal(100);
    for (int64_t number = 0; number <= lastZip && !allComplete(); ++number) {
        if (cancelled())
            return false;
        zip_t* archive = nullptr;
        bool own = false;
        if (number == metaZipNumber && currentMetaZip) {
            archive = currentMetaZip.get();
        } else {
            int zipError = 0;
            archive = zip_open(MetaZipPath(number).c_str(), ZIP_RDONLY, &zipError);
            own = true;
        }
        if (!archive) {
            DV_LOG(LogError, "%s ERROR: ImportMetaZipsInDatabase - unable to open %s\n", MetaZipPath(number).c_str());
            return false;
        }
        std::shared_ptr<zip_t> release(archive, [own](zip_t* opened) {
            if (own)
                zip_discard(opened);
        });
        const zip_int64_t entries = zip_get_num_entries(archive, 0);
        for (zip_int64_t index = 0; index < entries && !allComplete(); ++index) {
            if (cancelled())
                return false;
            const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
            const int64_t entryNumber = MetaEntryNumber(name ? name : "");
            if (entryNumber < resumePoint)
                continue;
            std::string text;
            if (!ReadMetaZipEntry(archive, static_cast<zip_uint64_t>(index), 1024, text))
                text.clear();
            bool handled = false;
            std::array<bool, 3> completeAfter = complete;
            for (size_t kind = 0; kind < complete.size() && !handled; ++kind) {
                if (complete[kind] || !MetaTextStartsWith(text, kMetaRecordKinds[kind].start))
                    continue;
                handled = true;
                const MetaRecordKeys keys = ReadMetaRecordKeys(text);
                if (keys.backupId.size() > 19 && keys.backupId.substr(19) == stopKeys[kind])
                    completeAfter[kind] = true;
                if (entryNumber <= resumePoint)
                    continue;
                if (!functions.insertRecordText || !functions.expireSourceItemVersions) {
                    DV_LOG(LogError, "%s ERROR: ImportMetaZipsInDatabase - no record reader is registered\n");
                    return false;
                }
                const int assetType = kMetaRecordKinds[kind].assetType;
                functions.expireSourceItemVersions(cacheDatabase, keys.sourceId, assetType, keys.folderId);
                if (functions.insertRecordText(cacheDatabase, assetType, text, keys.rowId) <= 0)
                    DV_LOG(LogError, "%s ERROR: ImportMetaZipsInDatabase - record %lld of %s was not inserted\n",
                           static_cast<long long>(entryNumber), MetaZipPath(number).c_str());
            }
            if (!handled && MetaTextStartsWith(text, "<Action")) {
                handled = true;
                ApplyActionRecord(std::make_shared<AssetActionData>(text));
            }
            if (!handled) {
                // Anything else (also an encrypted entry) ends the records the import can read. The
                // resume point stays before it, so a later import reads it again.
                complete = {true, true, true};
                break;
            }
            complete = completeAfter;
            cachePreferences.SetString(kImportResumeKey, std::to_string(entryNumber));
        }
        if (progress)
            progress->AddProgress(100 / (lastZip + 1) + (number == lastZip ? 100 % (lastZip + 1) : 0));
    }
    return true;
}

int DVViewCacheAssetStore::ApplyActionRecord(std::shared_ptr<AssetActionData> record)
{
    if (!record || record->GetTag().size() != 6 || ::strcasecmp(record->GetTag().c_str(), "Action") != 0)
        return 2;
    const std::string name = record->GetAttribute("Name");
    if (name != "UpdateFlags" && name != "SetExpiryTime")
        return 2;
    auto folder =
        std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(GetFolderById(record->GetAttribute("FolderUID")));
    if (!folder)
        return 2;
    if (name == "UpdateFlags") {
        const auto mask = ReadRecordNumber<uint16_t>(record->GetAttribute("Flags"));
        return folder->UpdateAssetFlags({record->GetAttribute("BackupAssetTrackId")}, nullptr, mask,
                                        record->GetAttribute("Value") == "true", false);
    }
    return folder->SetExpiryTime(record->GetAttribute("SourceAssetTrackId"),
                                 ReadRecordNumber<int64_t>(record->GetAttribute("Value")), false);
}

}  // namespace DraveneMIMEEngineCommon
