#include "sources/olk/OLKDatabaseStore.h"

#include <ctime>
#include <filesystem>
#include <locale>
#include <system_error>
#include <thread>

#include "assets/StoreNotifications.h"
#include "assets/StorePairLock.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKAssetFolder.h"
#include "sources/olk/OLKAssetStateTable.h"
#include "sources/olk/OLKAssets.h"
#include "streams/fs/PathText.h"

namespace DraveneMIMEEngineCommon {

namespace fs = std::filesystem;

namespace olkdb {

// The reader's options: messages, contacts and calendar events.
constexpr uint64_t kReaderOptions = olkintp::ScanMessages | olkintp::ScanContacts | olkintp::ScanEvents;

bool PathExists(const std::u16string& path)
{
    std::error_code error;
    return fs::exists(DVPlatform::ToHostPath(path), error);
}

// Passes the watcher's reports on while the store lives; the watcher keeps its listener alive,
// and the store must not keep itself alive through its own watcher.
class WatchForwarder : public DraveneCommon::NotificationListener {
public:
    explicit WatchForwarder(std::weak_ptr<OLKDatabaseStore> store) : store_(std::move(store)) {}
    void OnFileAdded(std::u16string path) override
    {
        if (auto store = store_.lock())
            store->OnFileAdded(std::move(path));
    }
    void OnFileModified(std::u16string path) override
    {
        if (auto store = store_.lock())
            store->OnFileModified(std::move(path));
    }
    void OnFileRemoved(std::u16string path) override
    {
        if (auto store = store_.lock())
            store->OnFileRemoved(std::move(path));
    }
    void OnFileRenamed(std::u16string oldPath, std::u16string newPath) override
    {
        if (auto store = store_.lock())
            store->OnFileRenamed(std::move(oldPath), std::move(newPath));
    }

private:
    std::weak_ptr<OLKDatabaseStore> store_;
};

std::string UpperInGlobalLocale(const std::string& text)
{
    std::string upper = text;
    const std::locale locale;
    for (auto& c : upper)
        c = std::toupper(c, locale);
    return upper;
}

}  // namespace olkdb

OLKDatabaseStore::OLKDatabaseStore(int storeType, const std::u16string& storePath, const std::u16string& displayName,
                                   const std::u16string& databasePath)
    : AssetStoreBase(storePath, displayName, storeType, databasePath)
{
    CreateAssetTable(GetDatabase());
}

OLKDatabaseStore::~OLKDatabaseStore()
{
    watcher_.reset();
}

bool OLKDatabaseStore::SupportsContentType(int folderType)
{
    return folderType == FolderTypeMail || folderType == FolderTypeContacts || folderType == FolderTypeCalendar ||
           folderType == FolderTypeFolder || folderType == FolderTypeRoot;
}

std::shared_ptr<olkintp::OLKStore> OLKDatabaseStore::GetReader()
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    return reader_;
}

std::u16string OLKDatabaseStore::GetReaderRoot()
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    return reader_ ? readerRoot_ : std::u16string();
}

int OLKDatabaseStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt, StoreKey key,
                                std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return 0;
    int result = 2;
    try {
        const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (opened != 0) {
            cancelToken.reset();
            return opened;
        }
        // A database reopened in memory starts without the table.
        CreateAssetTable(GetDatabase());
        if (progress)
            progress->SetStatusText(storePath);
        std::u16string root = storePath;
        if (!reader_) {
            std::u16string records = storePath;
            DVFileSystem::PathText::Join(records, u"Data Records");
            std::u16string data = storePath;
            DVFileSystem::PathText::Join(data, u"Data");
            root = olkdb::PathExists(records) ? records : olkdb::PathExists(data) ? data : storePath;
        } else {
            root = readerRoot_;
        }
        // Without any kind folder this is not a data folder: an empty success would hide that.
        bool hasKindFolder = false;
        for (const char16_t* kind : {u"Folders", u"Messages", u"Contacts", u"Events", u"Tasks", u"Notes"}) {
            std::u16string folder = root;
            DVFileSystem::PathText::Join(folder, kind);
            hasKindFolder = hasKindFolder || olkdb::PathExists(folder);
        }
        auto reader = reader_ ? reader_ : std::make_shared<olkintp::OLKStore>(root, olkdb::kReaderOptions);
        bool ok = false;
        if (hasKindFolder) {
            ok = reader->Load(progress, cancel);
        } else {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: OLKDatabaseStore::OpenStore - %s is not an Outlook for Mac data folder\n",
                   olkintp::OLKNarrowPath(root).c_str());
            if (logger)
                logger->Log(u"[Error] not an Outlook for Mac data folder", true, true);
        }
        std::lock_guard<std::recursive_mutex> tree(folderLock);
        reader_ = reader;
        readerRoot_ = root;
        if (ok) {
            BuildFolderTree();
            foldersPrepared_ = true;
        } else {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: OLKDatabaseStore::OpenStore - Failed to open impl store\n");
        }
        if (cancel && cancel->IsCancelled()) {
            SetRootFolder(nullptr);
            reader_.reset();
            result = 1;
        } else if (ok) {
            isOpen = true;
            AttachWatcher();
            result = 0;
            PostStoreOpenNotification();
        } else {
            SetRootFolder(nullptr);
            reader_.reset();
            result = 2;
        }
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: OLKDatabaseStore::OpenStore - Unhandled exception : %s\n", e.what());
        isOpen = false;
        result = 2;
    } catch (...) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: OLKDatabaseStore::OpenStore - Unknown exception at opening OLK Database\n");
        isOpen = false;
        result = 2;
    }
    cancelToken.reset();
    return result;
}

void OLKDatabaseStore::AttachWatcher()
{
    // Without a watch, changes made while the store stays open would never be seen; the next
    // update then reads the whole folder again.
    try {
        auto self = std::static_pointer_cast<OLKDatabaseStore>(shared_from_this());
        watcher_ = std::make_shared<DraveneCommon::FSWatcher>(readerRoot_,
                                                              std::make_shared<olkdb::WatchForwarder>(self));
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: OLKDatabaseStore::OpenStore - Unable to watch the data folder : %s\n",
               e.what());
        watcher_.reset();
        fullReload_ = true;
    }
}

int OLKDatabaseStore::CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                 std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    NotifyStoreClosing(progress, cancel);
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen) {
        watcher_.reset();
        {
            std::lock_guard<std::recursive_mutex> tree(folderLock);
            reader_.reset();
        }
        AssetStoreBase::CloseStore(progress, cancel);
    }
    return 0;
}

void OLKDatabaseStore::BuildFolderTree()
{
    std::u16string name;
    const auto elements = DVFileSystem::PathText::Elements(storePath);
    name = elements.empty() ? std::u16string(u".") : elements.back();
    auto self = std::static_pointer_cast<OLKDatabaseStore>(shared_from_this());
    auto root = std::make_shared<OLKAssetFolder>(nullptr, self, nullptr, name, FolderTypeRoot);
    SetRootFolder(root);
    if (reader_)
        for (const auto& container : reader_->GetRootContainers())
            AddContainerFolder(container, root);
    root->MarkChildrenLoaded();
}

void OLKDatabaseStore::AddContainerFolder(const std::shared_ptr<olkintp::OLKContainer>& container,
                                          const std::shared_ptr<AssetFolderBase>& parent)
{
    auto self = std::static_pointer_cast<OLKDatabaseStore>(shared_from_this());
    auto folder = std::make_shared<OLKAssetFolder>(container, self, parent, std::u16string(), FolderTypeFolder);
    folder->RefreshProperties();
    const int type = folder->GetFolderType();
    if (type == FolderTypeTasks || type == FolderTypeNotes || type == FolderTypeJournal)
        return;
    parent->AddSubFolder(folder);
    for (const auto& sub : container->subContainers)
        AddContainerFolder(sub, folder);
    folder->MarkChildrenLoaded();
}

int OLKDatabaseStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                                     std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                     std::shared_ptr<DraveneCommon::ILogger>)
{
    if (!foldersPrepared_) {
        std::lock_guard<std::recursive_mutex> tree(folderLock);
        if (!foldersPrepared_ && reader_) {
            BuildFolderTree();
            foldersPrepared_ = true;
        }
    }
    return cancel && cancel->IsCancelled() ? 1 : 0;
}

std::list<FolderStateChange> OLKDatabaseStore::UpdateFolderStates()
{
    // The base part below takes the store lock: taken first here, in the order OpenStore uses.
    std::lock_guard<std::recursive_mutex> store(storeLock);
    std::lock_guard<std::recursive_mutex> tree(folderLock);
    std::set<std::u16string> changed;
    {
        std::lock_guard<std::mutex> hold(changeLock_);
        changed.swap(collected_);
    }
    if (reader_) {
        if (fullReload_.exchange(false)) {
            // Changes were lost (watch overflow, or no watch at all): read the folder again.
            auto reader = std::make_shared<olkintp::OLKStore>(readerRoot_, olkdb::kReaderOptions);
            if (reader->Load(nullptr, nullptr))
                reader_ = reader;
            else
                fullReload_ = true;
        } else {
            reader_->ApplyChangedFiles(changed);
            reader_->ReconcileParents();
        }
    }
    foldersPrepared_ = false;
    return AssetStoreBase::UpdateFolderStates();
}

void OLKDatabaseStore::CollectChangedPath(const std::u16string& reported)
{
    // One form for every path, as the reader's walk writes them.
    const std::string host = DVPlatform::ToHostPath(reported);
    const std::u16string path = DVPlatform::FromHostPath(host);
    std::error_code error;
    const fs::file_status status = fs::status(host, error);
    const bool isDirectory = !error && fs::is_directory(status);
    if (isDirectory) {
        // The watcher names its root when it lost changes: everything must be read again.
        const std::u16string root = GetReaderRoot();
        if (!root.empty() && DVFileSystem::PathText::Compare(path, root) == 0) {
            fullReload_ = true;
            std::lock_guard<std::mutex> hold(changeLock_);
            if (autoupdate_)
                PostContentUpdate();
        }
        return;
    }
    const std::string extension = olkdb::UpperInGlobalLocale(fs::path(host).extension().string());
    if (extension.size() < 4 || extension.compare(0, 4, ".OLK") != 0)
        return;
    if (extension.size() >= 6 && extension.compare(extension.size() - 6, 6, "FOLDER") == 0)
        return;
    if (error && error != std::errc::no_such_file_or_directory)
        return;

    std::lock_guard<std::mutex> hold(changeLock_);
    if (!autoupdate_) {
        collected_.insert(path);
        return;
    }
    pending_.insert(path);
    if (debouncing_)
        return;
    debouncing_ = true;
    try {
        std::thread(&OLKDatabaseStore::ChangeDebounceLoop,
                    std::weak_ptr<OLKDatabaseStore>(std::static_pointer_cast<OLKDatabaseStore>(shared_from_this())))
            .detach();
    } catch (const std::exception& e) {
        // Nothing may escape onto the watcher's thread; the path waits for the next update instead.
        DV_LOG(DraveneCommon::LogError, "%s ERROR: OLKDatabaseStore::CollectChangedPath - %s\n", e.what());
        debouncing_ = false;
        const bool wasEmpty = collected_.empty();
        collected_.insert(pending_.begin(), pending_.end());
        pending_.clear();
        if (wasEmpty)
            PostContentUpdate();
    }
}

void OLKDatabaseStore::PostContentUpdate()
{
    auto self = std::static_pointer_cast<OLKDatabaseStore>(shared_from_this());
    DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<AssetStoreUpdateContentNotification>(self));
}

void OLKDatabaseStore::ChangeDebounceLoop(std::weak_ptr<OLKDatabaseStore> weak)
{
    for (;;) {
        std::set<std::u16string> batch;
        std::chrono::milliseconds pass{0};
        {
            auto store = weak.lock();
            if (!store)
                return;
            std::lock_guard<std::mutex> hold(store->changeLock_);
            if (store->pending_.empty()) {
                store->debouncing_ = false;
                store->PostContentUpdate();
                return;
            }
            batch.swap(store->pending_);
            pass = store->changePass_.load();
        }
        std::this_thread::sleep_for(pass);
        auto store = weak.lock();
        if (!store)
            return;
        std::lock_guard<std::mutex> hold(store->changeLock_);
        const bool wasEmpty = store->collected_.empty();
        store->collected_.insert(batch.begin(), batch.end());
        if (wasEmpty)
            store->PostContentUpdate();
    }
}

void OLKDatabaseStore::EnableAutoupdateNotifications()
{
    autoupdate_ = true;
    std::lock_guard<std::mutex> hold(changeLock_);
    if (!collected_.empty() || fullReload_)
        PostContentUpdate();
}

void OLKDatabaseStore::DisableAutoupdateNotifications()
{
    autoupdate_ = false;
}

size_t OLKDatabaseStore::GetCollectedChangeCount()
{
    std::lock_guard<std::mutex> hold(changeLock_);
    return collected_.size();
}

bool OLKDatabaseStore::IsDebouncing()
{
    std::lock_guard<std::mutex> hold(changeLock_);
    return debouncing_;
}

int OLKDatabaseStore::ClearAssetQuery(const std::string& folderId)
{
    if (folderId.empty()) {
        DeleteAssetStates(GetDatabase(), true, 0, 0);
        return 0;
    }
    uint64_t folder = 0;
    if (OLKParseUnsigned64(folderId, folder))
        DeleteAssetStates(GetDatabase(), false, folder, 0);
    return 0;
}

int OLKDatabaseStore::MapSourceStoreStatus(std::shared_ptr<IAssetStore> backupStore, const MetaInfoFilter& filter)
{
    auto target = std::dynamic_pointer_cast<AssetStoreBase>(backupStore);
    if (!target)
        return 2;
    const StorePairLock locked(*this, *target);
    if (!isOpen || !target->GetOpenState() || !GetDatabase())
        return 2;
    DraveneCommon::SQLiteLockedSavepoint savepoint(GetDatabase(), true);
    std::shared_ptr<IAssetIterator> iterator;
    try {
        iterator = target->GetAllAssetIterator();
    } catch (const std::exception&) {
        return 2;
    }
    if (!iterator)
        return 2;
    const int initialized = iterator->Initialize();
    if (initialized != 0)
        return initialized;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (; iterator->IsValid(); iterator->Increment()) {
        const IAssetIterator::AssetMetaInfo meta = iterator->GetMetaInfo();
        if (filter && !filter(meta))
            continue;
        auto folder = std::dynamic_pointer_cast<OLKAssetFolder>(GetFolderById(meta.folderId));
        if (!folder || !folder->GetContainer())
            continue;
        uint64_t itemId = 0;
        if (!OLKParseUnsigned64(meta.secondaryId, itemId))
            continue;
        // The item's own file time marks it as backed up as it stands; a later change of the file
        // still shows, and an item no longer in the folder takes the time of the mapping.
        int64_t modified = now;
        for (const auto& item : folder->GetContainer()->items)
            if (OLKItemId(*item) == itemId) {
                modified = item->GetLastWriteTime();
                break;
            }
        UpdateAssetStates(GetDatabase(), &itemId, 1, folder->GetContainer()->id, modified, true);
    }
    return savepoint.End(true) == 0 ? 0 : 2;
}

}  // namespace DraveneMIMEEngineCommon
