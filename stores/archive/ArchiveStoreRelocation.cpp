// Copying an archive store to other storage locations: file by file to one target, or item by
// item over several targets when one may fill up. What a failed or cancelled run wrote is taken
// away again, and only that: the target's root is a folder the user chose.
#include <cstring>
#include <set>

#include "core/log/GlobalLog.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveFileCopy.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveStore.h"
#include "stores/archive/StoreHelper.h"
#include "streams/CopyStreamData.h"
#include "streams/LockedData.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/OperationStatus.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogError;

namespace {

constexpr int kRelocatedItemTypes[] = {FolderRecord, Email, Contact, CalendarEvent, Note};

bool RelocationCancelled(const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    return cancel && cancel->IsCancelled();
}

std::shared_ptr<ArchiveStore> MakeRelocationStore(const UUIDBytes& collectionId,
                                                  const std::shared_ptr<StorageLocation>& location)
{
    return std::make_shared<ArchiveStore>(collectionId, location, ArchiveStore::kDefaultMaxArchiveSize, 500, u"",
                                          ArchiveStore::kArchiveStoreType);
}

// The files and folders under a target's data path before a run, so that a run that fails takes
// away what it wrote and nothing else.
class RelocationWrites {
public:
    explicit RelocationWrites(const DVPath& dataPath) : dataPath_(dataPath)
    {
        bool exists = false, isFolder = false;
        if (GetArchiveFileSteps()->CheckExists(dataPath, &exists, &isFolder) != DVFileSystem::Success) {
            known_ = false;
            return;
        }
        dataPathExisted_ = exists;
        if (exists)
            known_ = List(dataPath, before_);
    }

    void Undo() const
    {
        if (!dataPathExisted_) {
            GetArchiveFileSteps()->RemoveAll(dataPath_);
            return;
        }
        std::set<DVPath> now;
        // When the listing failed, nothing is known to be new: nothing is removed.
        if (!known_ || !List(dataPath_, now))
            return;
        // Deepest first, so a new folder is empty when its turn comes.
        for (auto at = now.rbegin(); at != now.rend(); ++at)
            if (!before_.count(*at))
                DVFileSystem::Remove(*at);
    }

private:
    static bool List(const DVPath& folder, std::set<DVPath>& paths)
    {
        try {
            for (DVFileSystem::DVDirectoryIterator at(folder), end; !at.Equal(end); at.Increment()) {
                paths.insert(at->path);
                if (at->isFolder && !List(at->path, paths))
                    return false;
            }
            return true;
        } catch (...) {
            return false;
        }
    }

    DVPath dataPath_;
    bool dataPathExisted_ = false;
    bool known_ = true;
    std::set<DVPath> before_;
};

int64_t RelocationTotal(ArchiveStore& source)
{
    int64_t total = 0;
    for (int type : kRelocatedItemTypes)
        total += static_cast<int64_t>(source.GetOutArchiveID(type)) + 1;
    return total;
}

}  // namespace

bool ArchiveStore::RelocateArchives(const UUIDBytes& collectionId, StoreKey storeKey,
                                    std::shared_ptr<RSAEncryption> keyEncryptor, std::shared_ptr<StorageLocation> source,
                                    const std::vector<std::shared_ptr<StorageLocation>>& targets,
                                    std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                    std::shared_ptr<DraveneCommon::ICancelable> cancel, bool prompt)
{
    if (targets.size() >= 2)
        return RedistributeItems(collectionId, storeKey, keyEncryptor, source, targets, progress, cancel, prompt);
    if (targets.empty() || targets.front()->GetPath() == source->GetPath())
        return true;
    const std::shared_ptr<StorageLocation>& target = targets.front();
    auto store = MakeRelocationStore(collectionId, source);
    if (store->OpenStore({}, nullptr, cancel, nullptr, false, prompt, storeKey, keyEncryptor) != 0)
        return false;
    if (progress)
        progress->SetTotal(RelocationTotal(*store));
    const RelocationWrites writes(target->GetDataPath());
    bool done = true;
    for (int type : kRelocatedItemTypes) {
        const uint64_t last = store->GetOutArchiveID(type);
        const uint8_t depth = store->GetHierarchyLevel(type);
        for (uint64_t id = 0; id <= last && done; ++id) {
            const std::string path = StoreHelper::MakeArchivePath(type, depth, id);
            if (StoreHelper::CheckFileExists(source, path, false) == 1) {
                const DVPath to = CombineRelative(target->GetDataPath(), path);
                done = GetArchiveFileSteps()->CreateFolderTree(to.ParentPath()) == DVFileSystem::Success &&
                       CopyArchiveFileReplacing(CombineRelative(source->GetDataPath(), path), to,
                                       CombineRelative(target->GetDataPath(), path + ".tmp"), cancel);
                if (!done)
                    DV_LOG(LogError, "%s ERROR: ArchiveStore::RelocateArchives - Unable to copy %s\n", path.c_str());
            }
            if (progress)
                progress->AddProgress(1);
            if (RelocationCancelled(cancel))
                done = false;
        }
        if (!done)
            break;
    }
    store->CloseStore(nullptr, nullptr);
    if (!done)
        writes.Undo();
    return done;
}

bool ArchiveStore::RedistributeItems(const UUIDBytes& collectionId, StoreKey storeKey,
                                     std::shared_ptr<RSAEncryption> keyEncryptor, std::shared_ptr<StorageLocation> source,
                                     const std::vector<std::shared_ptr<StorageLocation>>& targets,
                                     std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                     std::shared_ptr<DraveneCommon::ICancelable> cancel, bool prompt)
{
    for (const auto& target : targets)
        if (target->GetPath() == source->GetPath())
            return true;
    if (targets.empty())
        return true;
    std::vector<RelocationWrites> writes;
    std::shared_ptr<ArchiveStore> into;
    size_t targetIndex = 0;
    auto openTarget = [&]() {
        writes.emplace_back(targets[targetIndex]->GetDataPath());
        into = MakeRelocationStore(collectionId, targets[targetIndex]);
        if (into->OpenStore({}, nullptr, cancel, nullptr, true, prompt, storeKey, keyEncryptor) != 0)
            into.reset();
        return into != nullptr;
    };
    auto store = MakeRelocationStore(collectionId, source);
    bool done = store->OpenStore({}, nullptr, cancel, nullptr, false, prompt, storeKey, keyEncryptor) == 0;
    if (done)
        done = openTarget();
    if (done && progress)
        progress->SetTotal(RelocationTotal(*store));
    for (int type : kRelocatedItemTypes) {
        if (!done)
            break;
        const uint64_t last = store->GetOutArchiveID(type);
        for (uint64_t id = 0; id <= last && done; ++id) {
            auto archive = store->OpenArchive(type, id);
            const uint64_t count = archive ? archive->GetItemCount() : 0;
            for (uint64_t n = 0; n < count && done; ++n) {
                auto item = archive->GetItem(static_cast<uint32_t>(n));
                if (!item)
                    continue;
                const IndexEntry entry = item->GetEntry();
                // Every new store writes its own root folder record.
                if (type == FolderRecord && entry.Address.ArchiveID == 0 && entry.Address.ItemID == 0)
                    continue;
                ArchiveItemAddress parent;
                std::memcpy(&parent, entry.ItemUUID, sizeof(parent));
                const PropertyMap properties = item->GetProperties();
                for (;;) {
                    ArchiveItemAddress pushed;
                    into->PushItem(pushed, item, properties, static_cast<uint16_t>(type), entry.Address.Kind, parent,
                                   entry.CollectionID);
                    if (!pushed.IsNull())
                        break;
                    into->CloseStore(nullptr, nullptr);
                    into.reset();
                    if (++targetIndex >= targets.size() || !openTarget()) {
                        DV_LOG(LogError, "%s ERROR: ArchiveStore::RedistributeItems - No location left for item %s\n",
                               AddressText(entry.Address).c_str());
                        done = false;
                        break;
                    }
                }
            }
            if (progress)
                progress->AddProgress(1);
            if (RelocationCancelled(cancel))
                done = false;
        }
    }
    if (into)
        into->CloseStore(nullptr, nullptr);
    store->CloseStore(nullptr, nullptr);
    if (!done)
        for (const RelocationWrites& written : writes)
            written.Undo();
    return done;
}

}  // namespace DraveneMIMEEngineCommon
