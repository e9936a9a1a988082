// The file steps the archive store takes on its locations: a narrow seam over DVFileSystem, so a
// test can make the n-th rename or open fail without touching the file-system layer itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "streams/DataStream.h"
#include "streams/fs/DVPath.h"

namespace ArchivedStorage {

using DVFileSystem::DVPath;

// Each step answers as its DVFileSystem namesake does (an OperationStatus).
class ArchiveFileSteps {
public:
    virtual ~ArchiveFileSteps() = default;
    virtual int CheckExists(const DVPath& path, bool* exists, bool* isFolder);
    virtual int CreateFolder(const DVPath& path);
    virtual int CreateFolderTree(const DVPath& path);
    virtual int Rename(const DVPath& from, const DVPath& to);
    // NotSupported where the storage has no rename that replaces (everywhere but local files).
    virtual int RenameReplacing(const DVPath& from, const DVPath& to);
    virtual int Remove(const DVPath& path);
    virtual int RemoveAll(const DVPath& path);
    virtual int OpenStream(const DVPath& path, std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn>& stream,
                           int mode);
    virtual int GetDriveQuota(const DVPath& path, uint64_t& used, uint64_t& capacity);
};

// The steps in force for the whole process.
std::shared_ptr<ArchiveFileSteps> GetArchiveFileSteps();
// Null puts the default back. Returns the steps that were in force.
std::shared_ptr<ArchiveFileSteps> SetArchiveFileSteps(std::shared_ptr<ArchiveFileSteps> steps);

// Calls the step again while the storage answers "please retry" (7), pausing 5 seconds between
// calls, at most six calls; the last answer.
int RetryWhileStorageAsks(const std::function<int()>& step);

}  // namespace ArchivedStorage
