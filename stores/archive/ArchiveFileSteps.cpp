#include "stores/archive/ArchiveFileSteps.h"

#include <mutex>

#include "streams/fs/FileSystem.h"
#include "streams/fs/RetryWait.h"

namespace ArchivedStorage {

int ArchiveFileSteps::CheckExists(const DVPath& path, bool* exists, bool* isFolder)
{
    return DVFileSystem::CheckExists(path, exists, isFolder);
}

int ArchiveFileSteps::CreateFolder(const DVPath& path)
{
    return DVFileSystem::CreateFolder(path);
}

int ArchiveFileSteps::CreateFolderTree(const DVPath& path)
{
    return DVFileSystem::CreateFolderTree(path);
}

int ArchiveFileSteps::Rename(const DVPath& from, const DVPath& to)
{
    return DVFileSystem::Rename(from, to);
}

int ArchiveFileSteps::RenameReplacing(const DVPath& from, const DVPath& to)
{
    return DVFileSystem::RenameReplacing(from, to);
}

int ArchiveFileSteps::Remove(const DVPath& path)
{
    return DVFileSystem::Remove(path);
}

int ArchiveFileSteps::RemoveAll(const DVPath& path)
{
    return DVFileSystem::RemoveAll(path);
}

int ArchiveFileSteps::OpenStream(const DVPath& path, std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn>& stream,
                                 int mode)
{
    return DVFileSystem::OpenStream(path, stream, mode);
}

int ArchiveFileSteps::GetDriveQuota(const DVPath& path, uint64_t& used, uint64_t& capacity)
{
    return DVFileSystem::GetDriveQuota(path, used, capacity);
}

int RetryWhileStorageAsks(const std::function<int()>& step)
{
    int status = step();
    for (int call = 1; call < 6 && status == DVFileSystem::Retry; ++call) {
        DVFileSystem::RetryWait(std::chrono::seconds(5));
        status = step();
    }
    return status;
}

namespace {

std::mutex& StepsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ArchiveFileSteps>& CurrentSteps()
{
    static std::shared_ptr<ArchiveFileSteps> steps = std::make_shared<ArchiveFileSteps>();
    return steps;
}

}  // namespace

std::shared_ptr<ArchiveFileSteps> GetArchiveFileSteps()
{
    std::lock_guard<std::mutex> hold(StepsMutex());
    return CurrentSteps();
}

std::shared_ptr<ArchiveFileSteps> SetArchiveFileSteps(std::shared_ptr<ArchiveFileSteps> steps)
{
    std::lock_guard<std::mutex> hold(StepsMutex());
    std::shared_ptr<ArchiveFileSteps> previous = CurrentSteps();
    CurrentSteps() = steps ? std::move(steps) : std::make_shared<ArchiveFileSteps>();
    return previous;
}

}  // namespace ArchivedStorage
