// Folder creation and renaming on the host with the guarantees the file-system layer promises:
// new folders are private to the user, existing folders only ever gain the owner's write right,
// and a rename never replaces what is already at the target.
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace DVPlatform {

// Creates one folder with mode 0700 whatever the umask. True when it was created; false with a clear
// error when it already existed as a folder; false with the error otherwise.
bool CreatePrivateFolder(const std::string& hostPath, std::error_code& error);

// Creates the folder and every missing parent, each new one private to its owner. True when at
// least one folder was created.
bool CreatePrivateFolderTree(const std::string& hostPath, std::error_code& error);

// Lets the owner write into an existing folder; nobody else gains anything.
void AddOwnerWrite(const std::string& hostPath, std::error_code& error);

// Renames atomically, refusing with std::errc::file_exists when the target exists.
bool RenameNoReplace(const std::string& from, const std::string& to, std::error_code& error);

// Puts on disk the data and names of a whole tree copied into the folder (its regular files, its
// folders, the folder itself and its name in the folder above), before the originals of the copy
// are deleted. Writing of every file is started first and waited for after, on several threads,
// so the disk works on all of them at once. False with the first error when an entry cannot be
// opened or flushed, or the tree is deeper than copies go.
bool FlushFolderTree(const std::string& hostFolder, std::error_code& error);
// The same for several trees at once: every file of all of them is started before the first wait.
bool FlushFolderTrees(const std::vector<std::string>& hostFolders, std::error_code& error);
// Only starts the writing of the tree's regular files, so that a FlushFolderTree later, after
// other work, finds most of it on disk. Entries that cannot be read are passed over; the flush
// that must follow reports them.
void StartFolderTreeWriteback(const std::string& hostFolder) noexcept;

}  // namespace DVPlatform
