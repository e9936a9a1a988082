/*
 * Builds a folder object from one FoldersV1 row, counts and finds its items in the detail tables,
 * and fetches the items themselves from the backing stores. The constructor reads the row at once,
 * while sub-folders are made only when LoadSubFolders runs, through the virtual MakeSubFolder, so
 * a tree keeps one kind of folder and one moment all the way down. asOfTime decides whether the
 * counts stored in the row stand or are counted anew from the item rows. The name shown depends on
 * the deleted attribute, so code that changes the stored name or the attributes builds it again.
 * The recursive mutex guards sub-folder loading and the selected rows; the three counts are
 * atomics.
 */
#include "stores/viewcache/DVViewCacheAssetFolder.h"

#include <sqlite3.h>

#include <limits>

#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/threads/ICancelable.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveStore.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/DVViewCacheIterators.h"
#include "stores/viewcache/ViewCacheFolderRows.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;
using DraveneStringUtilities::UTF8ToWide;

namespace {

// The statement must use ?1 for the folder row and, only when asOfTime is above 0, ?2 for the
// moment. A query that fails to run counts as 0, so a caller cannot tell it from an empty folder.
int64_t CountFolderRows(sqlite3* db, const std::string& sql, int64_t rowId, int64_t asOfTime)
{
    // The moment is bound only for a past time: the statements made for 0 and -1 have no ?2 to
    // take it.
    SQLiteStatement statement = asOfTime > 0 ? SQLitePrepare(db, sql.c_str(), -1, rowId, asOfTime)
                                             : SQLitePrepare(db, sql.c_str(), -1, rowId);
    int64_t count = 0;
    return SQLiteStepInt64(statement, count) == SQLITE_ROW ? count : 0;
}

}  // namespace

// A missing FoldersV1 row does not stop construction: the folder then keeps an empty name and the
// type set here.
DVViewCacheAssetFolder::DVViewCacheAssetFolder(sqlite3* database, std::weak_ptr<IAssetStore> store,
                                               std::weak_ptr<AssetFolderBase> parent, bool rootFlag, int64_t rowId,
                                               int64_t asOfTime)
    : AssetFolderBase(u"", u"", store, parent, rootFlag), database(database), rowId(rowId), asOfTime(asOfTime)
{
    // Type 9 for a folder without a living parent, 7 for one below another folder; both are only
    // defaults, which ReadRow replaces when the row exists.
    folderType = parent.expired() ? 9 : 7;
    // ReadRow fills in the stored counts first, and CountRowsAtTime then overwrites them for a
    // tree of now or of a past moment. The other way round, the stored counts would win.
    ReadRow();
    if (asOfTime >= 0)
        CountRowsAtTime();
    RefreshFolderId();
}

DVViewCacheAssetFolder::~DVViewCacheAssetFolder()
{
    selectedRows.clear();
    folderName.clear();
}

// Takes over name, id, type and counts from the folder's row. The negative sign of a stored type
// is what marks a folder as deleted, so type and deleted state are decoded together.
void DVViewCacheAssetFolder::ReadRow()
{
    ViewCacheFolderRowReading reading;
    // The row number is an integer, so putting it into the text cannot change the statement.
    const std::string sql = "select * from FoldersV1 where ROWID=" + std::to_string(rowId);
    sqlite3_exec(database, sql.c_str(), ReadFolderRowCallback, &reading, nullptr);
    // Reported here, after SQLite has returned: nothing is thrown through its frames.
    if (!reading.error.empty())
        DV_LOG(LogError, "%s ERROR: DVViewCacheAssetFolder - folder row %lld: %s\n", static_cast<long long>(rowId),
               reading.error.c_str());
    // The defaults from the constructor stay in force when there is no row.
    if (!reading.found)
        return;
    const ViewCacheFolderRow& row = reading.row;
    folderName = UTF8ToWide(row.name);
    SetName(BuildDisplayName());
    if (row.folderUid)
        SetFolderId(*row.folderUid);
    int64_t type = row.defaultType;
    // A stored -2 means a deleted folder of type 2: the attribute is set and the sign taken off.
    if (type < 0) {
        attributes |= FolderAttributeDeleted;
        // The name was built above before the deleted attribute was known, so it is built again to
        // gain its suffix.
        SetName(BuildDisplayName());
        // The smallest 64-bit value has no positive counterpart and negating it would overflow, so
        // it becomes type 7.
        type = type == std::numeric_limits<int64_t>::min() ? 7 : -type;
    }
    // A value too large for int would be changed by the cast, so it falls back to type 7 as well.
    folderType = type > std::numeric_limits<int>::max() ? 7 : static_cast<int>(type);
    contentCount = row.contentCount;
    partialCount = row.partialCount;
    deletedCount = row.deletedCount;
}

// For a past moment a version counts from its creation up to, but not including, its expiry: one
// created at 100 and expired at 200 is counted at 100 and 199, but no longer at 200, where the
// version that replaced it can take over without both being counted.
void DVViewCacheAssetFolder::CountRowsAtTime()
{
    // Now: the live rows of the current version; a past moment: every version alive at it.
    const std::string timeCondition =
        asOfTime == 0 ? " AND DATEEXPIRED IS NULL;" : " AND DATECREATED <= ?2 AND (DATEEXPIRED > ?2 OR DATEEXPIRED IS NULL);";
    // The flag conditions change with the time condition: the Current ones go with unexpired rows,
    // the Any ones with versions that may have expired since.
    const bool now = asOfTime == 0;
    // Sums are gathered in locals and stored at the end, so the atomics never show a total of only
    // some tables.
    int64_t deleted = 0, partial = 0, content = 0;
    for (const DetailTable& table : DetailTables) {
        const std::string head = std::string("SELECT COUNT(*) FROM `") + table.name + "` WHERE FOLDERID=?1 AND ";
        deleted += CountFolderRows(database, head + (now ? ViewCacheFlags::CurrentDeleted : ViewCacheFlags::AnyDeleted) +
                                                 timeCondition, rowId, asOfTime);
        partial += CountFolderRows(database, head + (now ? ViewCacheFlags::CurrentUncached : ViewCacheFlags::AnyUncached) +
                                                 timeCondition, rowId, asOfTime);
        content += CountFolderRows(database, head + (now ? ViewCacheFlags::CurrentNotDeleted : ViewCacheFlags::AnyNotDeleted) +
                                                 timeCondition, rowId, asOfTime);
    }
    deletedCount = deleted;
    partialCount = partial;
    contentCount = content;
}

// The text handed to SetName, not what GetDisplayName returns, which is the bare folderName. A
// deleted folder "Inbox" in row 12 becomes "Inbox (Deleted 12)"; the row number keeps deleted
// folders of the same name apart.
std::u16string DVViewCacheAssetFolder::BuildDisplayName()
{
    if (!(attributes & FolderAttributeDeleted))
        return folderName;
    return folderName + u" (Deleted " + UTF8ToWide(std::to_string(rowId)) + u")";
}

// FoldersV1 is left untouched. The suffix is added here when due, so the name passed in must come
// without it, or a deleted folder would show it twice.
void DVViewCacheAssetFolder::RestoreName(const std::u16string& name)
{
    folderName = name;
    SetName(BuildDisplayName());
    RefreshFolderId();
}

void DVViewCacheAssetFolder::RestoreAttributes(uint16_t newAttributes)
{
    attributes = newAttributes;
    SetName(BuildDisplayName());
}

// The base class goes first because BuildDisplayName reads the attribute word, and the suffix has
// to follow the new one.
void DVViewCacheAssetFolder::SetAttributes(uint16_t newAttributes, CancelPtr cancel, LoggerPtr logger)
{
    AssetFolderBase::SetAttributes(newAttributes, cancel, logger);
    SetName(BuildDisplayName());
}

// Needs an object already owned by a shared_ptr, because of shared_from_this, so it cannot be
// called from a constructor. The child gets the same asOfTime and therefore describes the same
// moment.
std::shared_ptr<DVViewCacheAssetFolder> DVViewCacheAssetFolder::MakeSubFolder(int64_t childRowId)
{
    return std::make_shared<DVViewCacheAssetFolder>(database, GetStore(),
                                                    std::static_pointer_cast<AssetFolderBase>(shared_from_this()),
                                                    false, childRowId, asOfTime);
}

int DVViewCacheAssetFolder::LoadSubFolders()
{
    // Held for the whole load, so that two threads cannot both find the children missing and add
    // them twice; the tree lock below covers only the check.
    std::lock_guard<std::recursive_mutex> hold(lock);
    {
        auto tree = LockTree();
        if (childrenLoaded)
            return 0;
    }
    // The ids are collected first and the children made afterwards, so the constructors' own
    // queries do not run inside this one's callback.
    std::vector<int64_t> ids;
    const std::string sql = "SELECT ROWID FROM FoldersV1 WHERE PARENTFOLDERROWID=" + std::to_string(rowId);
    sqlite3_exec(database, sql.c_str(), CollectRowIdCallback, &ids, nullptr);
    // Rows come from a file: a row naming itself or an ancestor as its parent would make the lazy
    // tree endless, so such rows are left out.
    std::set<int64_t> ancestors {rowId};
    // Climbs to the root, or to the first parent that is not a view-cache folder. With row 3 above
    // row 5, loading row 5 refuses both 3 and 5 as children.
    for (auto parent = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(GetParentFolder()); parent;
         parent = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(parent->GetParentFolder()))
        ancestors.insert(parent->rowId);
    for (int64_t id : ids) {
        if (ancestors.count(id)) {
            DV_LOG(LogError, "%s ERROR: DVViewCacheAssetFolder - folder row %lld lists an ancestor as its child\n",
                   static_cast<long long>(rowId));
            // Only the offending row is dropped; its siblings still load.
            continue;
        }
        auto child = MakeSubFolder(id);
        child->RefreshProperties();
        AddSubFolder(child);
    }
    return AssetFolderBase::LoadSubFolders();
}

// The iterator is given a shared pointer to the folder. One class serves three of the kinds and is
// told which; an unknown kind gives null, which the caller has to expect.
std::shared_ptr<IAssetIterator> DVViewCacheAssetFolder::GetAssetIterator(int kind, ProgressPtr progress,
                                                                          CancelPtr cancel, LoggerPtr logger)
{
    auto self = std::static_pointer_cast<DVViewCacheAssetFolder>(shared_from_this());
    switch (kind) {
    case AllAssets:
    case UncachedAssets:
    case DeletedAssets:
        return std::make_shared<DVViewCacheAllAssetIterator>(kind, progress, cancel, logger, self);
    case SelectedAssets:
        return std::make_shared<DVViewCacheSelectedAssetIterator>(progress, cancel, logger, self);
    default:
        return nullptr;
    }
}

// Returns 0 when a store gave the item, 1 when cancelled after a failed folder read, otherwise the
// result of the last read tried, or 2 when none was. The progress argument is not used.
int DVViewCacheAssetFolder::RetrieveAsset(const std::string& assetId, ProgressPtr, CancelPtr cancel, LoggerPtr logger,
                                          std::shared_ptr<IAsset>* asset)
{
    int result = 2;
    // Emptied first, so that an early return does not leave the caller holding an asset from a
    // previous call.
    if (asset)
        asset->reset();
    auto store = GetViewCacheStore();
    if (!store)
        return result;
    const std::string ownId = GetFolderId();
    // An archive store holds no folder of that id and is read by the item's address instead,
    // which is the usual way and no failure: the line is written only when no store gave the item.
    bool folderMissing = false;
    for (const std::shared_ptr<IAssetStore>& backing : store->GetBackingStores()) {
        auto mutableStore = std::dynamic_pointer_cast<IAssetStoreMutable>(backing);
        auto folder = mutableStore ? mutableStore->GetFolderMutableById(ownId) : nullptr;
        if (folder) {
            result = folder->RetrieveAsset(assetId, nullptr, cancel, logger, asset);
            if (result == 0)
                return 0;
            // Looked at only after a failed read: an item that did arrive is returned even if the
            // user cancelled meanwhile.
            if (cancel && cancel->IsCancelled())
                return 1;
            continue;
        }
        folderMissing = true;
        auto archive = std::dynamic_pointer_cast<ArchiveStore>(backing);
        if (!archive)
            continue;
        ArchivedStorage::ArchiveItemAddress address {};
        // Archives are addressed by position, not by folder, so the id must parse as an item
        // address; one that does not is logged and the next store is tried.
        if (!ArchivedStorage::ParseAddressText(assetId, address)) {
            if (logger)
                logger->Log(u"Exception getting item directly from store as it isn't a valid assetTrackID:" +
                                UTF8ToWide(assetId),
                            true, true);
            continue;
        }
        std::shared_ptr<IAsset> found;
        result = archive->RetrieveAsset(address, found);
        if (asset)
            *asset = found;
        // The first store that gives the item ends the search; a later failure must not undo it.
        if (result == 0)
            return 0;
    }
    // The folder id means nothing to the user: the caller names the item that was not read.
    if (folderMissing)
        DV_LOG(LogDiagnostic, "%s DVViewCacheAssetFolder::RetrieveAsset - no store gave item %s of folder %s\n",
               assetId.c_str(), ownId.c_str());
    return result;
}

void DVViewCacheAssetFolder::AddSelectedRow(int64_t id)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    selectedRows.insert(id);
}

void DVViewCacheAssetFolder::RemoveSelectedRow(int64_t id)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    selectedRows.erase(id);
}

// Returns a copy made under the lock, so a caller can walk it while other threads select or
// deselect rows.
std::set<int64_t> DVViewCacheAssetFolder::GetSelectedRows()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return selectedRows;
}

void DVViewCacheAssetFolder::ClearSelectedRows()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    selectedRows.clear();
}

// Expired versions are found too, since the query sets no condition on DATEEXPIRED. The table name
// is joined into the text because SQL cannot bind one; it comes from DetailTables, while the ids
// are bound.
std::string DVViewCacheAssetFolder::FindDetailTable(const std::string& trackId, bool bySourceId, int& assetType)
{
    for (const DetailTable& table : DetailTables) {
        const std::string sql = std::string("SELECT COUNT(*) FROM `") + table.name + "` WHERE " +
                                (bySourceId ? "SOURCEASSETTRACKID" : "BACKUPASSETTRACKID") + "=?1 AND FOLDERID=?2;";
        int64_t count = 0;
        if (SQLiteStepInt64(SQLitePrepare(database, sql.c_str(), -1, trackId, rowId), count) == SQLITE_ROW &&
            count > 0) {
            assetType = table.assetType;
            return table.name;
        }
    }
    assetType = 0;
    return {};
}

int DVViewCacheAssetFolder::RetrieveBackupAsset(const std::string& backupTrackId, CancelPtr cancel, LoggerPtr logger,
                                                std::shared_ptr<IAsset>& asset)
{
    return RetrieveAsset(backupTrackId, nullptr, std::move(cancel), std::move(logger), &asset);
}

std::string DVViewCacheAssetFolder::GetSourceAssetTrackId(const std::string& backupTrackId)
{
    std::string sourceTrackId;
    int64_t foundRowId = 0;
    if (FindItemByBackupTrackId(backupTrackId, sourceTrackId, foundRowId) != 0)
        return {};
    return sourceTrackId;
}

// Works in two steps: FindDetailTable names the table that holds the id, then the row is read from
// it. The outputs are left as they were when 2 is returned for an id not found.
int DVViewCacheAssetFolder::FindItemByBackupTrackId(const std::string& backupTrackId, std::string& sourceTrackId,
                                                     int64_t& foundRowId)
{
    int assetType = 0;
    const std::string table = FindDetailTable(backupTrackId, false, assetType);
    if (table.empty())
        return 2;
    const std::string sql = "SELECT ROWID, SOURCEASSETTRACKID  FROM `" + table +
                            "` WHERE FOLDERID = ?1 AND BACKUPASSETTRACKID= ?2;";
    // The parameters are the other way round than in FindDetailTable: here ?1 is the folder and ?2
    // the id.
    SQLiteStatement statement = SQLitePrepare(database, sql.c_str(), -1, rowId, backupTrackId);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return 2;
    SQLiteColumnInt64(statement, 0, foundRowId);
    SQLiteColumnText(statement, 1, sourceTrackId);
    return 0;
}

// A folder of another class cannot match but its children are still searched. The recursion needs
// a tree without loops, which is why LoadSubFolders leaves out ancestor rows.
std::shared_ptr<DVViewCacheAssetFolder> DVViewCacheAssetFolder::FindFolderByRowID(std::shared_ptr<IAssetFolder> folder,
                                                                                   int64_t wanted)
{
    if (!folder)
        return nullptr;
    auto viewFolder = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(folder);
    if (viewFolder && viewFolder->rowId == wanted)
        return viewFolder;
    for (const auto& child : folder->GetSubFolders())
        if (auto found = FindFolderByRowID(child, wanted))
            return found;
    return nullptr;
}

// Counts only the kinds asked for; the others keep their values in memory, and all three are then
// written to the row.
void DVViewCacheAssetFolder::RecountFolder(bool deleted, bool partial, bool content)
{
    if (deleted)
        deletedCount = 0;
    if (partial)
        partialCount = 0;
    if (content)
        contentCount = 0;
    for (const DetailTable& table : DetailTables) {
        const std::string head = std::string("SELECT COUNT(*) FROM `") + table.name + "` WHERE FOLDERID = ?1 AND ";
        // The -1 selects the form of CountFolderRows without a time parameter, as these statements
        // have only ?1.
        if (deleted)
            deletedCount += CountFolderRows(database, head + ViewCacheFlags::CurrentDeleted, rowId, -1);
        if (partial)
            partialCount += CountFolderRows(database, head + ViewCacheFlags::CurrentUncached, rowId, -1);
        if (content)
            contentCount += CountFolderRows(database, head + ViewCacheFlags::CurrentNotDeleted, rowId, -1);
    }
    WriteFolderCounts();
}

void DVViewCacheAssetFolder::WriteFolderCounts()
{
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE FoldersV1 SET CONTENTCOUNT=?1, PARTIALCOUNT=?2, DELETEDCOUNT=?3 WHERE ROWID = ?4",
                                   -1, contentCount.load(), partialCount.load(), deletedCount.load(), rowId));
}

// Types 7 and 9, the constructor's defaults, read the message table, as does type 4. Types such as
// 3, 5 and 6 have no table here and give an empty name.
std::string DVViewCacheAssetFolder::GetIteratorDetailTable()
{
    switch (GetFolderType()) {
    case 4:
    case 7:
    case 9:
        return "MessageDetailsV1";
    case 2:
        return "ContactDetailsV1";
    case 1:
        return "CalendarDetailsV1";
    default:
        return {};
    }
}

// Folder types and asset types are numbered differently: folder type 1 gives asset type 4, and 2
// gives 3. Types not listed, 7 and 9 among them, give 1.
int DVViewCacheAssetFolder::GetFolderAssetType()
{
    switch (GetFolderType()) {
    case 1: return 4;
    case 2: return 3;
    case 3: return 7;
    case 4: return 2;
    case 5: return 6;
    case 6: return 5;
    default: return 1;
    }
}

// Null when the store is gone, since the folder was given only a weak pointer, or when it is of
// another class; callers must check.
std::shared_ptr<DVViewCacheAssetStore> DVViewCacheAssetFolder::GetViewCacheStore()
{
    return std::dynamic_pointer_cast<DVViewCacheAssetStore>(GetStore());
}

// Passes -1 as the moment, so the counts stored in the row are used as they are and no item rows
// are counted on construction.
DVViewCacheAssetFolderMutable::DVViewCacheAssetFolderMutable(sqlite3* database, std::weak_ptr<IAssetStore> store,
                                                             std::weak_ptr<AssetFolderBase> parent, bool rootFlag,
                                                             int64_t rowId)
    : DVViewCacheAssetFolder(database, std::move(store), std::move(parent), rootFlag, rowId, -1)
{
}

// Without this override the children of a live folder would be read-only objects, and changes
// could be made only at the root.
std::shared_ptr<DVViewCacheAssetFolder> DVViewCacheAssetFolderMutable::MakeSubFolder(int64_t childRowId)
{
    return std::make_shared<DVViewCacheAssetFolderMutable>(
        database, GetStore(), std::static_pointer_cast<AssetFolderBase>(shared_from_this()), false, childRowId);
}

}  // namespace DraveneMIMEEngineCommon
