#include "stores/archive/ArchiveFolderAsset.h"

#include <ctime>

#include "assets/StoreNotifications.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "stores/archive/ArchiveAddressText.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogError;

namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

ArchiveItemAddress AddressOfBytes(const uint8_t* bytes)
{
    ArchiveItemAddress address;
    std::memcpy(&address, bytes, sizeof(address));
    return address;
}

bool SameIgnoringKind(ArchiveItemAddress a, ArchiveItemAddress b)
{
    a.Kind = 0;
    b.Kind = 0;
    return a == b;
}

std::u16string NameOfBlock(DVPropertyData& block)
{
    const auto raw = block.GetRawProperty(FolderNameTag);
    return FolderNameFromBytes(raw.first, raw.second);
}

// The stored parent, or the root for a record that names itself (it could never be reached).
ArchiveItemAddress ParentOfRecord(const std::shared_ptr<ArchiveItem>& record)
{
    const ArchiveItemAddress parent = AddressOfBytes(record->GetEntry().ItemUUID);
    if (SameIgnoringKind(parent, record->GetEntry().Address)) {
        DV_LOG(LogError, "%s ERROR: ArchiveFolderAsset - Invalid folder entry {%s}\n",
               AddressText(record->GetEntry().Address).c_str());
        return kRootFolderAddress;
    }
    return parent;
}

std::shared_ptr<ArchiveFolderAsset> ParentFolderOf(const std::shared_ptr<ArchiveStore>& store,
                                                   const std::shared_ptr<ArchiveItem>& record)
{
    if (!store)
        return nullptr;
    const ArchiveItemAddress parent = ParentOfRecord(record);
    if (parent == record->GetEntry().Address || parent.IsNull())
        return nullptr;
    return store->GetFolderAsset(parent);
}

std::vector<uint8_t> Int64Bytes(int64_t value)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

uint32_t MinutesSince1601Now()
{
    return static_cast<uint32_t>((static_cast<int64_t>(std::time(nullptr)) + kSecondsFrom1601To1970) / 60);
}

}  // namespace

std::vector<uint8_t> FolderNameBytes(const std::u16string& name)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < name.size(); ++i) {
        uint32_t point = name[i];
        if (point >= 0xD800 && point < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
            point = 0x10000 + ((point - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(point >> shift));
    }
    return bytes;
}

std::u16string FolderNameFromBytes(const uint8_t* bytes, uint64_t length)
{
    std::u16string name;
    for (uint64_t at = 0; bytes && at + 4 <= length; at += 4) {
        uint32_t point = 0;
        std::memcpy(&point, bytes + at, 4);
        if (point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) {
            name.push_back(u'\uFFFD');
        } else if (point >= 0x10000) {
            point -= 0x10000;
            name.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            name.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            name.push_back(static_cast<char16_t>(point));
        }
    }
    return name;
}

ArchiveFolderAsset::ArchiveFolderAsset(const std::shared_ptr<ArchiveItem>& record)
    : ArchivePropertyBackedItem(record), AssetFolderBase(NameOfBlock(*this), u"", {}, {}, false)
{
    parentAddress = AddressOfBytes(record->GetEntry().ItemUUID);
    ApplyRecord(nullptr);
}

ArchiveFolderAsset::ArchiveFolderAsset(const std::shared_ptr<ArchiveStore>& store,
                                       const std::shared_ptr<ArchiveItem>& record)
    : ArchivePropertyBackedItem(record),
      AssetFolderBase(NameOfBlock(*this), u"", store, ParentFolderOf(store, record), false)
{
    parentAddress = ParentOfRecord(record);
    ApplyRecord(store);
}

ArchiveFolderAsset::ArchiveFolderAsset(const std::weak_ptr<ArchiveStore>& store,
                                       const std::shared_ptr<ArchiveFolderAsset>& parent, const std::u16string& name,
                                       int type, const std::string& id)
    : ArchivePropertyBackedItem(), AssetFolderBase(name, u"", store, parent, false)
{
    SetProperty(FolderNameTag, FolderNameBytes(name));
    SetProperty(FolderTypeTag, Int64Bytes(type));
    folderType = type;
    SetPropertyBytes(FolderIdTag, id.data(), id.size());
    AssetFolderBase::SetFolderId(id);
    SetProperty(FolderCreationTimeTag, Int64Bytes(static_cast<int64_t>(std::time(nullptr))));
}

void ArchiveFolderAsset::ApplyRecord(const std::shared_ptr<ArchiveStore>&)
{
    const int64_t type = GetIntegerProperty(FolderTypeTag, 0);
    if (type != 0)
        folderType = static_cast<int>(type);
    const std::string id = GetStringProperty(FolderIdTag);
    if (!id.empty())
        AssetFolderBase::SetFolderId(id);
    if (GetRawProperty(FolderCreationTimeTag).first == nullptr)
        SetProperty(FolderCreationTimeTag, Int64Bytes(int64_t(pushTime) * 60 - kSecondsFrom1601To1970));
}

int64_t ArchiveFolderAsset::GetCreationTime()
{
    return GetIntegerProperty(FolderCreationTimeTag, 0);
}

std::shared_ptr<ArchiveStore> ArchiveFolderAsset::GetArchiveStore()
{
    return std::dynamic_pointer_cast<ArchiveStore>(GetStore());
}

std::u16string ArchiveFolderAsset::GetFolderName()
{
    return NameOfBlock(*this);
}

void ArchiveFolderAsset::SetFolderType(int type)
{
    folderType = type;
    SetProperty(FolderTypeTag, Int64Bytes(type));
}

bool ArchiveFolderAsset::SetFolderId(const std::string& id)
{
    if (!AssetFolderBase::SetFolderId(id))
        return false;
    SetPropertyBytes(FolderIdTag, id.data(), id.size());
    return true;
}

PropertyMap ArchiveFolderAsset::RevisionProperties()
{
    PropertyMap map = properties;
    if (!map.count(PreviousRevision)) {
        auto bytes = std::make_shared<std::vector<uint8_t>>(sizeof(ArchiveItemAddress));
        std::memcpy(bytes->data(), &address, sizeof(address));
        map[PreviousRevision] = bytes;
    }
    return map;
}

ArchiveItemAddress ArchiveFolderAsset::PushRecord(const std::shared_ptr<ArchiveStore>& store,
                                                  const std::vector<uint8_t>& block, const PropertyMap& recordProperties,
                                                  const ArchiveItemAddress& parent)
{
    ScopedFolderState keep(store);
    ArchiveItemAddress pushed;
    store->PushItem(pushed, std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(block)),
                    recordProperties, FolderRecord, ContentItem, parent, 0);
    return pushed;
}

int ArchiveFolderAsset::CreateAssetFolder(const std::u16string& newName, int type, const std::string& id, CancelPtr,
                                          LoggerPtr, std::shared_ptr<IAssetFolderMutable>& created)
{
    created = FindSubFolderMutableById(id);
    auto existing = std::dynamic_pointer_cast<ArchiveFolderAsset>(created);
    if (created && !(existing && existing->IsDeleted())) {
        const int existingType = created->GetFolderType();
        if (type == 8 || type == FolderTypeFolder || existingType == FolderTypeFolder || type == existingType)
            return 0;
        created.reset();
        return 2;
    }
    created.reset();
    auto store = GetArchiveStore();
    if (!store) {
        DV_LOG(LogError, "%s ERROR: ArchiveFolderAsset::CreateAssetFolder - SourceStore is null\n");
        return 2;
    }
    auto self = std::static_pointer_cast<ArchiveFolderAsset>(
        std::static_pointer_cast<AssetFolderBase>(AssetFolderBase::shared_from_this()));
    auto fresh = std::make_shared<ArchiveFolderAsset>(store, self, newName, type, id);
    const ArchiveItemAddress pushed = PushRecord(store, *fresh->content, {}, address);
    if (pushed.IsNull())
        return 2;
    auto folder = store->GetFolderAsset(pushed);
    if (!folder)
        return 2;
    // A deleted folder of that id gives way: it keeps its record but leaves the children index.
    if (existing)
        RemoveSubFolderById(id);
    AddSubFolder(folder);
    created = folder;
    return 0;
}

int ArchiveFolderAsset::RenameAssetFolder(const std::u16string& newName, CancelPtr, LoggerPtr)
{
    auto store = GetArchiveStore();
    if (!store) {
        DV_LOG(LogError, "%s ERROR: ArchiveFolderAsset::RenameAssetFolder - SourceStore is null\n");
        return 2;
    }
    // The new name goes into a copy: a failed push leaves the folder as it was.
    auto renamed = std::make_shared<std::vector<uint8_t>>(*content);
    DVPropertyData(renamed).SetProperty(FolderNameTag, FolderNameBytes(newName));
    if (PushRecord(store, *renamed, RevisionProperties(), parentAddress).IsNull())
        return 2;
    SetProperty(FolderNameTag, FolderNameBytes(newName));
    if (newName != GetName()) {
        SetName(newName);
        auto self = std::static_pointer_cast<AssetFolderBase>(AssetFolderBase::shared_from_this());
        DVNotificationCenter::Instance()->PostNotification(
            std::make_shared<AssetFolderAttributeUpdateNotification>(store, self, GetFolderId()));
    }
    return 0;
}

int ArchiveFolderAsset::MoveAssetFolder(std::shared_ptr<IAssetFolderMutable> newParent, CancelPtr cancel,
                                        LoggerPtr logger)
{
    auto store = GetArchiveStore();
    if (!store) {
        DV_LOG(LogError, "%s ERROR: ArchiveFolderAsset::MoveAssetFolder - SourceStore is null\n");
        return 2;
    }
    auto current = GetParentFolder();
    const bool sameParent = newParent && static_cast<IAssetFolder*>(newParent.get()) == current.get();
    if (sameParent || (!current && !newParent))
        return 0;
    auto target = std::dynamic_pointer_cast<ArchiveFolderAsset>(newParent);
    if (!target || target->GetArchiveStore() != store)
        return 2;
    if (PushRecord(store, *content, RevisionProperties(), target->address).IsNull())
        return 2;
    parentAddress = target->address;
    return AssetFolderBase::MoveAssetFolder(newParent, cancel, logger);
}

int ArchiveFolderAsset::DeleteAssetFolder(const std::string& idText, CancelPtr, LoggerPtr)
{
    auto store = GetArchiveStore();
    if (!store) {
        DV_LOG(LogError, "%s ERROR: ArchiveFolderAsset::DeleteAssetFolder - SourceStore is null\n");
        return 2;
    }
    PropertyMap map = RevisionProperties();
    if (!map.count(DeletionTime)) {
        const uint32_t now = MinutesSince1601Now();
        auto bytes = std::make_shared<std::vector<uint8_t>>(4);
        std::memcpy(bytes->data(), &now, 4);
        map[DeletionTime] = bytes;
    }
    // The new id goes into a copy: a failed push leaves the folder under its old id.
    auto block = std::make_shared<std::vector<uint8_t>>(*content);
    DVPropertyData(block).SetPropertyBytes(FolderIdTag, idText.data(), idText.size());
    if (PushRecord(store, *block, map, parentAddress).IsNull())
        return 2;
    SetFolderId(idText);
    properties = map;
    return 0;
}

int ArchiveFolderAsset::DeleteAsset(const std::list<std::string>& itemIds)
{
    int result = 2;
    auto store = GetArchiveStore();
    if (!store) {
        DV_LOG(LogError, "%s ERROR: ArchiveFolderAsset::DeleteAsset - SourceStore is null\n");
        return 2;
    }
    for (const std::string& text : itemIds) {
        ArchiveItemAddress item;
        if (!ParseAddressText(text, item)) {
            DV_LOG(LogError, "%s ERROR: BadCast: Exception raised on assetid\n");
            continue;
        }
        const uint32_t now = MinutesSince1601Now();
        auto bytes = std::make_shared<std::vector<uint8_t>>(4);
        std::memcpy(bytes->data(), &now, 4);
        if (store->AddReference(item, DeletionTime, bytes))
            result = 0;
    }
    return result;
}

namespace {

int FolderTypeForItemType(uint16_t itemType)
{
    switch (itemType) {
    case Email: return FolderTypeMail;
    case Contact: return FolderTypeContacts;
    case CalendarEvent: return FolderTypeCalendar;
    case Note: return FolderTypeNotes;
    default: return FolderTypeFolder;
    }
}

}  // namespace

uint64_t ArchiveFolderAsset::AddItemId(const ArchiveItemAddress& item)
{
    const int derived = FolderTypeForItemType(item.ItemType);
    if (itemAddresses.empty())
        folderType = derived;
    else if (folderType != FolderTypeFolder && folderType != derived)
        folderType = FolderTypeFolder;
    itemAddresses.push_back(item);
    return std::atomic_ref<uint64_t>(assetCount).exchange(itemAddresses.size());
}

void ArchiveFolderAsset::AddItemIds(std::vector<ArchiveItemAddress>&& addresses)
{
    if (addresses.empty())
        return;
    // A folder holding one kind of item is of that kind; a mix makes it a plain folder.
    int type = itemAddresses.empty() ? FolderTypeForItemType(addresses.front().ItemType) : folderType;
    for (size_t i = 0; i < addresses.size() && type != FolderTypeFolder; ++i) {
        if (FolderTypeForItemType(addresses[i].ItemType) != type)
            type = FolderTypeFolder;
    }
    folderType = type;
    if (itemAddresses.empty())
        itemAddresses.swap(addresses);
    else
        itemAddresses.insert(itemAddresses.end(), addresses.begin(), addresses.end());
    std::atomic_ref<uint64_t>(assetCount).store(itemAddresses.size());
}

void ArchiveFolderAsset::ClearItemIds()
{
    itemAddresses.clear();
    std::atomic_ref<uint64_t>(assetCount).store(0);
}

int ArchiveFolderAsset::RefreshProperties()
{
    auto store = GetArchiveStore();
    if (!store)
        return 2;
    std::lock_guard<std::recursive_mutex> hold(lock);
    store->AssignItemsToFolders();
    std::atomic_ref<uint64_t>(assetCount).exchange(itemAddresses.size());
    return 0;
}

ScopedFolderState::ScopedFolderState(std::shared_ptr<ArchiveStore> store)
    : store_(std::move(store)), state_(store_ ? store_->GetFolderState() : 0)
{
}

ScopedFolderState::~ScopedFolderState()
{
    if (store_)
        store_->SetFolderState(state_);
}

}  // namespace DraveneMIMEEngineCommon
