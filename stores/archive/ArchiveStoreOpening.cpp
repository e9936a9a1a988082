// The real opening of an archive store: side tables, a split cut short, the store key against the
// root folder archive (or its copy in 'ENCRYPTION_INFO'), the root folder record; the rebuild of
// the side tables from the archive trees; and the recovery of the store key.
#include <sqlite3.h>

#include <set>

#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/threads/ICancelable.h"
#include "stores/archive/ArchiveEncryptionInfo.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/StoreHelper.h"
#include "streams/ContainerData.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/OperationStatus.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/RSAEncryption.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogError;

namespace {

void OpeningLog(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::string& text)
{
    if (logger)
        logger->Log(std::u16string(text.begin(), text.end()), true, true);
}

std::string PathText(const DVPath& path)
{
    std::string text;
    for (char16_t c : path.path)
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return text;
}

// The folders directly under the data path; throws what the listing throws.
std::set<DVPath> ListStoreFolders(const DVPath& dataPath)
{
    std::set<DVPath> folders;
    for (DVFileSystem::DVDirectoryIterator at(dataPath), end; !at.Equal(end); at.Increment()) {
        if (at->isFolder)
            folders.insert(at->path);
    }
    return folders;
}

std::string ReadSchemaText(sqlite3* database, const char* sql)
{
    std::string text;
    auto statement = DraveneCommon::SQLitePrepareStatement(database, sql, -1);
    if (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        DraveneCommon::SQLiteColumnText(statement, 0, text);
    return text;
}

constexpr const char* kSelectEncryptionInfo =
    "SELECT `VALUE` from `DBSchemaInfo` WHERE `KEY`='ENCRYPTION_INFO'";

}  // namespace

std::string ArchiveStore::ReadEncryptionInfoText()
{
    return ReadSchemaText(database, kSelectEncryptionInfo);
}

int ArchiveStore::OpenBackupArchive(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                    std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                    std::shared_ptr<DraveneCommon::ILogger> logger, bool createRoot, bool prompt)
{
    if (isOpen)
        return 0;
    int result = AssetStoreBase::OpenStore({}, progress, cancel, logger, createRoot, prompt, storeKey, keyEncryptor);
    if (result != 0) {
        OpeningLog(logger, "[Error] Failed to open backup-archive store:" +
                               std::string(databasePath.begin(), databasePath.end()));
        return result;
    }
    auto steps = GetArchiveFileSteps();
    const DVPath dataPath = storageLocation->GetDataPath();
    // The location's root is the folder the user picked: its permissions are left as they are.
    // The data path below it is created owner-only by the files layer.
    if (createRoot && steps->CreateFolderTree(dataPath) != DVFileSystem::Success) {
        OpeningLog(logger, "[Error] Failed to open backup-archive. Unable to create store root");
        storageLocation->SetStatus(StorageInaccessible);
        return 2;
    }
    // Before the listing: it must see the folder archives a finished swap puts in place.
    FinishInterruptedRewrites();
    std::set<DVPath> listing;
    try {
        listing = ListStoreFolders(dataPath);
    } catch (const std::exception& error) {
        OpeningLog(logger, "[Error] Unable to list contents of backup-archive: " + PathText(dataPath) + " Reason - " +
                               error.what());
        storageLocation->SetStatus(StorageInaccessible);
        return 2;
    } catch (...) {
        OpeningLog(logger, "[Error] Unable to list contents of backup-archive: " + PathText(dataPath));
        storageLocation->SetStatus(StorageInaccessible);
        return 2;
    }
    try {
        if (storeKey && keyEncryptor) {
            wrappedStoreKey = std::make_shared<std::vector<uint8_t>>(kWrappedStoreKeyLength, 0);
            RSAEncryption::KeyBlock block {};
            if (RSAEncryption::EncryptPacket(keyEncryptor->GetKey(), *storeKey, block))
                std::copy(block.begin(), block.end(), wrappedStoreKey->begin());
        }
        if (cancel && cancel->IsCancelled())
            return 1;
        bool rebuild = false;
        {
            DraveneCommon::SQLiteLockedSavepoint savepoint(database, true);
            int64_t sideTables = 0;
            sqlite3_exec(database,
                         "select count(*) from sqlite_master where type='table' and name LIKE 'VMRAssetStore.%'",
                         DraveneCommon::SQLiteExecReadInt64, &sideTables, nullptr);
            if (sideTables < 2) {
                sqlite3_exec(database,
                             "CREATE TABLE `VMRAssetStore.OutArchiveIDs` (`ItemType`\t\tINTEGER PRIMARY KEY "
                             "UNIQUE,`ArchiveID`\tINTEGER);",
                             nullptr, nullptr, nullptr);
                sqlite3_exec(database,
                             "CREATE TABLE `VMRAssetStore.HierarchyLevels` (`ItemType`\t\tINTEGER PRIMARY KEY "
                             "UNIQUE,`Hierarchy`\tINTEGER);",
                             nullptr, nullptr, nullptr);
                rebuild = true;
            } else {
                int64_t outRows = 0, depthRows = 0;
                sqlite3_exec(database, "SELECT COUNT(*) FROM `VMRAssetStore.OutArchiveIDs`;",
                             DraveneCommon::SQLiteExecReadInt64, &outRows, nullptr);
                sqlite3_exec(database, "SELECT COUNT(*) FROM `VMRAssetStore.HierarchyLevels`;",
                             DraveneCommon::SQLiteExecReadInt64, &depthRows, nullptr);
                rebuild = outRows < 5 || depthRows < 5;
            }
            savepoint.End(true);
        }
        if (listing.count(dataPath.Combine("_00_")) && !ResumeInterruptedSplit()) {
            OpeningLog(logger, "[Error] Unable to resume SplitHeirarchy, cannot read content type from archive.");
            return 2;
        }
        if (cancel && cancel->IsCancelled())
            return 1;
        storageLocation->SetStatus(StorageInUse);
        // The tables are brought in line with the disk before the root folder archive is looked
        // up: its path depends on the depth of the folder tree.
        // Also for an empty store: its five rows are then written at once, with zeros.
        if (rebuild)
            ResetDatabase();
        else
            ResetSideTablesFromDisk(false);

        auto self = std::static_pointer_cast<ArchiveStore>(shared_from_this());
        auto root = std::make_shared<ArchiveFolderAsset>(std::weak_ptr<ArchiveStore>(self), nullptr, u"root",
                                                         FolderTypeRoot, "");
        result = OpenRootFolderRecord(root, listing.count(dataPath.Combine("Folders")) != 0, logger);
        {
            std::lock_guard<std::mutex> holdFolders(folderAssetsLock);
            folderAssets[kRootFolderAddress] = root;
        }
        SetRootFolder(root);
        return result;
    } catch (...) {
        OpeningLog(logger, "[Error] Failed to open Backup Archive due to unknown exception.");
        return 2;
    }
}

int ArchiveStore::OpenRootFolderRecord(const std::shared_ptr<ArchiveFolderAsset>& root, bool foldersListed,
                                       const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    const std::string storedInfo = ReadEncryptionInfoText();
    ArchiveHeader header;
    EncryptionDetails details;
    bool haveHeader = ReadEncryptionInfo(storedInfo, header, details);
    bool haveSource = haveHeader;
    if (!haveHeader && foldersListed) {
        const std::string relative = StoreHelper::MakeArchivePath(FolderRecord, GetHierarchyLevel(FolderRecord), 0);
        std::shared_ptr<DVDataStreamIn> stream;
        const int status = GetArchiveFileSteps()->OpenStream(CombineRelative(storageLocation->GetDataPath(), relative),
                                                             stream, 0);
        if (status != DVFileSystem::Success && status != DVFileSystem::FileNotFound) {
            OpeningLog(logger, "[Error] Unable to open root folder archive: " + DVFileSystem::OperationStatusMessage(status));
            return 2;
        }
        if (status == DVFileSystem::Success && stream) {
            haveSource = true;
            haveHeader = ReadArchiveHeader(std::dynamic_pointer_cast<DVDataReadable>(stream), &header, &details);
        }
    }
    if (haveSource) {
        if (!haveHeader) {
            OpeningLog(logger, "[Error] Failed to read Root archive.");
            return 2;
        }
        root->address = kRootFolderAddress;
        root->parentAddress = kRootFolderAddress;
        if (header.Encryption != 0) {
            if (!storeKey) {
                OpeningLog(logger, "[Error] Failed to open Backup Archive due to security error - archive requires "
                                   "store key to open.");
                return 5;
            }
            if (!UnwrapArchiveKey(details, storeKey)) {
                OpeningLog(logger, "[Error] Failed to open Backup Archive due to security error - invalid security key.");
                return 5;
            }
            if (!wrappedStoreKey)
                wrappedStoreKey = std::make_shared<std::vector<uint8_t>>(kWrappedStoreKeyLength, 0);
            std::copy(details.WrappedStoreKey, details.WrappedStoreKey + kWrappedStoreKeyLength,
                      wrappedStoreKey->begin());
        }
        if (storedInfo.empty()) {
            const std::string text = MakeEncryptionInfo(header, details);
            auto statement = DraveneCommon::SQLitePrepare(
                database, "INSERT INTO `DBSchemaInfo`(`KEY`,`VALUE`) VALUES('ENCRYPTION_INFO',?);", -1, text);
            if (statement)
                DraveneCommon::SQLiteStepToDone(statement);
        }
        folderState = 0;
        return 0;
    }
    ArchiveItemAddress pushed;
    PushItem(pushed, root->GetDataStream(), {}, FolderRecord, ContentItem, kRootFolderAddress, 0);
    root->address = pushed;
    folderState = 1;
    if (!(pushed == kRootFolderAddress)) {
        OpeningLog(logger, "[Error] Failed to open backup archive because the root-folder is neither present, nor "
                           "creatable.");
        storageLocation->SetStatus(StorageInaccessible);
        // A store without its root record cannot hold a folder: the opening must not report success.
        return 2;
    }
    return 0;
}

void ArchiveStore::ResetDatabase()
{
    {
        DraveneCommon::SQLiteLockedSavepoint savepoint(database, false);
        sqlite3_exec(database, "DELETE FROM `VMRAssetStore.OutArchiveIDs`;", nullptr, nullptr, nullptr);
        sqlite3_exec(database, "DELETE FROM `VMRAssetStore.HierarchyLevels`;", nullptr, nullptr, nullptr);
    }
    // In the store's lock order: the cache is cleared again below, which takes the item lock.
    std::lock_guard<std::recursive_mutex> holdItems(itemLock);
    std::lock_guard<std::recursive_mutex> holdCache(archiveCacheLock);
    {
        std::lock_guard<std::recursive_mutex> hold(tableLock);
        hierarchyLevels.clear();
        outArchiveIds.clear();
    }
    ClearArchiveCache();
    const DVPath dataPath = storageLocation->GetDataPath();
    if (dataPath.traits && dataPath.GetScheme() == DVFileSystem::Cloud) {
        if (auto cloud = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(dataPath.traits); cloud && cloud->drive)
            cloud->drive->ClearPathCache();
    }
    try {
        ListStoreFolders(dataPath);
    } catch (...) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::ResetDatabase - Unable to fetch directory contents\n");
        return;
    }
    ResetSideTablesFromDisk(true);
}

StoreKey ArchiveStore::RecoverStoreKey(std::shared_ptr<RSAEncryption> keyHolder)
{
    const std::string relative = StoreHelper::FindArchivePath(storageLocation, "Folders", 0);
    auto stream = DVFileSystem::OpenStreamWithRetry(CombineRelative(storageLocation->GetDataPath(), relative), 0);
    ArchiveHeader header;
    EncryptionDetails details;
    if (!stream || !ReadArchiveHeader(std::dynamic_pointer_cast<DVDataReadable>(stream), &header, &details)) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::RecoverStoreKey : Failed to read root folder archive.\n");
        return nullptr;
    }
    if (header.Encryption == 0) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::RecoverStoreKey : Attempting to recover store key on unencrypted "
                         "archive.\n");
        return nullptr;
    }
    if (!keyHolder)
        return nullptr;
    RSAEncryption::KeyBlock block;
    std::copy(details.WrappedStoreKey, details.WrappedStoreKey + kWrappedStoreKeyLength, block.begin());
    std::vector<uint8_t> plain;
    if (!RSAEncryption::DecryptPacket(keyHolder->GetKey(), block, plain))
        return nullptr;
    // The block may decrypt to fewer bytes than a key: never read past them.
    if (plain.size() < 32) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::RecoverStoreKey : Wrapped store key too short.\n");
        return nullptr;
    }
    return std::make_shared<std::vector<uint8_t>>(plain.begin(), plain.begin() + 32);
}

}  // namespace DraveneMIMEEngineCommon
