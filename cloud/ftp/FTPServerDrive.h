// The FTP, FTPS or SFTP client behind an FTP storage space: the directory operations of the path
// layer as libcurl quote commands on one shared handle, and the streaming file transfers of the
// FTP data stream.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/ftp/CurlHandleLock.h"
#include "cloud/ftp/FTPConnection.h"
#include "streams/fs/FTPDrive.h"

class FTPServerDrive : public FTPDrive, public std::enable_shared_from_this<FTPServerDrive> {
public:
    // From the set-up: the credential key is made of the service id and the user name, and the
    // password is held until SaveCredentials.
    FTPServerDrive(std::string host, int32_t port, int32_t connectionKind, const std::string& userName,
                   std::string password, const std::string& serviceId);
    // From a stored configuration: the password is read from the key chain when needed.
    FTPServerDrive(std::string host, int32_t port, int32_t connectionKind, std::string credentialKey);
    ~FTPServerDrive() override;

    bool QueryFeatures(bool* hasMLST) override;
    bool CheckConnection() override;
    bool GetEntryInfo(const std::u16string& path, bool& isDirectory) override;
    std::vector<FTPListEntry> ListContents(const std::u16string& directory) override;
    bool CreateDirectories(const std::u16string& path, bool recursive) override;
    bool DeleteFile(const std::u16string& path) override;
    bool Rename(const std::u16string& from, const std::u16string& to) override;
    std::shared_ptr<FTPFileTransfer> OpenFileTransfer(const std::u16string& path) override;

    // Stores the held password in the key chain under the credential key.
    bool SaveCredentials();

    std::string GetBaseURL() const;
    std::string GetUserName() const;
    // The lower-cased FEAT reply; empty until FEAT has succeeded.
    std::string GetFeatureText();
    // libcurl's description of why the last request failed; empty after a success.
    std::string GetLastErrorText();
    // True when the last request failed because the server's certificate is not signed by an
    // authority this system trusts (a self-signed one among them).
    bool LastFailureIsUntrustedCertificate();
    // Tells the owner's status callback, when one is set, what a finished request showed of the
    // server, and keeps what the user is to be told of it. `reason` is libcurl's description of a
    // failure when the request's handle kept one.
    void ReportOutcome(CURLcode result, const std::string& reason = {});
    // User name, password (held, else from the key chain), kind and host-key check.
    DraveneMIMEEngineCommon::FTPConnection GetConnection();

    // SFTP: the fingerprint of an unknown host key the last connection refused, which the set-up
    // shows the user, and its acceptance.
    std::string GetUnknownHostKeyFingerprint() const;
    void AcceptHostKey(const std::string& fingerprint);

protected:
    CurlHandleLock AcquireHandle();

private:
    struct Reply {
        CURLcode result = CURLE_OK;
        long code = 0;
        std::string headers;
    };
    // One request on the shared handle: the quote list after the UTF-8 announcement when it
    // applies; no body unless `listing` receives one.
    Reply RunCommands(const std::vector<std::string>& commands, bool announceUTF8,
                      const std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut>& listing = nullptr,
                      const std::string& urlPath = {});
    bool AnnouncesUTF8();

    std::string password_;
    std::shared_ptr<CurlW> handle_;
    std::recursive_mutex lock_;
    char errorText_[CURL_ERROR_SIZE] = {};
    CURLcode lastResult_ = CURLE_OK;
    std::string featureText_;
    std::shared_ptr<DraveneMIMEEngineCommon::FTPHostKeyCheck> hostKeys_;
};

// Makes the path layer's stored FTP spaces use this client.
void RegisterFTPServerDrive();
