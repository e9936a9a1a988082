// The folder tree of an archive store, replayed from its folder records in store order, and the
// filing of its items under their folders.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveSerializeableItem.h"
#include "stores/archive/ArchiveStore.h"
#include "stores/archive/ArchiveStoreIterator.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;

namespace {

struct AddressHash {
    size_t operator()(const ArchiveItemAddress& address) const
    {
        const uint64_t low = (uint64_t(address.ItemType) << 48) ^ (uint64_t(address.Kind) << 32) ^ address.ItemID;
        return std::hash<uint64_t>()(low ^ (address.ArchiveID * 0x9E3779B97F4A7C15ull));
    }
};

ArchiveItemAddress StoredParentOf(const std::shared_ptr<ArchiveItem>& record)
{
    ArchiveItemAddress parent;
    std::memcpy(&parent, record->GetEntry().ItemUUID, sizeof(parent));
    return parent;
}

// Marks the calling thread as the replaying one for the replay's length.
class ReplayScope {
public:
    explicit ReplayScope(std::atomic<std::thread::id>& owner) : owner_(owner) { owner_ = std::this_thread::get_id(); }
    ~ReplayScope() { owner_ = std::thread::id(); }
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;

private:
    std::atomic<std::thread::id>& owner_;
};

}  // namespace

void ArchiveStore::PrepareFolders(const FolderUpdateCallback& callback)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (folderState >= 1)
        return;
    ClearArchiveCache();
    {
        std::lock_guard<std::mutex> holdFolders(folderAssetsLock);
        folderAssets.clear();
    }
    auto self = std::static_pointer_cast<ArchiveStore>(shared_from_this());
    ArchiveStoreIterator records(self, FolderRecord, 0);
    if (!records.Current().item || !(records.Current().item->GetEntry().Address == kRootFolderAddress)) {
        DV_LOG(LogError, "%s ERROR: Root container not found in archive store\n");
        SetRootFolder(nullptr);
        return;
    }
    auto root = std::make_shared<ArchiveFolderAsset>(std::weak_ptr<ArchiveStore>(self), nullptr, u"root",
                                                     FolderTypeRoot, "");
    root->address = kRootFolderAddress;
    root->parentAddress = kRootFolderAddress;
    KeepFolderAsset(kRootFolderAddress, root);
    SetRootFolder(root);
    ReplayScope replaying(replayingThread);
    ArchiveFileHold held;
    for (records.MoveNext(); records.Current().item; records.MoveNext()) {
        held.Switch(records.Current().archive);
        ReplayFolderRecord(records.Current().item, root, callback);
    }
    folderState = 1;
}

void ArchiveStore::ReplayFolderRecord(const std::shared_ptr<ArchiveItem>& record,
                                      const std::shared_ptr<ArchiveFolderAsset>& root,
                                      const FolderUpdateCallback& callback)
{
    const ArchiveItemAddress address = record->GetEntry().Address;
    if (!record->GetDataStream()) {
        DV_LOG(LogError, "%s ERROR: Unable to read folder rec for uuid - %s\n", AddressText(address).c_str());
        return;
    }
    const PropertyMap properties = record->GetProperties();
    const ArchiveItemAddress parentAddress = StoredParentOf(record);
    auto built = [&]() -> std::shared_ptr<ArchiveFolderAsset> {
        try {
            return GetFolderAssetForItem(record);
        } catch (...) {
            return nullptr;
        }
    };
    auto previous = properties.find(PreviousRevision);
    if (previous == properties.end()) {
        auto folder = built();
        if (!folder) {
            DV_LOG(LogError,
                   "%s ERROR: ArchiveStore::PrepareFolders - Original not found for an update, ignoring the update\n");
            return;
        }
        auto parent = FindFolderAsset(parentAddress);
        folderState = 1;
        if (callback)
            callback(FolderUpdateAction::FolderCreated, folder, folder);
        if (!parent || parent == folder) {
            DV_LOG(LogError,
                   "%s ERROR: ArchiveStore::PrepareFolders - Parent [%s] not found for folder [%s], adding it to root.\n",
                   AddressText(parentAddress).c_str(), AddressText(address).c_str());
            parent = root;
        }
        if (!parent->AddSubFolder(folder))
            root->AddSubFolder(folder);
        folderState = 0;
        return;
    }
    // A value of another length names no folder.
    std::shared_ptr<ArchiveFolderAsset> folder;
    if (previous->second && previous->second->size() == sizeof(ArchiveItemAddress)) {
        ArchiveItemAddress original;
        std::memcpy(&original, previous->second->data(), sizeof(original));
        folder = FindFolderAsset(original);
    }
    if (!folder || folder == root) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::PrepareFolders - Original not found for an update, ignoring the update\n");
        return;
    }
    if (!(parentAddress == folder->parentAddress)) {
        auto newParent = FindFolderAsset(parentAddress);
        if (!newParent) {
            DV_LOG(LogError,
                   "%s ERROR: ArchiveStore::PrepareFolders - Parent [%s] not found for folder [%s], skipped update.\n",
                   AddressText(parentAddress).c_str(), AddressText(address).c_str());
            return;
        }
        folderState = 1;
        auto update = built();
        // The tree refuses a move under the folder itself or its descendants: a damaged record
        // cannot make a cycle, and nothing is reported for it.
        if (folder->AssetFolderBase::MoveAssetFolder(newParent, nullptr, nullptr) != 0) {
            DV_LOG(LogError,
                   "%s ERROR: ArchiveStore::PrepareFolders - Parent [%s] not found for folder [%s], skipped update.\n",
                   AddressText(parentAddress).c_str(), AddressText(address).c_str());
            folderState = 0;
            return;
        }
        folder->parentAddress = parentAddress;
        if (!update)
            DV_LOG(LogError, "%s ERROR: ArchiveStore::PrepareFolders - Unable to read update for folder\n");
        else if (callback)
            callback(FolderUpdateAction::FolderMoved, folder, update);
        folderState = 0;
        return;
    }
    auto update = built();
    if (!update) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::PrepareFolders - Original not found for an update, ignoring the update\n");
        return;
    }
    if (properties.count(DeletionTime)) {
        if (folder->GetFolderId() == update->GetFolderId())
            update->SetFolderId(AddressText(folder->address));
        folderState = 1;
        if (callback)
            callback(FolderUpdateAction::FolderDeleted, folder, update);
        folder->SetFolderId(update->GetFolderId());
        folderState = 0;
        return;
    }
    const std::u16string newName = update->GetFolderName();
    if (newName == folder->GetFolderName()) {
        DV_LOG(LogDiagnostic, "%s DEBUG : Unknown update to folder\n");
        return;
    }
    folderState = 1;
    if (callback)
        callback(FolderUpdateAction::FolderRenamed, folder, update);
    // The stored name is the block's: it follows the tree's, or later revisions compare wrongly.
    if (folder->AssetFolderBase::RenameAssetFolder(newName, nullptr, nullptr) == 0)
        folder->SetProperty(FolderNameTag, FolderNameBytes(newName));
    folderState = 0;
}

std::vector<std::pair<ArchiveItemAddress, std::shared_ptr<ArchiveFolderAsset>>> ArchiveStore::ClearFolderItemLists()
{
    // After pushes the tree is kept (state 1) and every item is filed again: the lists start empty.
    std::vector<std::pair<ArchiveItemAddress, std::shared_ptr<ArchiveFolderAsset>>> folders;
    {
        std::lock_guard<std::mutex> holdFolders(folderAssetsLock);
        folders.assign(folderAssets.begin(), folderAssets.end());
    }
    for (auto& entry : folders)
        entry.second->ClearItemIds();
    return folders;
}

int ArchiveStore::AssignItemsToFolders()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (folderState == 2)
        return 0;
    PrepareFolders(FolderUpdateCallback());
    // Items are filed through a private table of the folders, not the shared map under its lock,
    // and gathered in private lists handed over at the end: the walk never touches the folders.
    const auto cleared = ClearFolderItemLists();
    std::vector<std::shared_ptr<ArchiveFolderAsset>> folders;
    std::unordered_map<ArchiveItemAddress, uint32_t, AddressHash> slotOf;
    folders.reserve(cleared.size() + 1);
    slotOf.reserve(cleared.size() + 1);
    for (const auto& [address, folder] : cleared) {
        slotOf.emplace(address, static_cast<uint32_t>(folders.size()));
        folders.push_back(folder);
    }
    auto root = GetFolderAsset(kRootFolderAddress);
    uint32_t rootSlot = UINT32_MAX;
    if (root) {
        auto known = slotOf.find(kRootFolderAddress);
        if (known == slotOf.end()) {
            known = slotOf.emplace(kRootFolderAddress, static_cast<uint32_t>(folders.size())).first;
            folders.push_back(root);
        }
        rootSlot = known->second;
    }
    std::vector<std::vector<ArchiveItemAddress>> lists(folders.size());
    // The walk of the plain iteration, archive after archive up to the first that cannot be
    // opened, over the index entries alone: filing needs no item object per entry.
    std::vector<IndexEntry> entries;
    for (int type : {Email, Contact, CalendarEvent, Note}) {
        for (uint64_t archiveId = 0;; ++archiveId) {
            auto archive = OpenArchive(type, archiveId);
            if (!archive)
                break;
            archive->CopyEntries(entries);
            archive.reset();
            for (const IndexEntry& entry : entries) {
                if (entry.Address.Kind & 0x8000)
                    continue;
                ArchiveItemAddress parent;
                std::memcpy(&parent, entry.ItemUUID, sizeof(parent));
                uint32_t slot = rootSlot;
                if (parent.ItemType == FolderRecord) {
                    auto known = slotOf.find(parent);
                    if (known != slotOf.end()) {
                        slot = known->second;
                    } else if (auto built = GetFolderAsset(parent)) {
                        slot = static_cast<uint32_t>(folders.size());
                        folders.push_back(std::move(built));
                        lists.emplace_back();
                        slotOf.emplace(parent, slot);
                    }
                }
                if (slot != UINT32_MAX)
                    lists[slot].push_back(entry.Address);
            }
        }
    }
    for (size_t slot = 0; slot < folders.size(); ++slot)
        folders[slot]->AddItemIds(std::move(lists[slot]));
    folderState = 2;
    return 0;
}

int ArchiveStore::RetrieveAsset(const ArchiveItemAddress& address, std::shared_ptr<IAsset>& asset)
{
    DV_LOG(LogError, "%s ERROR: RetrieveAsset called on ArchiveStore\n");
    asset.reset();
    auto item = GetItem(address);
    if (item)
        asset = GetAssetFromItem(item);
    if (auto held = std::dynamic_pointer_cast<ArchivedStorage::ArchiveSerializeableItem>(asset)) {
        // The asset answers with its collection address: the item's type and its collection id.
        const IndexEntry& entry = item->GetEntry();
        held->address = ArchiveItemAddress {entry.Address.ItemType, 0, 0, entry.CollectionID};
        std::memcpy(held->itemUUID.data(), entry.ItemUUID, held->itemUUID.size());
        held->properties = item->GetProperties();
    }
    if (!asset)
        return IsLocationAvailable(true) ? 2 : 4;
    return 0;
}

}  // namespace DraveneMIMEEngineCommon

namespace DraveneMIMEEngineCommon {

void ArchiveStore::ResetFolders()
{
    std::lock_guard<std::recursive_mutex> hold(itemLock);
    auto root = std::make_shared<ArchiveFolderAsset>(
        std::weak_ptr<ArchiveStore>(std::static_pointer_cast<ArchiveStore>(shared_from_this())), nullptr, u"root",
        FolderTypeRoot, "");
    root->address = ArchivedStorage::kRootFolderAddress;
    root->parentAddress = ArchivedStorage::kRootFolderAddress;
    {
        std::lock_guard<std::mutex> holdFolders(folderAssetsLock);
        folderAssets.clear();
        folderAssets[ArchivedStorage::kRootFolderAddress] = root;
    }
    SetRootFolder(root);
    folderState = 0;
}

}  // namespace DraveneMIMEEngineCommon
