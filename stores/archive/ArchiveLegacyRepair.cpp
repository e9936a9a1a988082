// Archives of format versions 1 and 2 could file items under a folder revision instead of the
// folder's first record. The repair rewrites the folder records into a scratch tree so that the
// revision holding the items becomes a folder of its own, carrying the id the rest of the system
// knows, and swaps the scratch tree in only when every record was copied to its old address.
#include <cstring>

#include "core/log/GlobalLog.h"
#include "core/text/UUID.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveStore.h"
#include "stores/archive/StoreHelper.h"
#include "streams/ContainerData.h"
#include "streams/fs/OperationStatus.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogError;

namespace {

using RevisionSet = std::set<ArchiveItemAddress, AddressBytesLess>;

ArchiveItemAddress ParentAddressOf(const IndexEntry& entry)
{
    ArchiveItemAddress parent;
    std::memcpy(&parent, entry.ItemUUID, sizeof(parent));
    return parent;
}

UUIDBytes LegacyParentBytes(const ArchiveItemAddress& address)
{
    UUIDBytes bytes;
    std::memcpy(bytes.data(), &address, bytes.size());
    return bytes;
}

// The block's tag is what the rewritten record stores, whatever the tree thinks of the id.
void GiveFolderId(ArchiveFolderAsset& folder, const std::string& id)
{
    folder.SetFolderId(id);
    folder.SetPropertyBytes(FolderIdTag, id.data(), id.size());
}

std::shared_ptr<DVDataStreamIn> BlockStream(ArchiveFolderAsset& folder)
{
    return std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(*folder.GetDataCopy()));
}

// Writable archives of the scratch tree, one per archive id.
class ScratchArchives {
public:
    ScratchArchives(ArchiveStore& store, uint8_t depth) : store_(store), depth_(depth) {}

    std::shared_ptr<Archive> Get(uint64_t archiveId)
    {
        auto found = open_.find(archiveId);
        if (found != open_.end())
            return found->second;
        const std::string relative = "Temp" + StoreHelper::MakeArchivePath(FolderRecord, depth_, archiveId);
        const auto cut = relative.rfind('/');
        const DVPath dataPath = store_.GetStorageLocation()->GetDataPath();
        GetArchiveFileSteps()->CreateFolderTree(CombineRelative(dataPath, relative.substr(0, cut)));
        auto archive = ConstructArchive(store_.GetCollectionId(), store_.GetStorageLocation(), relative,
                                        static_cast<uint32_t>(archiveId), FolderRecord, store_.GetStoreKey(),
                                        store_.GetWrappedStoreKey(), true);
        open_[archiveId] = archive;
        return archive;
    }

    bool FlushAll()
    {
        bool flushed = true;
        for (auto& [id, archive] : open_)
            flushed = archive && archive->FlushIndex() && flushed;
        open_.clear();
        return flushed;
    }

private:
    ArchiveStore& store_;
    uint8_t depth_;
    std::map<uint64_t, std::shared_ptr<Archive>> open_;
};

}  // namespace

void ArchiveStore::CollectLegacyFolders(RevisionSet& revisions,
                                        std::map<ArchiveItemAddress, std::shared_ptr<ArchiveFolderAsset>,
                                                 AddressBytesLess>& revisionOf)
{
    for (int type : {FolderRecord, Email, Contact, CalendarEvent, Note}) {
        const uint64_t last = GetOutArchiveID(type);
        for (uint64_t id = 0; id <= last; ++id) {
            auto archive = OpenArchive(type, id);
            if (archive && archive->GetHeader().Version > 2) {
                if (type == FolderRecord && id == 0)
                    return;
                break;
            }
            if (!archive)
                continue;
            for (uint64_t n = 0; n < archive->GetItemCount(); ++n) {
                const ArchiveItemAddress parent = ParentAddressOf(archive->GetEntry(static_cast<uint32_t>(n)));
                if (parent.ItemType != FolderRecord)
                    continue;
                auto folder = GetFolderAsset(parent);
                if (!folder)
                    continue;
                auto previous = folder->properties.find(PreviousRevision);
                if (previous == folder->properties.end() || !previous->second ||
                    previous->second->size() != sizeof(ArchiveItemAddress))
                    continue;
                ArchiveItemAddress original;
                std::memcpy(&original, previous->second->data(), sizeof(original));
                revisions.insert(folder->address);
                revisionOf[original] = folder;
            }
        }
    }
}

int ArchiveStore::RepairFolderContainer(std::shared_ptr<void>, std::shared_ptr<void>, std::shared_ptr<void>)
{
    const uint8_t depth = GetHierarchyLevel(FolderRecord);
    auto steps = GetArchiveFileSteps();
    const DVPath dataPath = storageLocation->GetDataPath();
    steps->RemoveAll(dataPath.Combine("TempFolders"));
    {
        std::lock_guard<std::mutex> hold(folderAssetsLock);
        auto root = folderAssets.find(kRootFolderAddress);
        auto kept = root == folderAssets.end() ? nullptr : root->second;
        folderAssets.clear();
        if (kept)
            folderAssets[kRootFolderAddress] = kept;
    }
    ClearArchiveCache();
    RevisionSet revisions;
    std::map<ArchiveItemAddress, std::shared_ptr<ArchiveFolderAsset>, AddressBytesLess> revisionOf;
    CollectLegacyFolders(revisions, revisionOf);
    if (revisions.empty())
        return 0;
    DV_LOG(LogError, "%s ERROR: Attempting to fix container updates");

    ScratchArchives scratch(*this, depth);
    bool complete = true;
    // Every record is copied in order, so each keeps its address: checked push by push.
    const uint64_t lastId = GetOutArchiveID(FolderRecord);
    for (uint64_t id = 0; id <= lastId && complete; ++id) {
        auto archive = OpenArchive(FolderRecord, id);
        if (!archive)
            continue;
        for (uint64_t n = 0; n < archive->GetItemCount() && complete; ++n) {
            auto record = archive->GetItem(static_cast<uint32_t>(n));
            if (!record) {
                complete = false;
                break;
            }
            const IndexEntry& entry = record->GetEntry();
            PropertyMap properties = record->GetProperties();
            std::shared_ptr<DVDataStreamIn> payload;
            if (entry.Address == kRootFolderAddress) {
                payload = record->GetDataStream();
            } else if (auto folder = GetFolderAsset(entry.Address)) {
                auto mapped = revisionOf.find(entry.Address);
                if (mapped != revisionOf.end() && !mapped->second->properties.count(DeletionTime)) {
                    GiveFolderId(*mapped->second, folder->GetFolderId());
                    GiveFolderId(*folder, Utilities::GetUUID());
                } else if (revisions.count(entry.Address)) {
                    properties.erase(DeletionTime);
                    properties.erase(PreviousRevision);
                }
                payload = BlockStream(*folder);
            }
            auto target = payload ? scratch.Get(id) : nullptr;
            const int64_t itemId = target ? target->PushItem(payload, properties, FolderRecord, entry.Address.Kind,
                                                             LegacyParentBytes(ParentAddressOf(entry)), 0)
                                          : -1;
            complete = itemId >= 0 && static_cast<uint32_t>(itemId) == entry.Address.ItemID &&
                       target->GetHeader().ArchiveID == entry.Address.ArchiveID;
        }
    }
    for (auto at = revisions.begin(); at != revisions.end() && complete; ++at) {
        auto folder = GetFolderAsset(*at);
        auto record = GetItem(*at);
        if (!folder || !record) {
            complete = false;
            break;
        }
        const PropertyMap properties = record->GetProperties();
        if (!properties.count(DeletionTime))
            GiveFolderId(*folder, Utilities::GetUUID());
        auto target = scratch.Get(at->ArchiveID);
        complete = target && target->PushItem(BlockStream(*folder), properties, FolderRecord, ContentItem,
                                              LegacyParentBytes(folder->parentAddress), 0) >= 0;
    }
    complete = scratch.FlushAll() && complete;
    folderState = 0;
    ClearArchiveCache();
    {
        std::lock_guard<std::mutex> hold(folderAssetsLock);
        folderAssets.clear();
    }
    if (!complete) {
        // The live folder archives stay as they are; the half-made copy goes.
        DV_LOG(LogError, "%s ERROR: Unable to fix container updates, folders left unchanged\n");
        steps->RemoveAll(dataPath.Combine("TempFolders"));
        return 0;
    }
    // The first backup is the one that holds the original records: a later one gets a new name.
    std::string backup = "Folders.bak";
    if (StoreHelper::CheckFileExists(storageLocation, backup, true) == 1) {
        DV_LOG(LogError, "%s ERROR: Folders backup already exists, we needed to fix folders twice");
        for (int n = 1; n < 1000; ++n) {
            backup = "Folders.bak" + std::to_string(n);
            if (StoreHelper::CheckFileExists(storageLocation, backup, true) != 1)
                break;
        }
    }
    if (steps->Rename(dataPath.Combine("Folders"), dataPath.Combine(backup)) != DVFileSystem::Success) {
        steps->RemoveAll(dataPath.Combine("TempFolders"));
        return 0;
    }
    // A crash here is finished by the next opening: the scratch tree is complete at this point.
    if (steps->Rename(dataPath.Combine("TempFolders"), dataPath.Combine("Folders")) != DVFileSystem::Success)
        steps->Rename(dataPath.Combine(backup), dataPath.Combine("Folders"));
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
