// New archive locations for a backup store, made the same way wherever the user adds or replaces
// one (the settings window's "Add Mirror" and the replication page): a unique archive name in
// the picked folder, kept as a full path in the scheme of the picked space.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

#include "streams/fs/DVPath.h"

class DVPathFolderInfoModel;

namespace VMRAppCommon {

class ISpace;
class SpaceStorageLocation;

// Where the folder pickers of a space open by default.
inline constexpr const char* kMirrorArchivesFolder = "Velmoor-Archives";
inline constexpr const char* kAddingMirrorText = "Adding mirror location. Please wait ...";

// "Unable to create mirror in the selected location." and the reason for a result of
// DVFileSystem::MakeUniquePath.
std::string MirrorLocationFailureText(int result);

// "<prefix>-<seconds since 1970>".
std::u16string MirrorArchiveName(const std::u16string& prefix, int64_t seconds);

// The archive path made unique in the folder (nothing is created), and a new location over it in
// the space (state 1, no uid, no override, the full-path flag). The result of MakeUniquePath (1
// done); 0 when the space is not there.
int MakeMirrorLocation(const std::string& spaceUID, const DVFileSystem::DVPath& folder, const std::u16string& prefix,
                       std::shared_ptr<SpaceStorageLocation>& made);

// The same location pointed at another place in the space it was picked in: its uid, priority,
// override and flags kept, state 2 (relocated), the path a full one. Null when the space is gone.
std::shared_ptr<SpaceStorageLocation> RelocatedLocation(const std::string& spaceUID, const DVFileSystem::DVPath& path,
                                                        const SpaceStorageLocation& previous);

// The root a folder picker opens over in a space that is not the local disk, with
// "Velmoor-Archives" made in it unless the space is on FTP (a server may refuse new folders).
DVPathFolderInfoModel* MakeSpacePickerRoot(QObject* parent, ISpace& space);

}  // namespace VMRAppCommon
