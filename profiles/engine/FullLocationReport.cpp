#include "profiles/engine/FullLocationReport.h"

#include <filesystem>
#include <system_error>

#include "assets/StorageLocation.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "streams/fs/PathTraits.h"
#include "stores/archive/ArchiveCollectionStore.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;

// Whole megabytes, rounded up: "needs 1 MB" for a few bytes, never "needs 0 MB".
std::u16string Megabytes(uint64_t bytes)
{
    return DraveneStringUtilities::UTF8ToWide(std::to_string((bytes + kMegabyte - 1) / kMegabyte)) + u" MB";
}

// The bytes of the files below a folder of this computer; 0 when it cannot be read.
uint64_t FolderBytes(const std::u16string& path)
{
    uint64_t sum = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(DVPlatform::ToHostPath(path), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const auto size = it->file_size(sizeError);
            if (!sizeError)
                sum += size;
        }
    }
    return sum;
}

}  // namespace

FullLocationReport DescribeFullLocations(const std::vector<std::shared_ptr<ArchiveCollectionStore>>& stores)
{
    FullLocationReport report;
    auto& lines = report.lines;
    for (const auto& store : stores) {
        if (!store || !store->GetStorageLocation())
            continue;
        // The cache's archives are what the locations are to take: the room they need.
        const DVFileSystem::DVPath cache = store->GetStorageLocation()->GetDataPath().Combine("tmp");
        const uint64_t needed = cache.GetScheme() == DVFileSystem::File ? FolderBytes(cache.path) : 0;
        for (const auto& [uuid, member] : store->GetLocationStores()) {
            const auto location = member ? member->GetStorageLocation() : nullptr;
            if (!location)
                continue;
            const DVFileSystem::DVPath root = location->GetPath();
            // An FTP location the items could not be written to is named with the reason its
            // drive keeps: a certificate that could not be verified, else what its last request
            // met (the login refused, the server gone, the folder refusing the files).
            std::string failure = DVFileSystem::StorageFailureText(root.traits.get());
            if (failure.empty())
                failure = DVFileSystem::StorageRequestFailureText(root.traits.get());
            if (!failure.empty())
                lines.push_back(u"[Error] The backup location " + StorageLocationDisplayName(root) +
                                u" could not be used. " + DraveneStringUtilities::UTF8ToWide(failure));
            // A server or a cloud drive does not tell how much room it has left.
            if (root.GetScheme() != DVFileSystem::File)
                continue;
            const std::u16string name = StorageLocationDisplayName(root);
            std::error_code error;
            const auto space = fs::space(DVPlatform::ToHostPath(root.path), error);
            if (error || needed == 0 || space.available >= needed)
                continue;
            lines.push_back(u"[Error] The backup location " + name + u" is full: the items waiting need about " +
                            Megabytes(needed) + u" and " + Megabytes(space.available) +
                            u" are free there. Free at least " + Megabytes(needed - space.available) +
                            u" there or add another location.");
            report.full = true;
        }
    }
    return report;
}

}  // namespace VMRAppCommon
