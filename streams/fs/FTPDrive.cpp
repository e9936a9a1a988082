/*
 * Holds the settings of one FTP connection, two failure texts under a mutex, and fallback answers
 * for requests that a derived client overrides. The fallbacks report failure through false, 0,
 * null or, for listings, an exception; only the root path is said to exist. A process-wide factory
 * decides which class MakeFTPDrive builds, so it has to be registered before the drives that need
 * it are made.
 */
#include "streams/fs/FTPDrive.h"

#include <mutex>
#include <stdexcept>

FTPDrive::FTPDrive(std::string host, int32_t port, int32_t connectionKind, std::string credentialKey)
    : host_(std::move(host)), port_(port), credentialKey_(std::move(credentialKey)), connectionKind_(connectionKind)
{
}

FTPDrive::~FTPDrive() = default;

std::string FTPDrive::GetFailureText() const
{
    // The returned copy is made before the lock is released, so a concurrent setter cannot change
    // the text while it is read. Each text is locked separately, so reading both may give texts
    // from different requests.
    std::lock_guard<std::mutex> hold(failureLock_);
    return failureText_;
}

void FTPDrive::SetFailureText(std::string text)
{
    std::lock_guard<std::mutex> hold(failureLock_);
    failureText_ = std::move(text);
}

std::string FTPDrive::GetRequestFailureText() const
{
    std::lock_guard<std::mutex> hold(failureLock_);
    return requestFailureText_;
}

void FTPDrive::SetRequestFailureText(std::string text)
{
    std::lock_guard<std::mutex> hold(failureLock_);
    requestFailureText_ = std::move(text);
}

bool FTPDrive::QueryFeatures(bool* /*hasMLST*/)
{
    return false;
}

bool FTPDrive::CheckConnection()
{
    return false;
}

bool FTPDrive::GetEntryInfo(const std::u16string& path, bool& /*isDirectory*/)
{
    // The root always exists; nothing else can be known without a server.
    return path.empty() || path == u"/";
}

std::vector<FTPListEntry> FTPDrive::ListContents(const std::u16string& /*directory*/)
{
    // Throwing keeps a failed listing distinct from an empty folder. The directory iterator
    // catches this and retries before it gives up.
    throw std::runtime_error("FTPDrive::ListContents - unable to get list of directories");
}

bool FTPDrive::CreateDirectories(const std::u16string& /*path*/, bool /*recursive*/)
{
    return false;
}

bool FTPDrive::DeleteFile(const std::u16string& /*path*/)
{
    return false;
}

bool FTPDrive::Rename(const std::u16string& /*from*/, const std::u16string& /*to*/)
{
    return false;
}


uint64_t FTPDrive::GetFileSize(const std::u16string& /*path*/)
{
    return 0;
}

uint64_t FTPDrive::ReadFileBytes(const std::u16string& /*path*/, uint64_t /*offset*/, void* /*buffer*/,
                                 uint64_t /*count*/)
{
    return 0;
}

uint64_t FTPDrive::WriteFileBytes(const std::u16string& /*path*/, uint64_t /*offset*/, const void* /*bytes*/,
                                  uint64_t /*count*/)
{
    return 0;
}

std::shared_ptr<FTPFileTransfer> FTPDrive::OpenFileTransfer(const std::u16string& /*path*/)
{
    return nullptr;
}

namespace {

std::mutex& FTPDriveFactoryMutex()
{
    // Created on first use, so a factory can be registered even during the static initialisation
    // of another source file.
    static std::mutex mutex;
    return mutex;
}

FTPDriveFactory& RegisteredFTPDriveFactory()
{
    static FTPDriveFactory factory;
    return factory;
}

}  // namespace

void SetFTPDriveFactory(FTPDriveFactory factory)
{
    std::lock_guard<std::mutex> hold(FTPDriveFactoryMutex());
    RegisteredFTPDriveFactory() = std::move(factory);
}

std::shared_ptr<FTPDrive> MakeFTPDrive(std::string host, int32_t port, int32_t connectionKind, std::string credentialKey)
{
    // The factory is copied under the lock and called after its release. It may therefore take its
    // time or call these functions itself without a deadlock on the non-recursive mutex.
    FTPDriveFactory factory;
    {
        std::lock_guard<std::mutex> hold(FTPDriveFactoryMutex());
        factory = RegisteredFTPDriveFactory();
    }
    // Registering an empty function brings the base class back; a null returned by a factory
    // reaches the caller unchanged.
    if (factory)
        return factory(std::move(host), port, connectionKind, std::move(credentialKey));
    return std::make_shared<FTPDrive>(std::move(host), port, connectionKind, std::move(credentialKey));
}
