// Shared by the archive store tests: a store on a real folder, file steps that fail on request,
// and small pushes.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/StorageLocation.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveStore.h"
#include "streams/ContainerData.h"
#include "streams/fs/OperationStatus.h"

namespace ArchiveStoreTest {

using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;
using Bytes = std::vector<uint8_t>;

inline constexpr char kLocationId[] = "0a1b2c3d-0000-4000-8000-00000000beef";

// A folder in memory when the system has one: stores write many small files.
class StoreFolder {
public:
    StoreFolder()
    {
        static std::atomic<int> counter {0};
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (std::filesystem::is_directory("/dev/shm"))
            base = "/dev/shm";
        path_ = base / ("velmoor-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~StoreFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    // Where the location keeps the store's files.
    std::filesystem::path Data() const { return path_ / kLocationId; }

private:
    std::filesystem::path path_;
};

inline std::shared_ptr<StorageLocation> MakeLocation(const StoreFolder& folder)
{
    return MakeLocalStorageLocation(DVPlatform::FromHostPath(folder.Path().string()), 0, 0, 2, kLocationId, 0);
}

inline UUIDBytes CollectionId()
{
    UUIDBytes id;
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<uint8_t>(0xC0 + i);
    return id;
}

inline std::shared_ptr<ArchiveStore> OpenStore(const std::shared_ptr<StorageLocation>& location, int maxItems = 1000,
                                               uint64_t maxSize = ArchiveStore::kDefaultMaxArchiveSize)
{
    auto store = std::make_shared<ArchiveStore>(CollectionId(), location, maxSize, maxItems, u"", 18);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
        return nullptr;
    return store;
}

inline std::shared_ptr<DVDataStreamIn> Stream(const std::string& text)
{
    return std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(text.begin(), text.end()));
}

inline ArchiveItemAddress Push(ArchiveStore& store, const std::string& text, uint16_t type = Email,
                               PropertyMap properties = {})
{
    ArchiveItemAddress out;
    return store.PushItem(out, Stream(text), std::move(properties), type, ContentItem, kRootFolderAddress, 0);
}

inline std::string Content(const std::shared_ptr<ArchiveItem>& item)
{
    if (!item)
        return "<none>";
    auto bytes = DVByteVectorData(std::shared_ptr<DVDataStreamIn>(item)).Data();
    return std::string(bytes->begin(), bytes->end());
}

// A file stream whose writes all fail, as on a full or write-protected medium.
class WriteRefusingStream : public DVDataReadWrite {
public:
    explicit WriteRefusingStream(std::shared_ptr<DVDataReadWrite> inner) : inner_(std::move(inner)) {}
    void Lock() override { inner_->Lock(); }
    void Unlock() override { inner_->Unlock(); }
    uint64_t GetSize_UnLocked() override { return inner_->GetSize_UnLocked(); }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override { return inner_->Read_UnLocked(buffer, count); }
    uint64_t Seek_UnLocked(int64_t offset, int origin) override { return inner_->Seek_UnLocked(offset, origin); }
    uint64_t Write_UnLocked(const void*, uint64_t) override { return 0; }
    bool Flush_UnLocked() override { return false; }

private:
    std::shared_ptr<DVDataReadWrite> inner_;
};

// The default steps, except that the n-th call of a kind (counted from 1) fails, and that
// writable streams refuse their writes when asked.
class FailingSteps : public ArchiveFileSteps {
public:
    bool refuseWrites = false;
    int failRenameAt = 0;
    int failCreateFolderAt = 0;
    int failOpenAt = 0;
    int renames = 0;
    int createFolders = 0;
    int opens = 0;

    int Rename(const DVPath& from, const DVPath& to) override
    {
        if (++renames == failRenameAt)
            return DVFileSystem::PermissionDenied;
        return ArchiveFileSteps::Rename(from, to);
    }
    int CreateFolder(const DVPath& path) override
    {
        if (++createFolders == failCreateFolderAt)
            return DVFileSystem::PermissionDenied;
        return ArchiveFileSteps::CreateFolder(path);
    }
    int OpenStream(const DVPath& path, std::shared_ptr<DVDataStreamIn>& stream, int mode) override
    {
        if (++opens == failOpenAt)
            return DVFileSystem::PermissionDenied;
        const int status = ArchiveFileSteps::OpenStream(path, stream, mode);
        if (refuseWrites && mode != 0)
            if (auto readWrite = std::dynamic_pointer_cast<DVDataReadWrite>(stream))
                stream = std::make_shared<WriteRefusingStream>(readWrite);
        return status;
    }
};

// Puts the steps in force for its lifetime.
class ScopedSteps {
public:
    explicit ScopedSteps(std::shared_ptr<ArchiveFileSteps> steps) : previous_(SetArchiveFileSteps(std::move(steps))) {}
    ~ScopedSteps() { SetArchiveFileSteps(previous_); }
    ScopedSteps(const ScopedSteps&) = delete;
    ScopedSteps& operator=(const ScopedSteps&) = delete;

private:
    std::shared_ptr<ArchiveFileSteps> previous_;
};

// Every file and folder below the root, as relative texts.
inline std::set<std::string> Tree(const std::filesystem::path& root)
{
    std::set<std::string> entries;
    if (!std::filesystem::exists(root))
        return entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        entries.insert(std::filesystem::relative(entry.path(), root).generic_string() +
                       (entry.is_directory() ? "/" : ""));
    return entries;
}

inline DVPath LocalPath(const std::filesystem::path& host)
{
    return DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), DVPlatform::FromHostPath(host.string()));
}

}  // namespace ArchiveStoreTest
