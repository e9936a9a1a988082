// One set of file-system operations over local, FTP and cloud paths. They never throw; each
// returns an OperationStatus code (0 also means "nothing was done").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "streams/DataStream.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/OperationStatus.h"

namespace DVFileSystem {

int CheckExists(const DVPath& path, bool* exists, bool* isFolder = nullptr);

// Creates one folder whose parent exists: 1 when created, 0 when it existed already. New local
// folders are private to the user; an existing one only regains its owner's write right.
int CreateFolder(const DVPath& path);

// Creates the folder and every missing parent: 1 when the folder exists afterwards.
int CreateFolderTree(const DVPath& path);

// Outputs keep their values unless the storage answers; capacity is never left below used.
int GetDriveQuota(const DVPath& path, uint64_t& used, uint64_t& capacity);

// Mode 0 opens for reading, anything else for writing. The stream is also a DVDataReadable and a
// DVDataStreamOut.
int OpenStream(const DVPath& path, std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn>& stream, int mode);

// Up to six attempts while the storage answers "retry", pausing 5 seconds after each.
std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn> OpenStreamWithRetry(const DVPath& path, int mode);

// One file (or one empty local folder).
int Remove(const DVPath& path);

// A file or a whole tree; not offered on FTP.
int RemoveAll(const DVPath& path);

// Both paths must share one traits object. Never replaces an existing target: 8 then.
int Rename(const DVPath& from, const DVPath& to);

// Local files only: puts `from` in the place of `to` in one step (rename(2)), replacing it, so a
// reader finds either the old or the new file, never none. 8 (not supported) on other storages.
int RenameReplacing(const DVPath& from, const DVPath& to);

// "name.ext", else "name (1).ext", "name (2).ext", ...: the first that does not exist.
int MakeUniquePath(const DVPath& folder, const std::u16string& baseName, const std::u16string& extension,
                   DVPath& result);

}  // namespace DVFileSystem
