#include "ui/framework/UpdatePackage.h"

#include "ui/framework/BoundedTransferTargets.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace VMRAppCommon {

namespace {

std::string UserCacheFolder()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return cache;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.cache";
    return {};
}

bool EndsWithExe(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".exe";
}

}  // namespace

bool MakePrivateUpdateFolder(std::string& folder)
{
    const std::string cache = UserCacheFolder();
    if (cache.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(cache, error);
    std::string pattern = cache + "/velmoor-update-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return false;
    ::chmod(pattern.c_str(), 0700);
    folder = pattern;
    return true;
}

bool VerifyUpdateSignature(const std::string& publicKeyPEM, const std::string& filePath,
                           const std::vector<uint8_t>& signature)
{
    if (publicKeyPEM.empty() || signature.size() != kUpdateSignatureBytes)
        return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKeyPEM.data(), static_cast<int>(publicKeyPEM.size())),
                                                  &BIO_free);
    if (!bio)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                            &EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(filePath, error);
    if (error || size > kUpdateMaxBytes)
        return false;
    // Ed25519 signs the message in one piece.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream in(filePath, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes.data(), bytes.size()) == 1;
}

bool IsPlainEntryName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F)
            return false;
    }
    return name.find("..") == std::string::npos;
}

std::string ExtractInstaller(const std::string& packagePath, const std::string& folder)
{
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(packagePath.c_str(), ZIP_RDONLY, &error),
                                                           &zip_discard);
    if (!archive)
        return {};
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < entries; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
            continue;
        if (!(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE) || !stat.name)
            continue;
        const std::string name = stat.name;
        if (!EndsWithExe(name))
            continue;
        // The first installer entry decides: a name that would leave the folder means no installer.
        if (!IsPlainEntryName(name) || stat.size > kUpdateMaxBytes)
            return {};
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0), &zip_fclose);
        if (!entry)
            return {};
        ExclusiveFileOut out(folder, name, stat.size);
        if (!out.IsOpen())
            return {};
        std::vector<char> buffer(64 * 1024);
        uint64_t total = 0;
        bool sound = true;
        for (;;) {
            const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (got < 0) {
                sound = false;
                break;
            }
            if (got == 0)
                break;
            total += static_cast<uint64_t>(got);
            // The entry's own size bounds what is written, whatever the data says.
            if (total > stat.size || out.Write_UnLocked(buffer.data(), static_cast<uint64_t>(got)) != static_cast<uint64_t>(got)) {
                sound = false;
                break;
            }
        }
        sound = out.Close() && sound && total == stat.size;
        if (!sound) {
            std::error_code ignored;
            std::filesystem::remove(out.Path(), ignored);
            return {};
        }
        return out.Path();
    }
    return {};
}

void RemoveUpdateFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace VMRAppCommon
