#include "sources/mapi/MAPIStoreAdviseSinc.h"

#include <cstring>
#include <set>
#include <string>

#include "assets/StoreNotifications.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "sources/mapi/MAPIAssetStateTable.h"
#include "sources/mapi/MAPIAssetStore.h"
#include "sources/mapi/MAPIPropValues.h"
#include "sources/mapi/MAPIQueue.h"
#include "sources/mapi/MAPIStores.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr ULONG MSGFLAG_ASSOCIATED = 0x40;

std::atomic<long> g_liveSinks {0};

// The message ids one notification names, as bytes; empty when absent.
struct NotifiedIds {
    std::string entry;
    std::string parent;
    std::string oldEntry;
    std::string oldParent;
    int state = MAPIAssetNew;
    bool folderChanged = false;
};

std::string BytesOf(ULONG size, const ENTRYID* id)
{
    if (!id || size == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(id), size);
}

std::string HexOf(const std::string& bytes)
{
    SBinary binary {static_cast<ULONG>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
    return MAPIBytesToHex(binary);
}

// False for events that name nothing this store records.
bool PickIds(const NOTIFICATION& notification, NotifiedIds& ids)
{
    if (notification.ulEventType == fnevNewMail) {
        const NEWMAIL_NOTIFICATION& mail = notification.info.newmail;
        ids.entry = BytesOf(mail.cbEntryID, mail.lpEntryID);
        ids.parent = BytesOf(mail.cbParentID, mail.lpParentID);
        ids.state = MAPIAssetNew;
        return true;
    }
    const OBJECT_NOTIFICATION& object = notification.info.obj;
    switch (notification.ulEventType) {
    case fnevObjectCreated:
    case fnevObjectCopied:
    case fnevObjectModified:
    case fnevObjectDeleted:
    case fnevObjectMoved: break;
    default: return false;
    }
    if (object.ulObjType == MAPI_FOLDER) {
        ids.folderChanged = true;
        return true;
    }
    if (object.ulObjType != MAPI_MESSAGE)
        return false;
    switch (notification.ulEventType) {
    case fnevObjectCreated:
    case fnevObjectCopied:
    case fnevObjectModified:
        ids.entry = BytesOf(object.cbEntryID, object.lpEntryID);
        ids.parent = BytesOf(object.cbParentID, object.lpParentID);
        ids.state = notification.ulEventType == fnevObjectModified ? MAPIAssetModified : MAPIAssetNew;
        break;
    case fnevObjectDeleted:
        ids.oldEntry = BytesOf(object.cbEntryID, object.lpEntryID);
        ids.oldParent = BytesOf(object.cbParentID, object.lpParentID);
        break;
    case fnevObjectMoved:
        ids.entry = BytesOf(object.cbEntryID, object.lpEntryID);
        ids.parent = BytesOf(object.cbParentID, object.lpParentID);
        ids.oldEntry = object.cbOldID != 0 && object.lpOldID ? BytesOf(object.cbOldID, object.lpOldID) : ids.entry;
        ids.oldParent = BytesOf(object.cbOldParentID, object.lpOldParentID);
        ids.state = MAPIAssetNew;
        break;
    default: break;
    }
    return true;
}

bool IsLongTerm(const std::string& id)
{
    return id.size() >= 4 && id[0] == 0 && id[1] == 0 && id[2] == 0 && id[3] == 0;
}

// Opens an entry through the session on the MAPI task queue; null when it does not open.
IUnknown* OpenThroughSession(IMAPISession* session, const std::string& id, ULONG& type)
{
    IUnknown* object = nullptr;
    type = 0;
    RunOnMAPIQueue([&] {
        if (FAILED(session->OpenEntry(static_cast<ULONG>(id.size()), reinterpret_cast<const ENTRYID*>(id.data()),
                                      nullptr, MAPI_BEST_ACCESS, &type, &object)))
            object = nullptr;
    });
    return object;
}

// The folder uid of a parent id: a long-term id is its own text, a short-term one is opened to
// read the folder's long-term PR_ENTRYID. Empty when it cannot be resolved.
std::string FolderUidOf(IMAPISession* session, const std::string& parent)
{
    if (IsLongTerm(parent))
        return HexOf(parent);
    ULONG type = 0;
    MAPIObjectPtr<IUnknown> object(OpenThroughSession(session, parent, type));
    if (!object || type != MAPI_FOLDER)
        return {};
    void* folder = nullptr;
    if (FAILED(object->QueryInterface(IID_IMAPIFolder, &folder)) || !folder)
        return {};
    MAPIObjectPtr<IMAPIFolder> held(static_cast<IMAPIFolder*>(folder));
    return GetEntryIdHex(held.get());
}

// What recording a created, copied, moved or modified message found out.
enum class Opened { Record, Skip, Dropped };

Opened OpenNotifiedMessage(IMAPISession* session, const std::string& entry, std::string& messageUid)
{
    ULONG type = 0;
    MAPIObjectPtr<IUnknown> object(OpenThroughSession(session, entry, type));
    if (!object || type != MAPI_MESSAGE)
        return Opened::Dropped;
    void* message = nullptr;
    if (FAILED(object->QueryInterface(IID_IMessage, &message)) || !message)
        return Opened::Dropped;
    MAPIObjectPtr<IMessage> held(static_cast<IMessage*>(message));
    messageUid = GetEntryIdHex(held.get());
    if (messageUid.empty())
        return Opened::Dropped;
    MAPIPropValues values;
    if (!values.Read(held.get(), {PR_MESSAGE_FLAGS}, 0))
        return Opened::Dropped;
    // Hidden folder-associated messages (views, rules) are not backed up.
    const auto flags = values.Long(PR_MESSAGE_FLAGS);
    if (flags && (static_cast<ULONG>(*flags) & MSGFLAG_ASSOCIATED))
        return Opened::Skip;
    return Opened::Record;
}

}  // namespace

MAPIStoreAdviseSinc::MAPIStoreAdviseSinc(std::shared_ptr<MAPIAssetStore> store) : store_(std::move(store))
{
    ++g_liveSinks;
}

MAPIStoreAdviseSinc::~MAPIStoreAdviseSinc()
{
    --g_liveSinks;
}

long MAPIStoreAdviseSinc::LiveCount()
{
    return g_liveSinks.load();
}

HRESULT MAPIStoreAdviseSinc::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return MAPI_E_INVALID_PARAMETER;
    if (std::memcmp(&iid, &IID_IMAPIAdviseSink, sizeof(IID)) == 0 || std::memcmp(&iid, &IID_IUnknown, sizeof(IID)) == 0) {
        *object = static_cast<IMAPIAdviseSink*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG MAPIStoreAdviseSinc::AddRef()
{
    return ++references_;
}

ULONG MAPIStoreAdviseSinc::Release()
{
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

ULONG MAPIStoreAdviseSinc::OnNotify(ULONG count, NOTIFICATION* notifications)
{
    if (!notifications || !store_)
        return 0;
    try {
        // A closed store (or one whose notifications were switched off) records nothing; while
        // this runs the store waits before it closes.
        MAPIAssetStore::NotificationScope scope(*store_);
        if (!scope.Session())
            return 0;
        IMAPISession* session = scope.Session();
        bool changed = false;
        std::set<std::string> changedFolders;
        for (ULONG i = 0; i < count; ++i) {
            NotifiedIds ids;
            if (!PickIds(notifications[i], ids))
                continue;
            if (ids.folderChanged) {
                changed = true;
                continue;
            }
            // Recording: the message is opened only when its folder is tracked.
            std::string folderUid;
            std::string messageUid;
            bool record = false;
            if (!ids.entry.empty() && !ids.parent.empty()) {
                folderUid = FolderUidOf(session, ids.parent);
                if (folderUid.empty()) {
                    // The change is lost for a folder we cannot name: every folder scans again.
                    store_->UntrackFolder(std::string());
                    continue;
                }
                if (store_->IsFolderTracked(folderUid)) {
                    const Opened opened = OpenNotifiedMessage(session, ids.entry, messageUid);
                    // What a move took out of its old folder is still recorded below.
                    if (opened == Opened::Dropped)
                        store_->UntrackFolder(folderUid);
                    record = opened == Opened::Record;
                }
            }
            std::string oldFolderUid;
            if (!ids.oldEntry.empty() && !ids.oldParent.empty()) {
                oldFolderUid = ids.oldParent == ids.parent && !folderUid.empty() ? folderUid
                                                                                 : FolderUidOf(session, ids.oldParent);
                if (oldFolderUid.empty()) {
                    store_->UntrackFolder(std::string());
                    continue;
                }
            }
            sqlite3* db = store_->GetDatabase();
            if (!db)
                continue;
            DraveneCommon::SQLiteLockedSavepoint hold(db, false);
            if (record && WriteMAPIAssetRow(db, folderUid, messageUid, ids.state)) {
                changed = true;
                changedFolders.insert(folderUid);
            }
            if (!oldFolderUid.empty() && store_->IsFolderTracked(oldFolderUid) &&
                RemoveMAPIAssetRow(db, oldFolderUid, HexOf(ids.oldEntry))) {
                changed = true;
                changedFolders.insert(oldFolderUid);
            }
        }
        if (changed) {
            auto notification = std::make_shared<AssetStoreUpdateContentNotification>(store_);
            notification->folderIds = std::move(changedFolders);
            DVNotificationCenter::Instance()->PostNotification(notification);
        }
    } catch (...) {
        // Nothing reaches MAPI; a notification half handled leaves the table as it was written.
    }
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
