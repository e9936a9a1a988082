// Tells a desktop test what the program's key chain keeps under Base64(service "|" account): the
// key chain of a data folder opened as the program opens it (its own password from the registry
// under XDG_CONFIG_HOME). The secret is never printed: it is compared with KEYCHAIN_EXPECTED.
// Prints "ENTRY same", "ENTRY different" or "ENTRY none".
// Usage: KEYCHAIN_EXPECTED=... keychain_entry <data folder> <service> <account>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "agents/security/DVSecureKeychainStorage.h"
#include "platform/HostPath.h"
#include "streams/security/SecureStorageKeys.h"

namespace {

// The program's own name for its key chain.
constexpr char kProgramKeychain[] = "com.orvane.velmoor.standalone";

}  // namespace

int main(int argc, char** argv)
{
    const char* expected = std::getenv("KEYCHAIN_EXPECTED");
    if (argc != 4 || expected == nullptr) {
        std::fprintf(stderr, "usage: KEYCHAIN_EXPECTED=... %s DATA-FOLDER SERVICE ACCOUNT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path file = std::filesystem::path(argv[1]) / "SecureStorage";
    if (!std::filesystem::exists(file)) {
        std::printf("ENTRY none\n");
        return 0;
    }
    VMRAppCommon::DVSecureKeychainStorage keychain(DVPlatform::FromHostPath(file.string()), kProgramKeychain);
    std::string key = DraveneMIMEEngineCommon::JoinAndEncodeBase64(argv[2], argv[3]);
    std::string secret;
    if (keychain.GetValue(key, secret, nullptr, false, false, nullptr, nullptr) != 0) {
        std::printf("ENTRY none\n");
        return 0;
    }
    std::printf("ENTRY %s\n", secret == expected ? "same" : "different");
    return 0;
}
