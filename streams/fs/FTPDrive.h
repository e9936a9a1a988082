// The FTP, FTPS or SFTP connection of one storage space: what the path layer needs to tell two
// connections apart (host and port) and the directory operations it dispatches to. The remote
// operations are virtual; the client that speaks to servers overrides them, and this base answers
// every one of them as failed without contacting anything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "streams/fs/NetworkStatus.h"

// Connection kinds, also stored as the server type of an FTP storage space.
enum FTPConnectionKind : int32_t {
    // "ftp://", the user's "Plain Text": TLS when the server offers it (its certificate checked
    // as for the other kinds), plain FTP only with a server that offers no TLS.
    FTPPlainOrTLS = 0,
    FTPRequireTLS = 1,   // "ftp://", TLS required on control and data connections
    FTPImplicitTLS = 2,  // "ftps://"
    FTPSFTP = 3,         // "sftp://"
};

// One entry of a directory listing.
struct FTPListEntry {
    std::u16string name;
    bool isDirectory = false;
};

// The transfers of one open remote file, supplied by the client that speaks to servers: reads at
// any offset, writes appended to the end of the file, a flush that reports whether every written
// byte reached the server.
class FTPFileTransfer {
public:
    virtual ~FTPFileTransfer() = default;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) = 0;
    // Bytes accepted; 0 once the upload has failed.
    virtual uint64_t Append(const void* bytes, uint64_t count) = 0;
    virtual bool Flush() = 0;
};

class FTPDrive {
public:
    // From a stored configuration: only stores the values, does not connect.
    FTPDrive(std::string host, int32_t port, int32_t connectionKind, std::string credentialKey);
    virtual ~FTPDrive();

    const std::string& GetHost() const { return host_; }
    int32_t GetPort() const { return port_; }
    int32_t GetConnectionKind() const { return connectionKind_; }
    const std::string& GetCredentialKey() const { return credentialKey_; }

    // Assigned by the owner of the drive; called, when set, after requests.
    std::function<void(DVNetwork::OperationStatus)> statusCallback;
    // What the user is to be told of the server beyond that it could not be reached, as the last
    // finished request found it (a certificate that could not be verified); empty when nothing
    // more is known. Set before the status callback hears of the request.
    std::string GetFailureText() const;
    // Why the last finished request failed, in the user's words (the server refused the login,
    // could not be reached, or refused the request itself); empty once a request succeeded. For a
    // log that names a location on the server the items could not be written to.
    std::string GetRequestFailureText() const;

    virtual bool QueryFeatures(bool* hasMLST);
    // One request that only asks whether the server answers, so that the owner's status callback
    // learns what the server is like now.
    virtual bool CheckConnection();
    virtual bool GetEntryInfo(const std::u16string& path, bool& isDirectory);
    // Throws std::runtime_error "FTPDrive::ListContents - unable to get list of directories".
    virtual std::vector<FTPListEntry> ListContents(const std::u16string& directory);
    virtual bool CreateDirectories(const std::u16string& path, bool recursive);
    virtual bool DeleteFile(const std::u16string& path);
    virtual bool Rename(const std::u16string& from, const std::u16string& to);
    // Contents of a remote file for the FTP data stream. The size is 0 for a missing file; reads
    // give fewer bytes than asked only at the end; writes store at the offset, creating the file.
    virtual uint64_t GetFileSize(const std::u16string& path);
    virtual uint64_t ReadFileBytes(const std::u16string& path, uint64_t offset, void* buffer, uint64_t count);
    virtual uint64_t WriteFileBytes(const std::u16string& path, uint64_t offset, const void* bytes, uint64_t count);
    // The streaming transfers of a file; null (this base) makes the data stream use the three
    // operations above.
    virtual std::shared_ptr<FTPFileTransfer> OpenFileTransfer(const std::u16string& path);

protected:
    void SetFailureText(std::string text);
    void SetRequestFailureText(std::string text);

    std::string host_;
    int32_t port_;
    std::string credentialKey_;
    int32_t connectionKind_;

private:
    // Read by views while requests run: never the lock a request holds.
    mutable std::mutex failureLock_;
    std::string failureText_;
    std::string requestFailureText_;
};


// Builds the drive of a stored FTP storage space: the client registered from above, or this
// base when none is.
using FTPDriveFactory =
    std::function<std::shared_ptr<FTPDrive>(std::string host, int32_t port, int32_t connectionKind, std::string credentialKey)>;
void SetFTPDriveFactory(FTPDriveFactory factory);
std::shared_ptr<FTPDrive> MakeFTPDrive(std::string host, int32_t port, int32_t connectionKind, std::string credentialKey);
