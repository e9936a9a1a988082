// A folder archive from outside replayed into a folder tree: records with missing, repeated or
// cyclic parents, odd property lengths. The replay must end, and every folder it created must
// reach the root through its parents.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveStore.h"

namespace {

using namespace DraveneMIMEEngineCommon;

constexpr char kLocation[] = "0a1b2c3d-0000-4000-8000-00000000f022";

std::filesystem::path ScratchFolder()
{
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                           : std::filesystem::temp_directory_path();
    return base / ("velmoor-fuzz-replay-" + std::to_string(::getpid()));
}

void Replay(const std::filesystem::path& folder)
{
    auto location = MakeLocalStorageLocation(DVPlatform::FromHostPath(folder.string()), 0, 0, 2, kLocation, 0);
    auto store = std::make_shared<ArchiveStore>(ArchivedStorage::UUIDBytes {}, location,
                                                ArchiveStore::kDefaultMaxArchiveSize, 1000, u"", 18);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return;
    std::vector<std::shared_ptr<ArchiveFolderAsset>> created;
    store->PrepareFolders([&](FolderUpdateAction::FolderAction action, std::shared_ptr<ArchiveFolderAsset> folder,
                              std::shared_ptr<ArchiveFolderAsset>) {
        if (action == FolderUpdateAction::FolderCreated)
            created.push_back(folder);
    });
    auto root = store->GetDefaultFolderLocked();
    for (const auto& folder : created) {
        std::shared_ptr<IAssetFolder> at = folder;
        size_t steps = 0;
        while (at && at != std::dynamic_pointer_cast<IAssetFolder>(root) && steps++ <= created.size())
            at = at->GetParentFolder();
        if (!at)
            std::abort();  // cut off from the root
        if (steps > created.size())
            std::abort();  // a circle
    }
    store->AssignItemsToFolders();
    store->CloseStore(nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    const std::filesystem::path folder = ScratchFolder();
    std::filesystem::remove_all(folder);
    const std::filesystem::path archive = folder / kLocation / "Folders" / "00.orv";
    std::filesystem::create_directories(archive.parent_path());
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Replay(folder);
    std::filesystem::remove_all(folder);
    return 0;
}
