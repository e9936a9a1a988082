#include "stores/archive/ArchiveOpening.h"

#include <cstdlib>
#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveReadWindow.h"
#include "stores/archive/OpenArchiveRegistry.h"
#include "stores/archive/StoreHelper.h"
#include "streams/LockedData.h"
#include "streams/fs/OperationStatus.h"

namespace ArchivedStorage {

using DraveneCommon::LogError;
using DraveneMIMEEngineCommon::DVDataStreamIn;
using DraveneMIMEEngineCommon::LockDataStream;
using DraveneMIMEEngineCommon::StorageLocation;
using DVFileSystem::DVPath;

namespace {

// Only the reading side of a file stream: an archive over it refuses every write, so a read-only
// open can neither append nor write an index back.
class ReadOnlyArchiveStream : public DVDataReadable, public DraveneMIMEEngineCommon::DVHoldable {
public:
    explicit ReadOnlyArchiveStream(std::shared_ptr<DVDataReadable> inner) : inner_(std::move(inner)) {}
    void Lock() override { inner_->Lock(); }
    void Unlock() override { inner_->Unlock(); }
    uint64_t GetSize_UnLocked() override { return inner_->GetSize_UnLocked(); }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override { return inner_->Read_UnLocked(buffer, count); }
    uint64_t Seek_UnLocked(int64_t offset, int origin) override { return inner_->Seek_UnLocked(offset, origin); }
    void HoldOpen_UnLocked() override
    {
        if (auto* holdable = dynamic_cast<DraveneMIMEEngineCommon::DVHoldable*>(inner_.get()))
            holdable->HoldOpen_UnLocked();
    }
    void ReleaseHold_UnLocked() override
    {
        if (auto* holdable = dynamic_cast<DraveneMIMEEngineCommon::DVHoldable*>(inner_.get()))
            holdable->ReleaseHold_UnLocked();
    }

private:
    std::shared_ptr<DVDataReadable> inner_;
};

std::vector<std::string> RelativeParts(const std::string& relative)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < relative.size()) {
        size_t cut = relative.find('/', start);
        if (cut == std::string::npos)
            cut = relative.size();
        if (cut > start)
            parts.push_back(relative.substr(start, cut - start));
        start = cut + 1;
    }
    return parts;
}

std::string FileStem(const std::string& relative)
{
    const std::vector<std::string> parts = RelativeParts(relative);
    if (parts.empty())
        return {};
    const std::string& name = parts.back();
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::shared_ptr<Archive> OpenUnregistered(const UUIDBytes& collectionId, const std::shared_ptr<StorageLocation>& location,
                                          const std::string& relative, uint32_t archiveId, uint16_t itemType,
                                          const DVAESKey& storeKey, const WrappedStoreKey& wrappedStoreKey,
                                          bool writable)
{
    auto steps = GetArchiveFileSteps();
    const DVPath dataPath = location->GetDataPath();
    const DVPath full = CombineRelative(dataPath, relative);
    if (writable && (archiveId & 0xFF) == 0) {
        bool exists = false;
        if (steps->CheckExists(dataPath, &exists, nullptr) == DVFileSystem::Success && exists)
            steps->CreateFolderTree(full.ParentPath());
    }
    std::shared_ptr<DVDataStreamIn> opened;
    RetryWhileStorageAsks([&] { return steps->OpenStream(full, opened, writable ? 1 : 0); });
    auto stream = std::dynamic_pointer_cast<DVDataReadable>(opened);
    if (writable && !stream) {
        DV_LOG(LogError, "%s ERROR: ConstructArchive : Failed to create stream reader. It may be caused by network "
                         "issue or vlm path not accessible.\n");
        return nullptr;
    }
    if (!writable) {
        if (!stream || LockDataStream(stream)->GetSize_UnLocked() == 0)
            return nullptr;
        stream = std::make_shared<ArchiveReadWindow>(std::make_shared<ReadOnlyArchiveStream>(stream));
    }
    UUIDBytes storeId {};
    ParseUUIDText(location->GetLocationId(), storeId.data());
    try {
        return std::make_shared<Archive>(stream, itemType, archiveId, storeId, collectionId, storeKey,
                                         wrappedStoreKey && wrappedStoreKey->size() >= kWrappedStoreKeyLength
                                             ? wrappedStoreKey->data()
                                             : nullptr);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

DVPath ArchiveRegistryKey(const DVPath& dataPath, const std::string& relative)
{
    const std::vector<std::string> parts = RelativeParts(relative);
    DVPath key = dataPath;
    if (parts.empty())
        return key;
    size_t category = 0;
    if (parts[0] == "tmp" && parts.size() > 1) {
        key = key.Combine("tmp");
        category = 1;
    }
    if (category + 1 < parts.size())
        key = key.Combine(parts[category]);
    return key.Combine(parts.back());
}

std::shared_ptr<Archive> OpenArchiveFile(const UUIDBytes& collectionId, const std::shared_ptr<StorageLocation>& location,
                                         const std::string& relative, uint16_t itemType, DVAESKey storeKey,
                                         WrappedStoreKey wrappedStoreKey, bool writable)
{
    const std::string stem = FileStem(relative);
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(stem.c_str(), &end, 16);
    const uint32_t archiveId =
        (stem.empty() || end != stem.c_str() + stem.size() || parsed > 0xFFFFFFFFull) ? 0 : uint32_t(parsed);
    return ConstructArchive(collectionId, location, relative, archiveId, itemType, std::move(storeKey),
                            std::move(wrappedStoreKey), writable);
}

std::shared_ptr<Archive> ConstructArchive(const UUIDBytes& collectionId, const std::shared_ptr<StorageLocation>& location,
                                          const std::string& relative, uint32_t archiveId, uint16_t itemType,
                                          DVAESKey storeKey, WrappedStoreKey wrappedStoreKey, bool writable)
{
    if (!location)
        return nullptr;
    const DVPath key = ArchiveRegistryKey(location->GetDataPath(), relative);
    bool shared = false;
    auto archive = OpenArchiveRegistry::Instance().FindOrOpen(
        key, writable,
        [&] {
            return OpenUnregistered(collectionId, location, relative, archiveId, itemType, storeKey, wrappedStoreKey,
                                    writable);
        },
        &shared);
    if (archive && shared)
        DV_LOG(DraveneCommon::LogVerbose,
               "%s ERROR: FixMe : We shouldn't have to use Open Archive Counter for sharing\n");
    return archive;
}

}  // namespace ArchivedStorage
