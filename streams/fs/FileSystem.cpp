#include "streams/fs/FileSystem.h"

#include <boost/filesystem/operations.hpp>
#include <exception>
#include <system_error>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "platform/LocalFileOps.h"
#include "streams/FileData.h"
#include "streams/LockedData.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/FTPDrive.h"
#include "streams/fs/RemoteFileData.h"
#include "streams/fs/RetryWait.h"

namespace DVFileSystem {

using DraveneCommon::LogError;
using namespace DraveneMIMEEngineCommon;

namespace {

namespace bfs = boost::filesystem;

std::string Host(const DVPath& path)
{
    return DVPlatform::ToHostPath(path.path);
}

std::shared_ptr<FTPDrive> FTPDriveOf(const std::shared_ptr<DVPathTraits>& traits)
{
    auto ftp = std::dynamic_pointer_cast<DVPathTraitsFTP>(traits);
    return ftp ? ftp->drive : nullptr;
}

std::shared_ptr<CloudDrive> CloudDriveOf(const std::shared_ptr<DVPathTraits>& traits)
{
    auto cloud = std::dynamic_pointer_cast<DVPathTraitsCloud>(traits);
    return cloud ? cloud->drive : nullptr;
}

// Remote work runs inside this guard: the operations promise never to throw.
template <class Work>
int Guarded(const char* operation, Work&& work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        DV_LOG(LogError, "%s ERROR: DVFileSystem : %s - %s\n", operation, e.what());
    } catch (...) {
        DV_LOG(LogError, "%s ERROR: DVFileSystem : %s - %s\n", operation, "unexpected exception");
    }
    return UnknownError;
}

// Guarded work on the drive a remote path carries; UnknownError when it carries none.
template <class Drive, class Work>
int GuardedOn(const std::shared_ptr<Drive>& drive, const char* operation, Work&& work)
{
    if (!drive)
        return UnknownError;
    return Guarded(operation, [&] { return work(drive); });
}

void LogUnsupported(const char* operation)
{
    DV_LOG(LogError, "%s ERROR: DVFileSystem : %s - Unsupported scheme for operation\n", operation);
}

void ClearReadOnly(const std::string& host)
{
    std::error_code error;
    DVPlatform::AddOwnerWrite(host, error);
    if (error)
        DV_LOG(LogError, "%s ERROR: Unable to change permission on folder - %s\n", error.message().c_str());
}

// A private folder on the local disk, or with its parents for a tree. One that is there already
// is made writable by its owner again; it counts as made for a tree only.
int CreateLocalFolder(const DVPath& path, bool tree)
{
    if (path.path.empty())
        return UnknownError;
    const std::string host = Host(path);
    std::error_code error;
    const bool created = tree ? DVPlatform::CreatePrivateFolderTree(host, error) : DVPlatform::CreatePrivateFolder(host, error);
    if (error) {
        DV_LOG(LogError, "%s ERROR: Unable to create %s - %s\n", tree ? "directories" : "directory",
               error.message().c_str());
        return UnknownError;
    }
    if (created)
        return Success;
    if (tree) {
        boost::system::error_code statusError;
        if (!bfs::is_directory(host, statusError))
            return UnknownError;
    }
    ClearReadOnly(host);
    return tree ? Success : UnknownError;
}

// One folder in a cloud drive, inside a parent that must exist.
int CreateCloudFolder(const std::shared_ptr<DVPathTraits>& traits, const DVPath& path)
{
    return GuardedOn(CloudDriveOf(traits), "CreateFolder", [&](const auto& drive) {
        DVCloudError code = CloudCallSuccess;
        const DVPath parentPath = path.ParentPath();
        auto parent = drive->GetEntityByPath(parentPath.path, &code);
        switch (code) {
        case CloudCallSuccess: break;
        case CloudCallNotFound:
        case CloudCallParentMissing: return int(PathUnavailable);
        default: return MapCloudErrorToStatus(code);
        }
        auto folder = std::dynamic_pointer_cast<CloudDriveFolder>(parent);
        if (!folder)
            return int(UnknownError);
        // The last element of the path, in the file-API code page.
        std::u16string name = path.path;
        while (!name.empty() && name.back() == u'/')
            name.pop_back();
        name = name.substr(name.find_last_of(u'/') + 1);
        if (name.empty())
            return int(UnknownError);
        return drive->CreateFolder(folder, DVPlatform::WideToSystemNarrow(name)) ? int(Success)
                                                                                 : int(UnknownError);
    });
}

// The folder, or with its parents for a tree, on whichever drive the path names.
int MakeFolder(const DVPath& path, bool tree)
{
    const char* operation = tree ? "CreateFolderTree" : "CreateFolder";
    auto traits = path.traits;
    if (!traits)
        return UnknownError;
    switch (traits->scheme) {
    case File:
        return CreateLocalFolder(path, tree);
    case FTP:
        return GuardedOn(FTPDriveOf(traits), operation, [&](const auto& drive) {
            return drive->CreateDirectories(path.path, tree) ? Success : UnknownError;
        });
    case Cloud:
        if (!tree)
            return CreateCloudFolder(traits, path);
        return GuardedOn(CloudDriveOf(traits), operation,
                         [&](const auto& drive) { return drive->CreateFolderTree(path.path) ? Success : UnknownError; });
    default:
        LogUnsupported(operation);
        return UnknownError;
    }
}

}  // namespace

int CheckExists(const DVPath& path, bool* exists, bool* isFolder)
{
    auto traits = path.traits;
    if (!traits || exists == nullptr)
        return UnknownError;
    switch (traits->scheme) {
    case File: {
        boost::system::error_code error;
        const bfs::file_status status = bfs::status(Host(path), error);
        if (status.type() == bfs::status_error)
            return UnknownError;
        *exists = status.type() != bfs::file_not_found;
        if (isFolder != nullptr)
            *isFolder = status.type() == bfs::directory_file;
        return Success;
    }
    case FTP: {
        return GuardedOn(FTPDriveOf(traits), "CheckExists", [&](const auto& drive) {
            bool folder = false;
            const bool found = drive->GetEntryInfo(path.path, folder);
            *exists = found;
            if (isFolder != nullptr)
                *isFolder = found && folder;
            return int(Success);
        });
    }
    case Cloud: {
        return GuardedOn(CloudDriveOf(traits), "CheckExists", [&](const auto& drive) {
            DVCloudError code = CloudCallSuccess;
            auto entity = drive->GetEntityByPath(path.path, &code);
            if (code != CloudCallSuccess && code != CloudCallNotFound) {
                DV_LOG(LogError, "%s ERROR: DVFileSystem : CheckExists - Unexpected cloud error (%ld)\n",
                       static_cast<long>(code));
                return MapCloudErrorToStatus(code);
            }
            *exists = entity != nullptr;
            if (isFolder != nullptr)
                *isFolder = std::dynamic_pointer_cast<CloudDriveFolder>(entity) != nullptr;
            return int(Success);
        });
    }
    default:
        LogUnsupported("CheckExists");
        return UnknownError;
    }
}

int CreateFolder(const DVPath& path)
{
    return MakeFolder(path, false);
}

int CreateFolderTree(const DVPath& path)
{
    return MakeFolder(path, true);
}

int GetDriveQuota(const DVPath& path, uint64_t& used, uint64_t& capacity)
{
    auto traits = path.traits;
    if (!traits)
        return UnknownError;
    int result = UnknownError;
    switch (traits->scheme) {
    case File: {
        boost::system::error_code error;
        const bfs::space_info info = bfs::space(Host(path), error);
        if (error)
            return UnknownError;
        used = info.capacity - info.free;
        capacity = info.capacity;
        result = Success;
        break;
    }
    case FTP:
        result = NotSupported;
        break;
    case Cloud: {
        result = GuardedOn(CloudDriveOf(traits), "GetDriveQuota", [&](const auto& drive) {
            uint64_t cloudUsed = 0;
            uint64_t cloudCapacity = 0;
            if (!drive->GetQuota(cloudUsed, cloudCapacity))
                return int(UnknownError);
            used = cloudUsed;
            capacity = cloudCapacity;
            return int(Success);
        });
        break;
    }
    default:
        return UnknownError;
    }
    if ((result == Success || result == NotSupported) && capacity < used) {
        DV_LOG(LogError, "%s ERROR: DVFileSystem::GetDriveQuota - used > capacity for scheme %d\n",
               static_cast<int>(traits->scheme));
        capacity = used;
    }
    return result;
}

int OpenStream(const DVPath& path, std::shared_ptr<DVDataStreamIn>& stream, int mode)
{
    stream.reset();
    auto traits = path.traits;
    if (!traits)
        return NotSupported;
    const bool reading = mode == 0;
    try {
        switch (traits->scheme) {
        case File:
            if (reading)
                stream = std::make_shared<DVFileDataShared>(path.path);
            else
                stream = std::make_shared<DVFileData>(path.path, 1);
            return Success;
        case FTP: {
            auto drive = FTPDriveOf(traits);
            if (!drive)
                return NotSupported;
            auto data = std::make_shared<DVFTPData>(drive, path.path);
            if (reading) {
                DVDataLock<DVFTPData> lock(data);
                if (data->GetSize_UnLocked() == 0)
                    return FileNotFound;
            }
            stream = std::move(data);
            return Success;
        }
        case Cloud: {
            auto data = std::make_shared<DVCloudData>(path);
            if (reading && !data->File())
                return FileNotFound;
            stream = std::move(data);
            return Success;
        }
        default:
            DV_LOG(LogError, "%s ERROR: DVFileSystem : OpenStream - Unsupported scheme for operation\n");
            return NotSupported;
        }
    } catch (DVCloudError code) {
        DV_LOG(LogError, "%s ERROR: DVFileSystem : OpenStream - Cloud error occurred, unable to open - %ld\n",
               static_cast<long>(code));
        return MapCloudErrorToStatus(code);
    } catch (...) {
    }
    stream.reset();
    bool parentExists = false;
    if (CheckExists(path.ParentPath(), &parentExists) == Success && !parentExists)
        return PathUnavailable;
    if (traits->scheme == File) {
        boost::system::error_code error;
        const bfs::file_status status = bfs::status(Host(path), error);
        if (status.type() == bfs::status_error || status.type() != bfs::file_not_found)
            return PermissionDenied;
        return FileNotFound;
    }
    return Retry;
}

std::shared_ptr<DVDataStreamIn> OpenStreamWithRetry(const DVPath& path, int mode)
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        std::shared_ptr<DVDataStreamIn> stream;
        const int result = OpenStream(path, stream, mode);
        if (result == Success)
            return stream;
        if (result != Retry)
            return nullptr;
        RetryWait(std::chrono::seconds(5));
    }
    return nullptr;
}

int Remove(const DVPath& path)
{
    auto traits = path.traits;
    if (!traits)
        return UnknownError;
    switch (traits->scheme) {
    case File: {
        boost::system::error_code error;
        return bfs::remove(Host(path), error) ? Success : UnknownError;
    }
    case FTP: {
        return GuardedOn(FTPDriveOf(traits), "Remove",
                         [&](const auto& drive) { return drive->DeleteFile(path.path) ? Success : UnknownError; });
    }
    case Cloud: {
        return GuardedOn(CloudDriveOf(traits), "Remove", [&](const auto& drive) {
            DVCloudError code = CloudCallSuccess;
            auto entity = drive->GetEntityByPath(path.path, &code);
            if (!entity)
                return MapCloudErrorToStatus(code);
            if (!std::dynamic_pointer_cast<CloudDriveFile>(entity))
                return int(UnknownError);
            return drive->DeleteFile(entity->id) ? int(Success) : int(UnknownError);
        });
    }
    default:
        LogUnsupported("Remove");
        return UnknownError;
    }
}

int RemoveAll(const DVPath& path)
{
    auto traits = path.traits;
    if (!traits)
        return UnknownError;
    switch (traits->scheme) {
    case File: {
        boost::system::error_code error;
        const auto removed = bfs::remove_all(Host(path), error);
        return !error && removed > 0 ? Success : UnknownError;
    }
    case Cloud: {
        return GuardedOn(CloudDriveOf(traits), "RemoveAll", [&](const auto& drive) {
            DVCloudError code = CloudCallSuccess;
            auto entity = drive->GetEntityByPath(path.path, &code);
            if (code != CloudCallSuccess || !entity)
                return MapCloudErrorToStatus(code);
            return drive->DeleteFile(entity->id) ? int(Success) : int(UnknownError);
        });
    }
    default:
        LogUnsupported("RemoveAll");
        return UnknownError;
    }
}

int Rename(const DVPath& from, const DVPath& to)
{
    auto traits = from.traits;
    if (!traits || !to.traits)
        return UnknownError;
    if (traits != to.traits) {
        DV_LOG(LogError, "%s ERROR: DVFileSystem : Rename between mismatching schemes\n");
        return UnknownError;
    }
    switch (traits->scheme) {
    case File: {
        std::error_code error;
        if (DVPlatform::RenameNoReplace(Host(from), Host(to), error))
            return Success;
        return error == std::errc::file_exists ? NotSupported : UnknownError;
    }
    case FTP: {
        return GuardedOn(FTPDriveOf(traits), "Rename",
                         [&](const auto& drive) { return drive->Rename(from.path, to.path) ? Success : UnknownError; });
    }
    case Cloud: {
        return GuardedOn(CloudDriveOf(traits), "Rename",
                         [&](const auto& drive) { return drive->Rename(from.path, to.path) ? Success : UnknownError; });
    }
    default:
        LogUnsupported("Rename");
        return UnknownError;
    }
}

int RenameReplacing(const DVPath& from, const DVPath& to)
{
    if (!from.traits || !to.traits || from.traits != to.traits)
        return UnknownError;
    if (from.traits->scheme != File)
        return NotSupported;
    boost::system::error_code error;
    boost::filesystem::rename(Host(from), Host(to), error);
    return error ? UnknownError : Success;
}

int MakeUniquePath(const DVPath& folder, const std::u16string& baseName, const std::u16string& extension,
                   DVPath& result)
{
    std::u16string suffix;
    if (!extension.empty())
        suffix = u"." + extension;
    std::u16string name = baseName + suffix;
    for (uint64_t n = 1;; ++n) {
        const DVPath candidate = folder.Combine(name);
        bool exists = false;
        const int checked = CheckExists(candidate, &exists);
        if (checked != Success)
            return checked;
        if (!exists) {
            result = candidate;
            return Success;
        }
        const std::string number = std::to_string(n);
        name = baseName + u" (" + std::u16string(number.begin(), number.end()) + u")" + suffix;
    }
}

}  // namespace DVFileSystem
