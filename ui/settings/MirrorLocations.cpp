#include "ui/settings/MirrorLocations.h"

#include <ctime>
#include <string>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "assets/StorageLocation.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/OperationStatus.h"
#include "ui/framework/FolderSelectModels.h"

namespace VMRAppCommon {

namespace {

constexpr int kNewLocationState = 1;
constexpr int kRelocatedLocationState = 2;

}  // namespace

std::string MirrorLocationFailureText(int result)
{
    std::string text = "Unable to create mirror in the selected location.";
    switch (result) {
    case DVFileSystem::Unauthorized:
        return text + "Authentication failed for path.";
    case DVFileSystem::PermissionDenied:
        return text + "Permission Denied.";
    case DVFileSystem::DiskFull:
        return text + "Selected path is full.";
    case DVFileSystem::Retry:
        return text + "Please retry after some time.";
    default:
        return text;
    }
}

std::u16string MirrorArchiveName(const std::u16string& prefix, int64_t seconds)
{
    const std::string digits = std::to_string(seconds);
    return prefix + u"-" + std::u16string(digits.begin(), digits.end());
}

int MakeMirrorLocation(const std::string& spaceUID, const DVFileSystem::DVPath& folder, const std::u16string& prefix,
                       std::shared_ptr<SpaceStorageLocation>& made)
{
    made.reset();
    auto spaces = GetSpaceManager();
    auto space = spaces ? spaces->GetSpace(spaceUID) : nullptr;
    if (!space || !folder.traits)
        return DVFileSystem::UnknownError;
    const auto seconds = static_cast<int64_t>(std::time(nullptr));
    DVFileSystem::DVPath unique;
    const int result = DVFileSystem::MakeUniquePath(folder, MirrorArchiveName(prefix, seconds), u"vlm", unique);
    if (result != DVFileSystem::Success)
        return result;
    // The picked path already holds the space's own folder: kept whole, never joined to it again.
    made = std::make_shared<SpaceStorageLocation>(space, unique.path, 0, 0, kNewLocationState, std::string(), 0,
                                                  kLocationPathIsFull);
    return result;
}

std::shared_ptr<SpaceStorageLocation> RelocatedLocation(const std::string& spaceUID, const DVFileSystem::DVPath& path,
                                                        const SpaceStorageLocation& previous)
{
    auto spaces = GetSpaceManager();
    auto space = spaces ? spaces->GetSpace(spaceUID) : nullptr;
    if (!space || !path.traits)
        return nullptr;
    return std::make_shared<SpaceStorageLocation>(space, path.path, 0, previous.priority, kRelocatedLocationState,
                                                  previous.locationId, previous.GetReplicationModeOverride(),
                                                  previous.flags | kLocationPathIsFull);
}

DVPathFolderInfoModel* MakeSpacePickerRoot(QObject* parent, ISpace& space)
{
    auto* root = new DVPathFolderInfoModel(parent, space.GetLocation());
    if (space.GetCloudProvider() != DraveneMIMEEngineCommon::ProviderFTP)
        root->createSubFolder(QString::fromLatin1(kMirrorArchivesFolder));
    return root;
}

}  // namespace VMRAppCommon
