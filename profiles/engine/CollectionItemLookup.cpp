#include "profiles/engine/CollectionItemLookup.h"

#include "core/log/Logger.h"
#include "core/threads/ICancelable.h"
#include "profiles/engine/CollectionWindowReader.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFolderAsset.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;

namespace {

void LogLine(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::u16string& line)
{
    if (logger)
        logger->Log(line, false, true);
}

}  // namespace

int FindItemInStores(const CollectionStoreList& stores, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                     uint64_t itemId, bool resolveAliases, CollectionItemCopy& found)
{
    int result = 2;
    for (const auto& store : stores) {
        if (cancel && cancel->IsCancelled())
            return 1;
        if (!store)
            continue;
        if (ReadCollectionItem(store, itemId, resolveAliases, found))
            return 0;
        if (!store->IsLocationAvailable(true))
            result = 4;
    }
    return result;
}

int FindItemInWindow(CollectionWindowReader& reader, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                     uint64_t itemId, bool resolveAliases, CollectionItemCopy& found)
{
    int result = 2;
    for (size_t i = 0; i < reader.Count(); ++i) {
        if (cancel && cancel->IsCancelled())
            return 1;
        const auto& store = reader.Collection(i);
        if (!store)
            continue;
        if (ReadCollectionItem(store, reader.ItemOf(i, itemId), resolveAliases, found))
            return 0;
        if (!store->IsLocationAvailable(true))
            result = 4;
    }
    return result;
}

ArchiveItemAddress ArchiveFolderAddress(const std::shared_ptr<IAssetFolder>& folder)
{
    auto archived = std::dynamic_pointer_cast<ArchiveFolderAsset>(folder);
    return archived ? archived->address : ArchiveItemAddress();
}

ArchiveItemAddress MapItemFolderIntoTarget(const std::shared_ptr<ArchiveStore>& source,
                                           const ArchiveItemAddress& folder, const std::shared_ptr<ArchiveStore>& target,
                                           const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    if (!source || !target)
        return {};
    source->PrepareFolders(FolderUpdateCallback());
    target->PrepareFolders(FolderUpdateCallback());
    // The root is the same folder in every store; it has no uid to match by.
    if (folder == ArchivedStorage::kRootFolderAddress)
        return folder;
    auto sourceFolder = source->GetFolderAsset(folder);
    if (!sourceFolder) {
        LogLine(logger, u"Unable to find container for the asset in source store");
        return {};
    }
    if (auto existing = target->GetFolderById(sourceFolder->GetFolderId())) {
        const ArchiveItemAddress address = ArchiveFolderAddress(existing);
        if (!address.IsNull())
            return address;
    }
    LogLine(logger, u"Unable to find container by its uid, attempting to map it in target");
    std::shared_ptr<IAssetFolderMutable> mapped;
    if (target->MapAssetFolder(sourceFolder, true, nullptr, nullptr, mapped) == 0 && mapped) {
        const ArchiveItemAddress address = ArchiveFolderAddress(mapped);
        if (!address.IsNull())
            return address;
    }
    LogLine(logger, u"[Error] Failed to map soure asset folder in target");
    return {};
}

}  // namespace VMRAppCommon
