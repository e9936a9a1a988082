/*
 * Sets up a curl handle for one server connection and decides which SSH host keys to accept.
 * ApplyFTPConnection sets the login, the timeout and, by connection kind, the TLS level or the
 * host key callback. An unknown key is refused but its fingerprint is remembered, so the owner can
 * read it, pass it to Accept and connect again; the second attempt then has the key added to the
 * known hosts file. The fingerprints are guarded by a mutex per check, the file path by one global
 * mutex.
 */
#include "cloud/ftp/FTPConnection.h"

#include <openssl/evp.h>

#include <filesystem>

#include "core/appinfo/IAppInfo.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "streams/transfer/TransferSettings.h"

namespace DraveneMIMEEngineCommon {

// Base64 of the SHA-256 digest without padding, the form OpenSSH prints: 32 bytes encode to 44
// characters, one "=" is dropped, and 43 follow the prefix. A failed digest gives an empty string.
std::string FTPHostKeyCheck::Fingerprint(const unsigned char* key, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(key, length, digest, &digestLength, EVP_sha256(), nullptr) != 1)
        return {};
    unsigned char encoded[2 * EVP_MAX_MD_SIZE];
    const int encodedLength = EVP_EncodeBlock(encoded, digest, static_cast<int>(digestLength));
    std::string text(reinterpret_cast<const char*>(encoded), static_cast<size_t>(encodedLength));
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return "SHA256:" + text;
}

void FTPHostKeyCheck::Accept(const std::string& fingerprint)
{
    std::lock_guard<std::mutex> hold(lock_);
    accepted_ = fingerprint;
}

std::string FTPHostKeyCheck::UnknownFingerprint() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return unknown_;
}

int FTPHostKeyCheck::KeyCallback(CURL* /*easy*/, const curl_khkey* /*known*/, const curl_khkey* found,
                                 curl_khmatch match, void* check)
{
    auto* self = static_cast<FTPHostKeyCheck*>(check);
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    // A changed key is refused before the accepted fingerprint is consulted, so Accept cannot
    // override a mismatch, and `unknown_` is not updated for it. A length of 0 is curl's mark for
    // a base64 text key; the fingerprint needs the raw bytes.
    if (match == CURLKHMATCH_MISMATCH || self == nullptr || found == nullptr || found->len == 0) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: FTPHostKeyCheck::KeyCallback - host key refused\n");
        return CURLKHSTAT_REJECT;
    }
    const std::string fingerprint =
        Fingerprint(reinterpret_cast<const unsigned char*>(found->key), found->len);
    std::lock_guard<std::mutex> hold(self->lock_);
    // The test for empty matters: a failed digest also gives an empty fingerprint, which would
    // equal an `accepted_` that was never set.
    if (!self->accepted_.empty() && fingerprint == self->accepted_)
        return CURLKHSTAT_FINE_ADD_TO_FILE;
    self->unknown_ = fingerprint;
    return CURLKHSTAT_REJECT;
}

namespace {

// Function-local statics are built on first use, so a call during another file's static
// initialization still finds them ready.
std::mutex& KnownHostsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& KnownHostsPath()
{
    static std::string path;
    return path;
}

}  // namespace

// An empty path brings back the default in the application data folder.
void SetFTPKnownHostsFile(std::string path)
{
    std::lock_guard<std::mutex> hold(KnownHostsMutex());
    KnownHostsPath() = std::move(path);
}

std::string GetFTPKnownHostsFile()
{
    std::lock_guard<std::mutex> hold(KnownHostsMutex());
    if (!KnownHostsPath().empty())
        return KnownHostsPath();
    // The host keys the user accepted belong with the rest of the program's data.
    const auto info = VMRAppCommon::GetAppInfo();
    if (!info)
        return {};
    return (std::filesystem::path(DVPlatform::ToHostPath(info->GetAppDataFolder())) / "known_hosts").string();
}

void ApplyFTPConnection(CURL* easy, const FTPConnection& connection)
{
    // Without a user name neither option is touched, so a password on its own is ignored.
    if (!connection.userName.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, connection.userName.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, connection.password.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 15L);
    DVTransfer::ApplyPeerVerification(easy);
    switch (connection.kind) {
    // TLS whenever the server offers it: a server that lists AUTH TLS gets no password in the
    // clear, and one whose certificate cannot be verified is left before the login.
    case 0: curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY)); break;
    // Requires TLS for control and data; a server without it fails the connection instead of
    // falling back.
    case 1: curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)); break;
    case 3: {
        const std::string knownHosts = GetFTPKnownHostsFile();
        if (!knownHosts.empty())
            curl_easy_setopt(easy, CURLOPT_SSH_KNOWNHOSTS, knownHosts.c_str());
        curl_easy_setopt(easy, CURLOPT_SSH_KEYFUNCTION, &FTPHostKeyCheck::KeyCallback);
        // curl copies string options but stores this pointer as it is, so the object behind
        // `hostKeys` must outlive the transfers on this handle. With null, KeyCallback accepts
        // only keys that already match.
        curl_easy_setopt(easy, CURLOPT_SSH_KEYDATA, connection.hostKeys.get());
        break;
    }
    default: break;
    }
}

}  // namespace DraveneMIMEEngineCommon
