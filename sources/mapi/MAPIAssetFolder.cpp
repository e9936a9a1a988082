#include "sources/mapi/MAPIAssetFolder.h"

#include <functional>
#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "platform/mapi/MAPIMemory.h"
#include "pst/store/PSTItemAssets.h"
#include "sources/mapi/MAPIAssetFolderIterator.h"
#include "sources/mapi/MAPIAssetStore.h"
#include "sources/mapi/MAPIPropValues.h"
#include "sources/mapi/MAPIStores.h"
#include "sources/mapi/MAPITags.h"

namespace DraveneMIMEEngineCommon {

namespace mapifolder {

constexpr ULONG PR_CONTENT_COUNT = 0x36020003;

struct ClassKind {
    const char16_t* containerClass;
    int kind;
};

constexpr ClassKind kClassKinds[] = {
    {u"IPF.Appointment", FolderTypeCalendar}, {u"IPF.Contact", FolderTypeContacts},
    {u"IPF.Journal", FolderTypeJournal},      {u"IPF.Note", FolderTypeMail},
    {u"IPF.Imap", FolderTypeMail},            {u"IPF.StickyNote", FolderTypeNotes},
    {u"IPF.Task", FolderTypeTasks},
};

// Opens an entry below `container` as a folder (on the MAPI task queue).
HRESULT OpenSubFolder(IMAPIContainer* container, const SBinary& entryId, IMAPIFolder** folder)
{
    *folder = nullptr;
    HRESULT result = MAPI_E_CALL_FAILED;
    RunOnMAPIQueue([&] {
        ULONG type = 0;
        IUnknown* object = nullptr;
        result = container->OpenEntry(entryId.cb, reinterpret_cast<const ENTRYID*>(entryId.lpb), nullptr,
                                      MAPI_BEST_ACCESS, &type, &object);
        if (FAILED(result) || !object) {
            if (object)
                object->Release();
            result = FAILED(result) ? result : MAPI_E_CALL_FAILED;
            return;
        }
        void* asFolder = nullptr;
        if (FAILED(object->QueryInterface(IID_IMAPIFolder, &asFolder)) || !asFolder)
            result = MAPI_E_INTERFACE_NOT_SUPPORTED;
        else
            *folder = static_cast<IMAPIFolder*>(asFolder);
        object->Release();
    });
    return result;
}

// The item's own conversion into a new MAPI message; empty for a kind that has none.
using MAPIConversion = std::function<int(IMessage*)>;

MAPIConversion ConversionOf(const std::shared_ptr<IAsset>& asset, IMAPISession* session, const CancelPtr& cancel,
                            const LoggerPtr& logger)
{
    switch (asset->GetAssetType()) {
    case AssetTypeEmail:
        if (auto item = std::dynamic_pointer_cast<IEmailAsset>(asset))
            return [=](IMessage* m) { return item->ConvertToMAPIMessage(m, session, cancel, logger); };
        break;
    case AssetTypeContact:
        if (auto item = std::dynamic_pointer_cast<IContactAsset>(asset))
            return [=](IMessage* m) { return item->ConvertToMAPIMessage(m, session, cancel, logger); };
        break;
    case AssetTypeCalendarEvent:
        if (auto item = std::dynamic_pointer_cast<ICalendarEventAsset>(asset))
            return [=](IMessage* m) { return item->ConvertToMAPIMessage(m, session, cancel, logger); };
        break;
    case AssetTypeTask:
        if (auto item = std::dynamic_pointer_cast<ITaskAsset>(asset))
            return [=](IMessage* m) { return item->ConvertToMAPITask(m, session, cancel, logger); };
        break;
    case AssetTypeNote:
        if (auto item = std::dynamic_pointer_cast<INoteAsset>(asset))
            return [=](IMessage* m) { return item->ConvertToMAPINote(m, session, cancel, logger); };
        break;
    case AssetTypeJournal:
        if (auto item = std::dynamic_pointer_cast<IJournalAsset>(asset))
            return [=](IMessage* m) { return item->ConvertToMAPIJournal(m, session, cancel, logger); };
        break;
    case AssetTypePSTItem:
        if (auto item = std::dynamic_pointer_cast<GenericPSTAsset>(asset))
            return [=](IMessage* m) { return item->ConvertToMAPIMessage(m, session, cancel, logger); };
        break;
    default: break;
    }
    return {};
}

}  // namespace mapifolder

int MAPIFolderKindOfClass(const std::u16string& containerClass)
{
    for (const auto& entry : mapifolder::kClassKinds)
        if (MAPITextEqualsIgnoringCase(containerClass, entry.containerClass))
            return entry.kind;
    return 0;
}

bool MAPIFolderClassIsListed(bool present, const std::u16string& containerClass)
{
    if (!present)
        return true;
    for (const char16_t* listed : {u"IPF.Note", u"IPF.Imap", u"IPF.Appointment", u"IPF.Contact"})
        if (MAPITextEqualsIgnoringCase(containerClass, listed))
            return true;
    return false;
}

MAPIAssetFolder::MAPIAssetFolder(IMAPIFolder* folder, const std::u16string& name, std::weak_ptr<IAssetStore> store,
                                 std::weak_ptr<AssetFolderBase> parent)
    : AssetFolderBase(name, std::u16string(), std::move(store), parent, false), folder_(folder)
{
    if (auto above = std::dynamic_pointer_cast<MAPIAssetFolder>(parent.lock()))
        depth_ = above->depth_ + 1;
    if (!folder_) {
        SetFolderId("/");
        return;
    }
    MAPIPropValues values;
    if (!values.Read(folder_.get(), {PR_DISPLAY_NAME_W, PR_ENTRYID, mapifolder::PR_CONTENT_COUNT, PR_CONTAINER_CLASS_W},
                     MAPI_UNICODE))
        throw std::runtime_error("Unable to create MAPIAssetFolder.");
    if (!name.empty())
        SetName(name);
    else if (const auto displayName = values.Text(PR_DISPLAY_NAME_W))
        SetName(displayName->empty() ? std::u16string(u"Unknown Name") : *displayName);
    const SBinary* entryId = values.Binary(PR_ENTRYID);
    const std::string uid = entryId ? MAPIBytesToHex(*entryId) : std::string();
    if (uid.empty()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to determine FolderUID For MAPI Folder.\n");
        throw std::runtime_error("Unable to determine FolderUID For MAPI Folder.");
    }
    SetFolderId(uid);
    if (const auto count = values.Long(mapifolder::PR_CONTENT_COUNT))
        assetCount = static_cast<uint64_t>(std::max<int64_t>(*count, 0));
    if (const auto containerClass = values.Text(PR_CONTAINER_CLASS_W))
        if (const int kind = MAPIFolderKindOfClass(*containerClass))
            folderType = kind;
    RefreshFolderId();
}

MAPIAssetFolder::~MAPIAssetFolder()
{
    folder_.reset();
}

std::shared_ptr<MAPIAssetFolder> MAPIAssetFolder::OpenChild(const SBinary& entryId, bool& failed)
{
    MAPIObjectPtr<IMAPIFolder> opened;
    if (FAILED(mapifolder::OpenSubFolder(folder_.get(), entryId, opened.Receive())) || !opened) {
        failed = true;
        return nullptr;
    }
    try {
        return std::make_shared<MAPIAssetFolder>(opened.release(), std::u16string(), GetStore(),
                                                 std::static_pointer_cast<AssetFolderBase>(shared_from_this()));
    } catch (const std::runtime_error&) {
        failed = true;
        return nullptr;
    }
}

int MAPIAssetFolder::LoadSubFolders()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (subFoldersLoaded_ || !folder_)
        return 0;
    if (depth_ >= kMaxMAPIFolderDepth) {
        subFoldersLoaded_ = true;
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MAPIAssetFolder::LoadSubFolders - folders deeper than %d levels are not read.\n",
               kMaxMAPIFolderDepth);
        return 0;
    }
    MAPIObjectPtr<IMAPITable> table;
    const HRESULT opened = folder_->GetHierarchyTable(0, table.Receive());
    subFoldersLoaded_ = true;
    if (FAILED(opened) || !table)
        return 2;
    const SizedPropTagArray<2> columns {2, {PR_ENTRYID, PR_CONTAINER_CLASS_W}};
    if (FAILED(table->SetColumns(columns.get(), 0))) {
        subFoldersLoaded_ = false;
        return 2;
    }
    int result = 0;
    for (;;) {
        DVPlatform::MAPIRowSetPtr rows;
        if (FAILED(table->QueryRows(1, 0, rows.Receive())) || !rows) {
            subFoldersLoaded_ = false;
            return 2;
        }
        if (rows->cRows == 0)
            break;
        const SRow& row = rows->aRow[0];
        if (row.cValues < 2 || !row.lpProps)
            continue;
        const SPropValue& entry = row.lpProps[0];
        const SPropValue& containerClass = row.lpProps[1];
        if (entry.ulPropTag != PR_ENTRYID || (entry.Value.bin.cb != 0 && !entry.Value.bin.lpb))
            continue;
        const bool hasClass = containerClass.ulPropTag == PR_CONTAINER_CLASS_W && containerClass.Value.lpszW;
        const bool listed = MAPIFolderClassIsListed(hasClass, hasClass ? containerClass.Value.lpszW : u"");
        bool failed = false;
        auto child = OpenChild(entry.Value.bin, failed);
        if (failed)
            result = 2;
        if (!child)
            continue;
        if (!listed) {
            // Its own items are not backed up, but mail, contact and calendar folders a user keeps
            // below it are: it stays in the tree as their parent when it has any.
            child->skipsItems_ = true;
            child->assetCount = 0;
            if (child->LoadSubFolders() != 0)
                result = 2;
            if (child->GetSubFolderCount() == 0)
                continue;
        }
        if (!FindSubFolderMutableById(child->GetFolderId()))
            AddSubFolder(child);
    }
    return result;
}

std::shared_ptr<IAssetIterator> MAPIAssetFolder::GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                                  LoggerPtr logger)
{
    if (kind != AllAssets && kind != AssetUpdates)
        return nullptr;
    return std::make_shared<MAPIAssetFolderIterator>(
        std::move(progress), std::move(cancel), std::move(logger),
        std::static_pointer_cast<MAPIAssetFolder>(shared_from_this()), kind);
}

int MAPIAssetFolder::CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId,
                                       CancelPtr cancel, LoggerPtr logger,
                                       std::shared_ptr<IAssetFolderMutable>& created)
{
    created.reset();
    if (!folder_)
        return 2;
    // A child Outlook has but the tree has not read yet is found, not made twice.
    LoadSubFolders();
    if (auto existing = FindSubFolderMutableByName(name.empty() ? std::u16string(u"-- NO NAME --") : name)) {
        created = existing;
        return 0;
    }
    const std::u16string folderName = name.empty() ? std::u16string(u"-- NO NAME --") : name;
    MAPIObjectPtr<IMAPIFolder> made;
    if (CreateFolderWithClass(folder_.get(), folderName, folderType, made.Receive()) != 0 || !made)
        return 2;
    std::shared_ptr<MAPIAssetFolder> child;
    try {
        child = std::make_shared<MAPIAssetFolder>(made.release(), folderName, GetStore(),
                                                  std::static_pointer_cast<AssetFolderBase>(shared_from_this()));
    } catch (const std::runtime_error&) {
        return 2;
    }
    AddSubFolder(child);
    created = child;
    AssetFolderBase::CreateAssetFolder(folderName, folderType, folderId, std::move(cancel), std::move(logger), created);
    return 0;
}

AssetCopyResult MAPIAssetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                             LoggerPtr logger, const std::string&)
{
    AssetCopyResult copy(3, std::string());
    if (!asset || !folder_)
        return copy;
    auto store = std::dynamic_pointer_cast<MAPIAssetStore>(GetStore());
    IMAPISession* session = store ? store->GetMAPISession() : nullptr;
    const auto convert = mapifolder::ConversionOf(asset, session, cancel, logger);
    if (!convert)
        return copy;
    MAPIObjectPtr<IMessage> message;
    if (FAILED(folder_->CreateMessage(nullptr, 0, message.Receive())) || !message)
        return copy;
    int converted = 2;
    try {
        converted = convert(message.get());
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MAPIAssetFolder::UpdateAsset - the conversion failed: %s\n",
               error.what());
        converted = 2;
    } catch (...) {
        converted = 2;
    }
    // Only a complete item is saved: a failed one is released unsaved and leaves nothing behind.
    if (converted == 0 && FAILED(message->SaveChanges(KEEP_OPEN_READWRITE)))
        converted = 2;
    message.reset();
    copy.status = converted == 0 ? 0 : converted == 4 ? 6 : 3;
    return copy;
}

}  // namespace DraveneMIMEEngineCommon
