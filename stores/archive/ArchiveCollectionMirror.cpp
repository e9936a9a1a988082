// Mirroring one location data folder into another: whole archive files where the target lacks
// them, the target's current archive topped up item by item, and the source pruned on request.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFileCopy.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/StoreHelper.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "streams/fs/CloudData.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/OperationStatus.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;

namespace {

constexpr int kMirrorDefaultTypes[] = {FolderRecord, Contact, CalendarEvent, Note, Email};

std::string MirrorPathText(const DVPath& path)
{
    std::string text;
    for (char16_t c : path.path)
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return text;
}

std::shared_ptr<ArchiveStore> MirrorMemberFor(const std::shared_ptr<ArchiveCollectionStore>& collection,
                                              const DVPath& folder)
{
    if (!collection)
        return nullptr;
    for (const auto& [uuid, member] : collection->GetLocationStores())
        if (member->GetStorageLocation()->GetDataPath() == folder)
            return member;
    return nullptr;
}

bool MirrorFileExists(const DVPath& path)
{
    bool exists = false, isFolder = false;
    return GetArchiveFileSteps()->CheckExists(path, &exists, &isFolder) == DVFileSystem::Success && exists && !isFolder;
}

uint64_t MirrorFileSize(const DVPath& path)
{
    std::shared_ptr<DVDataStreamIn> stream;
    if (GetArchiveFileSteps()->OpenStream(path, stream, 0) != DVFileSystem::Success || !stream)
        return 0;
    auto locked = LockDataStream(stream);
    return locked->GetSize_UnLocked();
}

// The whole source archive as bytes in memory; from cloud storage with its byte progress.
std::shared_ptr<DVByteVectorData> MirrorReadArchive(const DVPath& path,
                                                    const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                                    const ArchiveCopyProgress& bytes)
{
    std::shared_ptr<DVDataStreamIn> stream;
    if (RetryWhileStorageAsks([&] { return GetArchiveFileSteps()->OpenStream(path, stream, 0); }) !=
            DVFileSystem::Success ||
        !stream)
        return nullptr;
    try {
        // A local file is read whole at once; only a cloud stream has byte progress to show.
        if (!std::dynamic_pointer_cast<DVCloudData>(stream))
            return std::make_shared<DVByteVectorData>(DVByteVectorData(stream).Data());
        auto memory = std::make_shared<DVByteVectorData>();
        ArchiveCopyProgress named = bytes;
        named.sourcePath = path;
        if (!CopyArchiveBytes(stream, memory, path, cancel, named))
            return nullptr;
        return std::make_shared<DVByteVectorData>(memory->Data());
    } catch (...) {
        return nullptr;
    }
}

// Every file below a folder (relative component lists joined by "/"); false when a listing failed.
bool MirrorListFiles(const DVPath& folder, const std::string& prefix, std::vector<std::pair<DVPath, std::string>>& files)
{
    try {
        for (DVFileSystem::DVDirectoryIterator at(folder), end; !at.Equal(end); at.Increment()) {
            const std::u16string& full = at->path.path;
            const size_t cut = full.find_last_of(u"\\/");
            const std::u16string leaf = cut == std::u16string::npos ? full : full.substr(cut + 1);
            const std::string name(leaf.begin(), leaf.end());
            const std::string relative = prefix.empty() ? name : prefix + "/" + name;
            if (at->isFolder) {
                if (!MirrorListFiles(at->path, relative, files))
                    return false;
            } else {
                files.emplace_back(at->path, relative);
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool ArchiveCollectionStore::SyncSourceVLMToTarget(
    const DVPath& sourceFolder, const std::shared_ptr<ArchiveCollectionStore>& sourceCollection, const DVPath& targetFolder,
    const std::shared_ptr<ArchiveCollectionStore>& targetCollection, bool copyFromStart, bool pruneSource,
    bool removeSourceSection, std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> progress,
    std::shared_ptr<DraveneCommon::IProgressPresenter> readProgress,
    std::shared_ptr<DraveneCommon::IProgressPresenter> writeProgress, std::vector<int> itemTypes)
{
    const ArchiveCopyProgress bytesProgress {readProgress, writeProgress, {}};
    auto steps = GetArchiveFileSteps();
    const auto sourceMember = MirrorMemberFor(sourceCollection, sourceFolder);
    const auto targetMember = MirrorMemberFor(targetCollection, targetFolder);
    if (itemTypes.empty())
        itemTypes.assign(std::begin(kMirrorDefaultTypes), std::end(kMirrorDefaultTypes));
    if (progress)
        progress->BeginProgress();
    auto cancelled = [&progress]() { return progress && progress->IsCancelled(); };
    std::vector<DVPath> entries;
    try {
        for (DVFileSystem::DVDirectoryIterator at(sourceFolder), end; !at.Equal(end); at.Increment())
            entries.push_back(at->path);
    } catch (...) {
        entries.clear();
    }
    bool ok = true;
    bool wholeAdded = false;
    for (int type : itemTypes) {
        if (cancelled()) {
            ok = false;
            break;
        }
        const std::string category = GetItemTypeFolderName(type);
        const DVPath sourceCategory = sourceFolder.Combine(category);
        const DVPath targetCategory = targetFolder.Combine(category);
        if (category.empty() || std::find(entries.begin(), entries.end(), sourceCategory) == entries.end())
            continue;
        int64_t last = 0;
        int sourceDepth = 0;
        if (sourceMember) {
            last = static_cast<int64_t>(sourceMember->GetOutArchiveID(type));
            sourceDepth = sourceMember->GetHierarchyLevel(type);
            if (auto current = sourceMember->OpenArchive(type, static_cast<uint64_t>(last)))
                current->FlushIndex();
            else
                --last;
        } else {
            uint64_t found = 0;
            if (!StoreHelper::FindLastArchive(sourceCategory, &found, &sourceDepth)) {
                ok = false;
                break;
            }
            last = static_cast<int64_t>(found);
        }
        uint64_t firstId = 0;
        int targetDepth = 0;
        if (targetMember) {
            firstId = targetMember->GetOutArchiveID(type);
            targetDepth = targetMember->GetHierarchyLevel(type);
        } else if (!StoreHelper::FindLastArchive(targetCategory, &firstId, &targetDepth)) {
            ok = false;
            break;
        }
        if (sourceDepth < targetDepth)
            continue;
        if (steps->CreateFolderTree(targetCategory) != DVFileSystem::Success) {
            DV_LOG(LogError, "%s ERROR: Unable to CopyStream, SyncSourceVLMToTarget failed\n");
            ok = false;
            break;
        }
        while (ok && targetDepth < sourceDepth) {
            ok = targetMember ? targetMember->SplitHierarchyLevel(type) : StoreHelper::SplitHeirarchy(targetCategory);
            ++targetDepth;
        }
        if (!ok)
            break;
        if (progress)
            progress->SetTotal(last - static_cast<int64_t>(firstId));
        const auto pathOf = [&](const DVPath& base, uint64_t id) {
            return CombineRelative(base, StoreHelper::MakeArchivePath(type, static_cast<uint8_t>(sourceDepth), id));
        };
        // A member's archive may be held open by its writer: it is read through that object.
        const auto sourceBytes = [&](uint64_t id) -> std::shared_ptr<DVByteVectorData> {
            if (sourceMember) {
                if (auto archive = sourceMember->OpenArchive(type, id)) {
                    archive->FlushIndex();
                    auto bytes = archive->ReadFileBytes();
                    return bytes ? std::make_shared<DVByteVectorData>(bytes) : nullptr;
                }
            }
            return MirrorReadArchive(pathOf(sourceFolder, id), progress, bytesProgress);
        };
        // A whole file into the target, through a new file put in place; nothing half written stays.
        const auto copyWhole = [&](uint64_t id, std::shared_ptr<DVByteVectorData> bytes = nullptr) {
            const DVPath to = pathOf(targetFolder, id);
            if (steps->CreateFolderTree(to.ParentPath()) != DVFileSystem::Success)
                return false;
            const std::string relative = StoreHelper::MakeArchivePath(type, static_cast<uint8_t>(sourceDepth), id);
            if (!bytes)
                bytes = sourceBytes(id);
            ArchiveCopyProgress named = bytesProgress;
            named.sourcePath = pathOf(sourceFolder, id);
            return bytes && CopyArchiveStreamReplacing(bytes, to, CombineRelative(targetFolder, relative + ".tmp"),
                                                       progress, named);
        };
        if (copyFromStart) {
            uint64_t handled = 0;
            for (uint64_t id = 0; id < firstId && ok; ++id, ++handled) {
                if (MirrorFileExists(pathOf(targetFolder, id)))
                    continue;
                ok = MirrorFileExists(pathOf(sourceFolder, id)) && copyWhole(id);
            }
            if (handled < firstId)
                DV_LOG(LogError, "%s ERROR: SyncSourceVLMToTarget - Unable to complete from beginning, source likely "
                                 "doesn't have complete items\n");
            if (!ok)
                break;
        }
        for (int64_t id = static_cast<int64_t>(firstId); id <= last && ok; ++id) {
            if (cancelled()) {
                ok = false;
                break;
            }
            const uint64_t archiveId = static_cast<uint64_t>(id);
            const DVPath from = pathOf(sourceFolder, archiveId);
            if (!MirrorFileExists(from)) {
                DV_LOG(LogError, "%s ERROR: ORV missing at source: %s\n", MirrorPathText(from).c_str());
                ok = false;
                break;
            }
            std::shared_ptr<Archive> topped;
            if (targetMember && targetMember->GetOpenState() && archiveId == firstId)
                topped = targetMember->OpenArchive(type, archiveId);
            if (topped && MirrorFileExists(pathOf(targetFolder, archiveId))) {
                auto bytes = sourceBytes(archiveId);
                try {
                    UUIDBytes none {};
                    const auto& wrapped = targetMember->GetWrappedStoreKey();
                    auto sourceArchive = bytes ? std::make_shared<Archive>(bytes, static_cast<uint16_t>(type), archiveId,
                                                                           none, none, targetMember->GetStoreKey(),
                                                                           wrapped ? wrapped->data() : nullptr)
                                               : nullptr;
                    ok = sourceArchive != nullptr;
                    for (uint64_t n = topped->GetItemCount(); ok && n < sourceArchive->GetItemCount(); ++n) {
                        auto item = sourceArchive->GetItem(static_cast<uint32_t>(n));
                        if (!item) {
                            ok = false;
                            break;
                        }
                        const IndexEntry& entry = item->GetEntry();
                        UUIDBytes parent;
                        std::memcpy(parent.data(), entry.ItemUUID, parent.size());
                        // The same index as in the source, so the item keeps its address.
                        ok = topped->PushItem(item, item->GetProperties(), static_cast<uint16_t>(type),
                                              entry.Address.Kind, parent, entry.CollectionID) == static_cast<int64_t>(n);
                    }
                    ok = ok && topped->FlushIndex();
                } catch (...) {
                    ok = false;
                }
            } else if (auto bytes = sourceBytes(archiveId);
                       bytes && MirrorFileSize(pathOf(targetFolder, archiveId)) < bytes->Data()->size()) {
                if (topped) {
                    targetMember->RemoveArchiveFromCache(topped);
                    topped.reset();
                }
                ok = copyWhole(archiveId, bytes);
                if (ok) {
                    DV_LOG(LogDiagnostic, "%s SyncSourceVLMToTarget - Added %lld ORV to ArchiveCollectionStore\n",
                           static_cast<long long>(archiveId));
                    wholeAdded = true;
                }
            }
            if (ok && targetMember)
                targetMember->SetOutArchiveID(type, archiveId);
            if (progress)
                progress->AddProgress(1);
        }
        if (!ok)
            break;
        if (removeSourceSection) {
            steps->RemoveAll(sourceCategory);
            DV_LOG(LogDiagnostic, "%s SyncSourceVLMToTarget - Removed section - %s from source ArchiveCollectionStore\n",
                   category.c_str());
        } else if (pruneSource && type != FolderRecord) {
            std::vector<std::pair<DVPath, std::string>> files;
            if (!MirrorListFiles(sourceCategory, "", files)) {
                DV_LOG(LogError, "%s ERROR: SyncSourceVLMToTarget - Unable to list source sub sections.\n");
                ok = false;
                break;
            }
            for (const auto& [path, relative] : files) {
                uint64_t lowest = 0, highest = 0;
                if (relative.size() < 4 || relative.compare(relative.size() - 4, 4, ".orv") != 0 ||
                    !StoreHelper::ArchiveIdRange(static_cast<uint8_t>(sourceDepth), relative, lowest, highest))
                    continue;
                DV_LOG(LogDiagnostic, "%s Archive range in path %s is %llu-%llu\n", relative.c_str(),
                       static_cast<unsigned long long>(lowest), static_cast<unsigned long long>(highest));
                if (static_cast<int64_t>(highest) < last) {
                    DVFileSystem::Remove(path);
                    DV_LOG(LogDiagnostic, "%s SyncSourceVLMToTarget - Removed path - %s from source ArchiveCollectionStore\n",
                           relative.c_str());
                }
            }
        }
    }
    if (ok && wholeAdded && targetCollection)
        targetCollection->ScanNewItems(progress, true);
    if (progress)
        progress->EndProgress();
    return ok;
}

}  // namespace DraveneMIMEEngineCommon
