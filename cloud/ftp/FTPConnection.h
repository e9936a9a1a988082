// What every easy handle of one FTP storage space carries, for the drive's commands and the data
// stream's transfers alike: credentials, the connection kind's TLS level, the connect time-out
// and, for SFTP, the check of the server's host key against the known-hosts file.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace DraveneMIMEEngineCommon {

// The host keys of SFTP servers: a key in the known-hosts file goes on; a changed key is
// refused; an unknown key is refused unless the set-up accepted its SHA-256 fingerprint, and is
// then added to the file.
class FTPHostKeyCheck {
public:
    // "SHA256:" and the unpadded Base64 of the digest of the key blob, as OpenSSH shows it.
    static std::string Fingerprint(const unsigned char* key, size_t length);

    void Accept(const std::string& fingerprint);
    // The fingerprint of the last unknown key that was refused; empty when none.
    std::string UnknownFingerprint() const;

    static int KeyCallback(CURL* easy, const curl_khkey* known, const curl_khkey* found, curl_khmatch match,
                           void* check);

private:
    mutable std::mutex lock_;
    std::string accepted_;
    std::string unknown_;
};

// Where SFTP host keys are kept ("known_hosts" in the application-data folder unless set).
void SetFTPKnownHostsFile(std::string path);
std::string GetFTPKnownHostsFile();

struct FTPConnection {
    int32_t kind = 0;
    std::string userName;
    std::string password;
    std::shared_ptr<FTPHostKeyCheck> hostKeys;
};

// The strings are copied by libcurl. TLS verification stays on in every kind.
void ApplyFTPConnection(CURL* easy, const FTPConnection& connection);

}  // namespace DraveneMIMEEngineCommon
