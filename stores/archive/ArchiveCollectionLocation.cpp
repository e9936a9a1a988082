// The collection's own location: beside its database file, or, for a collection that lives only
// in memory, in a private folder of the system's temporary folder that the store removes.
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "platform/HostPath.h"
#include "platform/LocalFileOps.h"
#include "platform/Random.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/fs/PathTraits.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::LogError;
using DVFileSystem::DVPath;

namespace {

constexpr int kTempFolderAttempts = 16;

// "%%%%-%%%%-%%%%-%%%%" with random hexadecimal digits.
std::string RandomFolderName()
{
    uint8_t bytes[8] = {};
    if (!DVPlatform::SecureRandomBytes(bytes, sizeof(bytes)))
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 8; ++i) {
        if (i > 0 && i % 2 == 0)
            name.push_back('-');
        name.push_back(digits[bytes[i] >> 4]);
        name.push_back(digits[bytes[i] & 0xF]);
    }
    return name;
}

// A new folder that nobody else made or can enter; its mkdir fails when the name is taken, so a
// folder planted there in advance is never used.
std::filesystem::path MakePrivateTempFolder()
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    for (int attempt = 0; attempt < kTempFolderAttempts; ++attempt) {
        const std::string name = RandomFolderName();
        if (name.empty())
            return {};
        const std::filesystem::path folder = base / name;
        if (DVPlatform::CreatePrivateFolder(folder.string(), error))
            return folder;
        if (error != std::errc::file_exists)
            return {};
    }
    return {};
}

}  // namespace

std::shared_ptr<StorageLocation> MakeCollectionLocation(const std::u16string& databasePath, const std::u16string& name)
{
    auto traits = std::make_shared<DVFileSystem::DVPathTraitsFile>();
    if (databasePath != u":memory:") {
        const DVPath root = DVPath(traits, databasePath).ParentPath();
        return MakeLocalStorageLocation(root.path, 0, 0, StorageInUse, DraveneStringUtilities::WideToUTF8(name), 0);
    }
    const std::filesystem::path folder = MakePrivateTempFolder();
    const std::string id = Utilities::GetUUID();
    if (folder.empty() || id.empty()) {
        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore - Unable to create the temporary store folder.\n");
        // A location over no folder: the opening fails on it.
        return MakeLocalStorageLocation(u"", 0, 0, StorageInaccessible, id, 0);
    }
    const std::filesystem::path root = folder / "temp.vlm";
    std::error_code error;
    DVPlatform::CreatePrivateFolderTree((root / id).string(), error);
    return MakeLocalStorageLocation(DVPlatform::FromHostPath(root.string()), 0, 0, StorageInUse, id, 0);
}

}  // namespace DraveneMIMEEngineCommon
