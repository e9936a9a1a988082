#include "assets/AssetStoreBase.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "assets/StorageLocation.h"
#include "assets/StoreNotifications.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/threads/ICancelable.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

std::atomic<int32_t> storeSenderTypeSlot {0};

constexpr const char16_t* kMemoryDatabase = u":memory:";

std::string HostDatabasePath(const std::u16string& path)
{
    if (path == kMemoryDatabase)
        return ":memory:";
    return DVPlatform::ToHostPath(path);
}

// Waits and asks SQLite to try again, for as long as another connection holds the database.
int RetryWhileBusy(void*, int)
{
    sqlite3_sleep(10);
    return 1;
}

}  // namespace

int32_t AssetStoreBase::SenderTypeId()
{
    return AllocateSenderTypeId(storeSenderTypeSlot);
}

AssetStoreBase::AssetStoreBase(const std::u16string& storePath, const std::u16string& displayName, int storeType,
                               const std::u16string& databasePath)
    : storePath(storePath), displayName(displayName), storeType(storeType),
      databasePath(databasePath.empty() ? std::u16string(kMemoryDatabase) : databasePath)
{
    OpenDatabaseLocal();
}

AssetStoreBase::~AssetStoreBase()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    // Closed even when the store was left open: nothing can use the handle after this, and a
    // handle left behind would keep the file locked for the life of the process.
    CloseDatabaseHandle();
}

void AssetStoreBase::CloseDatabaseHandle()
{
    storePreferences.Close();
    if (database) {
        sqlite3_close_v2(database);
        database = nullptr;
    }
}

std::u16string AssetStoreBase::GetStorePath()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    return storePath;
}

int AssetStoreBase::OpenDatabase()
{
    return OpenDatabaseLocal();
}

int AssetStoreBase::OpenDatabaseLocal()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (database || databasePath.empty())
        return OperationSuccess;
    const std::string hostPath = HostDatabasePath(databasePath);
    bool existed = false;
    if (hostPath != ":memory:") {
        std::error_code error;
        existed = std::filesystem::exists(hostPath, error) && !error;
    }
    if (SQLiteOpenDatabase(hostPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &database) != SQLITE_OK) {
        database = nullptr;
        return OperationFailed;
    }
    if (!existed)
        WriteDBSchemaVersion(database);
    sqlite3_busy_handler(database, RetryWhileBusy, nullptr);
    storePreferences.Open(database, "storepref");
    return OperationSuccess;
}

int AssetStoreBase::CloseDatabase()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return OperationFailed;
    CloseDatabaseHandle();
    return OperationSuccess;
}

sqlite3* AssetStoreBase::GetDatabase()
{
    return database;
}

int AssetStoreBase::OpenStore(const FolderIdSet&, std::shared_ptr<IProgressPresenter>,
                              std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger> logger, bool, bool,
                              StoreKey, std::shared_ptr<RSAEncryption>)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    int result = OpenDatabase();
    if (database)
        sqlite3_exec(database, kCreateFolderStateTableSQL, nullptr, nullptr, nullptr);
    cancelToken = cancel;
    closeRequested = false;
    if (IsUpgradeRequired()) {
        const int32_t version = ReadDBSchemaVersion(database);
        if (logger) {
            const std::string text = "[Error] Failed to open store because it needs upgrade. It's DB_SCHEMA is: " +
                                     std::to_string(version);
            logger->Log(std::u16string(text.begin(), text.end()), true, true);
        }
        result = OperationFailed;
    }
    return result;
}

int AssetStoreBase::FinishOpenStore(const FolderIdSet& folderIds, std::shared_ptr<IProgressPresenter> progress,
                                    std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger> logger)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    const int prepared = PrepareFolders(folderIds, progress, cancel, logger);
    if (prepared != OperationSuccess)
        return prepared;
    if (cancel && cancel->IsCancelled()) {
        SetRootFolder(nullptr);
        return OperationCancelled;
    }
    isOpen = true;
    PostStoreOpenNotification();
    return OperationSuccess;
}

bool AssetStoreBase::GetOpenState()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    return isOpen;
}

int AssetStoreBase::CloseStore(std::shared_ptr<IProgressPresenter> progress, std::shared_ptr<ICancelable> cancel)
{
    NotifyStoreClosing(progress, cancel);
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen) {
        closeRequested = true;
        SetRootFolder(nullptr);
        isOpen = false;
        DVNotificationCenter::Instance()->PostNotification(
            std::make_shared<AssetStoreCloseNotification>(shared_from_this()));
    }
    return OperationSuccess;
}

void AssetStoreBase::NotifyStoreClosing(std::shared_ptr<IProgressPresenter>, std::shared_ptr<ICancelable>)
{
    if (auto token = cancelToken.lock())
        token->IsCancelled();
}

void AssetStoreBase::PostStoreOpenNotification()
{
    DVNotificationCenter::Instance()->PostNotification(std::make_shared<AssetStoreOpenNotification>(shared_from_this()));
}

void AssetStoreBase::SetRootFolder(std::shared_ptr<IAssetFolderMutable> root)
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    rootFolder = std::move(root);
}

std::shared_ptr<IAssetFolderMutable> AssetStoreBase::GetRootFolderMutable()
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    return rootFolder;
}

std::shared_ptr<IAssetFolder> AssetStoreBase::GetRootFolder(int)
{
    return GetRootFolderMutable();
}

int AssetStoreBase::GetDefaultFolderResult(int assetType, std::shared_ptr<ICancelable> cancel,
                                           std::shared_ptr<ILogger> logger, std::shared_ptr<IAssetFolder>& folder)
{
    std::shared_ptr<IAssetFolderMutable> found;
    const int result = GetDefaultFolderMutable(assetType, false, cancel, logger, found);
    folder = found;
    return result;
}

int AssetStoreBase::GetDefaultFolderMutable(int, bool, std::shared_ptr<ICancelable>, std::shared_ptr<ILogger>,
                                            std::shared_ptr<IAssetFolderMutable>&)
{
    throw std::runtime_error("IAssetFolderMutable::GetDefaultFolderMutable : Not implemented.");
}

std::shared_ptr<IAssetFolder> AssetStoreBase::GetFolderById(const std::string& folderId)
{
    return GetFolderMutableById(folderId);
}

std::shared_ptr<IAssetFolder> AssetStoreBase::GetFolderByPath(const std::list<std::u16string>& names)
{
    return GetFolderMutableByPath(names);
}

std::shared_ptr<IAssetFolderMutable> AssetStoreBase::GetFolderMutableById(const std::string& folderId)
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    if (!rootFolder)
        return {};
    return RetrieveFolderMutableLocal(folderId, rootFolder);
}

std::shared_ptr<IAssetFolderMutable> AssetStoreBase::GetFolderMutableByPath(const std::list<std::u16string>& names)
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    std::shared_ptr<IAssetFolderMutable> current = rootFolder;
    for (const auto& name : names) {
        if (!current)
            break;
        current = current->FindSubFolderMutableByName(name);
    }
    return current;
}

std::shared_ptr<IAssetFolderMutable> AssetStoreBase::RetrieveFolderMutableLocal(
    const std::string& folderId, std::shared_ptr<IAssetFolderMutable> start)
{
    if (!start) {
        DV_LOG(LogError, "%s ERROR: RetrieveFolderMutableLocal got a null folder to look\n");
        return {};
    }
    // An explicit stack: folder trees come from outside data and may be deep.
    std::vector<std::shared_ptr<IAssetFolderMutable>> pending {std::move(start)};
    while (!pending.empty()) {
        auto folder = std::move(pending.back());
        pending.pop_back();
        if (folder->GetFolderId() == folderId)
            return folder;
        auto children = folder->GetSubFoldersMutable();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it)
                pending.push_back(std::move(*it));
    }
    return {};
}

std::vector<std::shared_ptr<IAssetFolderMutable>> AssetStoreBase::GetAllFolders()
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    std::vector<std::shared_ptr<IAssetFolderMutable>> all;
    if (!rootFolder)
        return all;
    std::vector<std::shared_ptr<IAssetFolderMutable>> pending {rootFolder};
    while (!pending.empty()) {
        auto folder = std::move(pending.back());
        pending.pop_back();
        auto children = folder->GetSubFoldersMutable();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it)
                pending.push_back(std::move(*it));
        all.push_back(std::move(folder));
    }
    return all;
}

int AssetStoreBase::CreateAssetFolder(const std::string& parentId, const std::u16string& name, int folderType,
                                      const std::string& newId, std::shared_ptr<ICancelable> cancel,
                                      std::shared_ptr<ILogger> logger, std::shared_ptr<IAssetFolderMutable>& created)
{
    auto parent = GetFolderMutableById(parentId);
    if (!parent)
        return OperationFailed;
    return parent->CreateAssetFolder(name, folderType, newId, cancel, logger, created);
}

int AssetStoreBase::MapAssetFolder(std::shared_ptr<IAssetFolder> source, bool create, std::shared_ptr<ICancelable> cancel,
                                   std::shared_ptr<ILogger> logger, std::shared_ptr<IAssetFolderMutable>& target)
{
    std::shared_ptr<IAssetFolderMutable> start = GetRootFolderMutable();
    return MapAssetFolderRelative(std::move(source), start, create, std::string(), cancel, logger, target);
}

int AssetStoreBase::RelocateStore(const LocationList& locations)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen || locations.empty())
        return OperationFailed;
    auto location = std::dynamic_pointer_cast<StorageLocation>(locations.front());
    if (!location)
        return OperationFailed;
    storePath = location->GetPath().path;
    return OperationSuccess;
}

std::shared_ptr<IAssetIterator> AssetStoreBase::GetAllAssetIterator()
{
    throw std::runtime_error("AssetStoreBase::GetAllAssetIterator - Need to implement in derived class.");
}

int AssetStoreBase::PrepareFolders(const FolderIdSet&, std::shared_ptr<IProgressPresenter>,
                                   std::shared_ptr<ICancelable>, std::shared_ptr<ILogger>)
{
    return OperationSuccess;
}

int AssetStoreBase::ImportAssets(const LocationList&, int64_t, std::shared_ptr<IAssetStore>,
                                 std::shared_ptr<IAssetFolder>, std::shared_ptr<IProgressPresenter>,
                                 std::shared_ptr<ICancelable>, std::shared_ptr<ILogger>)
{
    return OperationFailed;
}

int AssetStoreBase::MapSourceStoreStatus(std::shared_ptr<IAssetStore>, const MetaInfoFilter&)
{
    throw std::runtime_error("AssetStoreBase::MapSourceStoreStatus - Need to implement in derived class.");
}

void AssetStoreBase::ReformDatabase()
{
    throw std::runtime_error("AssetStoreBase::ReformDatabase - Need to implement in derived class.");
}

int AssetStoreBase::FolderTypeToAssetType(int folderType)
{
    switch (folderType) {
    case FolderTypeCalendar:
        return AssetTypeCalendarEvent;
    case FolderTypeContacts:
        return AssetTypeContact;
    case FolderTypeJournal:
        return AssetTypeJournal;
    case FolderTypeMail:
        return AssetTypeEmail;
    case FolderTypeNotes:
        return AssetTypeNote;
    case FolderTypeTasks:
        return AssetTypeTask;
    default:
        return AssetTypeUnknown;
    }
}

int64_t AssetStoreBase::GetTotalAssetCount(int assetType)
{
    std::unique_lock<std::recursive_mutex> store(storeLock, std::try_to_lock);
    if (!store.owns_lock())
        return cachedTotalCount.load();
    std::lock_guard<std::recursive_mutex> folders(folderLock);
    if (isOpen && rootFolder)
        cachedTotalCount = CountAssets(rootFolder, assetType);
    else if (!isOpen)
        cachedTotalCount = 0;
    return cachedTotalCount.load();
}

int64_t AssetStoreBase::CountAssets(const std::shared_ptr<IAssetFolder>& root, int assetType)
{
    int64_t total = 0;
    std::vector<std::shared_ptr<IAssetFolder>> pending {root};
    while (!pending.empty()) {
        auto folder = std::move(pending.back());
        pending.pop_back();
        if (assetType == AssetTypeUnknown || FolderTypeToAssetType(folder->GetFolderType()) == assetType)
            total += static_cast<int64_t>(folder->GetAssetCount());
        for (auto& child : folder->GetSubFolders())
            if (child)
                pending.push_back(std::move(child));
    }
    return total;
}

}  // namespace DraveneMIMEEngineCommon
