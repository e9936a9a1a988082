#include "sources/mapi/MAPIAssetStore.h"

#include <stdexcept>

#include "assets/AssetFolder.h"
#include "assets/StorePairLock.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/types/StoreType.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "sources/mapi/MAPIAssetFolder.h"
#include "sources/mapi/MAPIAssetStateTable.h"
#include "sources/mapi/MAPIInit.h"
#include "sources/mapi/MAPIProfiles.h"
#include "sources/mapi/MAPIStoreAdviseSinc.h"
#include "sources/mapi/MAPIStores.h"

namespace DraveneMIMEEngineCommon {

namespace mapistore {

constexpr ULONG LOGOFF_ORDERLY = 0x00000002;
// New mail, created, deleted, modified, moved and copied objects.
constexpr ULONG kAdviseEventMask = fnevNewMail | fnevObjectCreated | fnevObjectDeleted | fnevObjectModified |
                                   fnevObjectMoved | fnevObjectCopied;

void Log(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::u16string& text)
{
    if (logger)
        logger->Log(text, true, true);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The message stores a half-built tree opened, logged off unless the tree was taken.
class PendingStores {
public:
    ~PendingStores()
    {
        if (!stores.empty())
            RunOnMAPIQueue([this] {
                for (IMsgStore* store : stores) {
                    ULONG flags = LOGOFF_ORDERLY;
                    store->StoreLogoff(&flags);
                    store->Release();
                }
            });
    }
    std::vector<IMsgStore*> stores;
};

}  // namespace mapistore

std::string MAPIProfileIdOfStorePath(const std::u16string& storePath)
{
    const size_t separator = storePath.find_last_of(u":|");
    const std::u16string last = separator == std::u16string::npos ? storePath : storePath.substr(separator + 1);
    std::string id = DraveneStringUtilities::WideToUTF8(last);
    size_t begin = 0;
    size_t end = id.size();
    while (begin < end && mapistore::IsBlank(id[begin]))
        ++begin;
    while (end > begin && mapistore::IsBlank(id[end - 1]))
        --end;
    return id.substr(begin, end - begin);
}

MAPIAssetStore::MAPIAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                               const std::u16string& databasePath)
    : AssetStoreBase(storePath, displayName.empty() ? std::u16string(u"Outlook PST") : displayName,
                     StoreTypeOutlookMAPI, databasePath)
{
}

MAPIAssetStore::~MAPIAssetStore()
{
    // The base's close announces the store, which needs a living owner: here only the tree goes
    // and the profile is logged off.
    try {
        SetRootFolder(nullptr);
        topFolders_.clear();
        defaultStore_ = nullptr;
        LogOff(stores_, session_);
        session_ = nullptr;
    } catch (...) {
    }
}

bool MAPIAssetStore::SupportsContentType(int folderType)
{
    switch (folderType) {
    case FolderTypeCalendar:
    case FolderTypeContacts:
    case FolderTypeJournal:
    case FolderTypeMail:
    case FolderTypeNotes:
    case FolderTypeTasks:
    case FolderTypeFolder:
    case FolderTypeRoot: return true;
    default: return false;
    }
}

IMAPISession* MAPIAssetStore::GetMAPISession()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    return session_;
}

void MAPIAssetStore::LogOff(std::vector<IMsgStore*>& stores, IMAPISession* session)
{
    if (stores.empty() && !session)
        return;
    RunOnMAPIQueue([&] {
        for (IMsgStore* store : stores) {
            ULONG flags = mapistore::LOGOFF_ORDERLY;
            store->StoreLogoff(&flags);
            store->Release();
        }
        if (session) {
            session->Logoff(0, 0, 0);
            session->Release();
        }
    });
    stores.clear();
}

int MAPIAssetStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                              std::shared_ptr<DraveneCommon::ICancelable> cancel,
                              std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt, StoreKey key,
                              std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    try {
        std::u16string message;
        if (CheckOutlookInstalled(message) != 0) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: MAPIAssetStore::OpenStore - %s\n",
                   DraveneStringUtilities::WideToUTF8(message).c_str());
            mapistore::Log(logger, message);
            return 2;
        }
        if (isOpen)
            return 0;
        isOpen = true;
        const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (opened != 0) {
            isOpen = false;
            return opened;
        }
        CreateMAPIAssetTable(GetDatabase());
        if (progress)
            progress->SetDetailText(u"Connecting to Outlook.");
        if (!session_) {
            const std::string profileId = MAPIProfileIdOfStorePath(storePath);
            if (!profileId.empty())
                session_ = LogonToProfileById(profileId);
        }
        if (!session_) {
            // An open store without a tree would back up nothing and call it success.
            DV_LOG(DraveneCommon::LogError, "%s ERROR: MAPIAssetStore::OpenStore - could not log on to the Outlook profile \"%s\".\n",
                   MAPIProfileIdOfStorePath(storePath).c_str());
            mapistore::Log(logger, u"[Error] The program could not log on to the Outlook profile.");
            isOpen = false;
            return 2;
        }
        if (progress)
            progress->SetDetailText(u"Loading Outlook folders.");
        const int prepared = PrepareFolders(folderIds, progress, cancel, logger);
        if (prepared != 0) {
            CloseStore(nullptr, nullptr);
            isOpen = false;
            return prepared;
        }
        {
            std::lock_guard<std::recursive_mutex> holdTracked(trackLock_);
            acceptsNotifications_ = true;
        }
        PostStoreOpenNotification();
        return 0;
    } catch (...) {
        try {
            CloseStore(nullptr, nullptr);
        } catch (...) {
        }
        isOpen = false;
        return 2;
    }
}

int MAPIAssetStore::CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                               std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (!isOpen)
        return 0;
    // Nothing is recorded while logged off, so no folder may skip its scan after a reopen; the
    // sink's hold on the store ends here, and no notification writes once the store is closed.
    {
        std::unique_lock<std::recursive_mutex> holdTracked(trackLock_);
        acceptsNotifications_ = false;
    }
    ReleaseSink();
    {
        std::unique_lock<std::recursive_mutex> holdTracked(trackLock_);
        notificationsDone_.wait(holdTracked, [this] { return notificationsInFlight_ == 0; });
    }
    AssetStoreBase::CloseStore(progress, cancel);
    {
        std::lock_guard<std::recursive_mutex> holdTree(folderLock);
        topFolders_.clear();
        defaultStore_ = nullptr;
    }
    LogOff(stores_, session_);
    session_ = nullptr;
    return 0;
}

int MAPIAssetStore::LoadFolderTree(const std::shared_ptr<MAPIAssetFolder>& folder,
                                   const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                   const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    if (progress)
        progress->SetDetailText(u"Folder: " + folder->GetName());
    int result = folder->LoadSubFolders();
    if (cancel && cancel->IsCancelled())
        return 1;
    for (const auto& child : folder->GetSubFolders()) {
        auto sub = std::dynamic_pointer_cast<MAPIAssetFolder>(child);
        if (!sub)
            continue;
        result = LoadFolderTree(sub, progress, cancel);
        if (result != 0)
            return result;
    }
    return result;
}

int MAPIAssetStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                   std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                   std::shared_ptr<DraveneCommon::ILogger> logger)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    std::lock_guard<std::recursive_mutex> holdTree(folderLock);
    // Declared before the tree, so that the folders are released before their stores log off.
    mapistore::PendingStores pending;
    try {
        const std::weak_ptr<IAssetStore> self = std::static_pointer_cast<IAssetStore>(shared_from_this());
        auto root = std::make_shared<MAPIAssetFolder>(nullptr, u"Root", self, std::weak_ptr<AssetFolderBase>());
        std::map<IMsgStore*, std::shared_ptr<MAPIAssetFolder>> tops;

        std::vector<MAPIMessageStoreInfo> infos;
        const int listed = EnumerateMessageStores(session_, infos);
        for (const MAPIMessageStoreInfo& info : infos)
            pending.stores.push_back(info.store);
        if (listed != 0)
            return listed;
        for (const MAPIMessageStoreInfo& info : infos) {
            IMAPIFolder* top = nullptr;
            const int opened = OpenIPMSubtree(info.store, MAPI_BEST_ACCESS, &top);
            if (opened != 0) {
                ReleaseOnMAPIQueue(top);
                return opened;
            }
            auto folder = std::make_shared<MAPIAssetFolder>(top, info.displayName, self, root);
            // Two stores of one name (two data files both called "Personal Folders") both back up.
            root->AddUniqueSubFolder(folder, logger, u"data file");
            tops[info.store] = folder;
        }
        const int loaded = LoadFolderTree(root, progress, cancel);
        if (loaded != 0)
            return loaded;

        // The old tree's folders go before their stores log off.
        SetRootFolder(root);
        topFolders_ = std::move(tops);
        std::vector<IMsgStore*> old = std::move(stores_);
        stores_ = std::move(pending.stores);
        pending.stores.clear();
        defaultStore_ = stores_.empty() ? nullptr : stores_.front();
        UnadviseStores(old);
        AdviseStores(stores_);
        LogOff(old, nullptr);
        return 0;
    } catch (...) {
        return 2;
    }
}

int MAPIAssetStore::GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable>,
                                            std::shared_ptr<DraveneCommon::ILogger>,
                                            std::shared_ptr<IAssetFolderMutable>& folder)
{
    std::lock_guard<std::recursive_mutex> holdTree(folderLock);
    folder.reset();
    try {
        // A profile without message stores has nowhere to look.
        if (!defaultStore_)
            return 2;
        MAPIObjectPtr<IMAPIFolder> found;
        if (OpenDefaultFolder(defaultStore_, assetType, create, found.Receive()) != 0 || !found)
            return 2;
        const std::string id = GetEntryIdHex(found.get());
        if (auto listed = id.empty() ? nullptr : GetFolderMutableById(id)) {
            folder = listed;
            return 0;
        }
        if (!create)
            return 2;
        const auto top = topFolders_.find(defaultStore_);
        if (top == topFolders_.end())
            return 2;
        auto made = std::make_shared<MAPIAssetFolder>(found.release(), std::u16string(),
                                                      std::static_pointer_cast<IAssetStore>(shared_from_this()),
                                                      top->second);
        top->second->AddSubFolder(made);
        folder = made;
        return 0;
    } catch (...) {
        folder.reset();
        return 2;
    }
}

void MAPIAssetStore::AdviseStores(const std::vector<IMsgStore*>& stores)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (!sink_)
        return;
    RunOnMAPIQueue([&] {
        for (IMsgStore* store : stores) {
            if (!store || connections_.count(store))
                continue;
            ULONG connection = 0;
            if (SUCCEEDED(store->Advise(0, nullptr, mapistore::kAdviseEventMask, sink_, &connection)))
                connections_[store] = connection;
        }
    });
}

void MAPIAssetStore::UnadviseStores(const std::vector<IMsgStore*>& stores)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (!sink_)
        return;
    RunOnMAPIQueue([&] {
        for (IMsgStore* store : stores) {
            const auto found = connections_.find(store);
            if (found == connections_.end())
                continue;
            store->Unadvise(found->second);
            connections_.erase(found);
        }
    });
}

void MAPIAssetStore::EnableAutoupdateNotifications()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    try {
        if (!isOpen)
            OpenStore({}, nullptr, nullptr, nullptr, false, true, nullptr, nullptr);
        if (!sink_) {
            auto* sink = new MAPIStoreAdviseSinc(std::static_pointer_cast<MAPIAssetStore>(shared_from_this()));
            std::lock_guard<std::recursive_mutex> holdTracked(trackLock_);
            sink_ = sink;
        }
        AdviseStores(stores_);
    } catch (...) {
    }
}

void MAPIAssetStore::DisableAutoupdateNotifications()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    try {
        ReleaseSink();
    } catch (...) {
    }
}

void MAPIAssetStore::ReleaseSink()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (!sink_)
        return;
    std::vector<IMsgStore*> advised;
    for (const auto& [store, connection] : connections_)
        advised.push_back(store);
    UnadviseStores(advised);
    connections_.clear();
    MAPIStoreAdviseSinc* sink = nullptr;
    {
        std::lock_guard<std::recursive_mutex> holdTracked(trackLock_);
        sink = sink_;
        sink_ = nullptr;
        // What was recorded ends with the sink: a later sink starts from full scans.
        tracked_.clear();
    }
    // The last reference may hold the store's last owner; it goes on the queue like MAPI's own.
    RunOnMAPIQueue([sink] { sink->Release(); });
}

bool MAPIAssetStore::IsFolderTracked(const std::string& folderId)
{
    std::lock_guard<std::recursive_mutex> holdTracked(trackLock_);
    return sink_ && tracked_.count(folderId) != 0;
}

void MAPIAssetStore::TrackFolder(const std::string& folderId)
{
    std::lock_guard<std::recursive_mutex> holdTracked(trackLock_);
    if (sink_)
        tracked_.insert(folderId);
}

void MAPIAssetStore::UntrackFolder(const std::string& folderId)
{
    std::lock_guard<std::recursive_mutex> holdTracked(trackLock_);
    if (folderId.empty())
        tracked_.clear();
    else
        tracked_.erase(folderId);
}

MAPIAssetStore::NotificationScope::NotificationScope(MAPIAssetStore& store) : store_(store)
{
    std::lock_guard<std::recursive_mutex> holdTracked(store_.trackLock_);
    if (!store_.acceptsNotifications_ || !store_.sink_ || !store_.session_)
        return;
    session_ = store_.session_;
    ++store_.notificationsInFlight_;
}

MAPIAssetStore::NotificationScope::~NotificationScope()
{
    if (!session_)
        return;
    {
        std::lock_guard<std::recursive_mutex> holdTracked(store_.trackLock_);
        --store_.notificationsInFlight_;
    }
    store_.notificationsDone_.notify_all();
}

int MAPIAssetStore::MapSourceStoreStatus(std::shared_ptr<IAssetStore> backupStore, const MetaInfoFilter& filter)
{
    auto target = std::dynamic_pointer_cast<AssetStoreBase>(backupStore);
    if (!target)
        return 2;
    const StorePairLock locked(*this, *target);
    sqlite3* db = GetDatabase();
    if (!isOpen || !db || !target->GetOpenState())
        return 2;
    try {
        DraveneCommon::SQLiteLockedSavepoint savepoint(db, true);
        std::shared_ptr<IAssetIterator> iterator = target->GetAllAssetIterator();
        if (!iterator)
            return 2;
        const int initialized = iterator->Initialize();
        if (initialized != 0)
            return initialized;
        for (; iterator->IsValid(); iterator->Increment()) {
            const IAssetIterator::AssetMetaInfo meta = iterator->GetMetaInfo();
            if (filter && !filter(meta))
                continue;
            MapMAPIAssetRow(db, meta.folderId, meta.secondaryId);
        }
        savepoint.End(true);
        return 0;
    } catch (...) {
        return 2;
    }
}

int MAPIAssetStore::ClearAssetHistory(const std::string& folderId)
{
    sqlite3* db = GetDatabase();
    if (!db)
        return 0;
    DraveneCommon::SQLiteLockedSavepoint hold(db, false);
    ClearMAPIAssetRows(db, folderId);
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
