// A recovery key file from hostile bytes, read as the launch password's recovery reads it and
// handed to the security manager of a secured application: nothing may overrun, and no key but
// the saved one ever yields a password.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "agents/security/AppSecurityManager.h"
#include "agents/security/RecoveryKeyFile.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/security/RSAEncryption.h"

using namespace VMRAppCommon;

namespace {

constexpr char kPassword[] = "the application password";

struct Secured {
    std::filesystem::path folder;
    std::shared_ptr<AppSecurityManager> manager;
    std::string privateKey;
};

Secured& Setup()
{
    static Secured secured = [] {
        Secured made;
        char folder[] = "/tmp/velmoor-recovery-fuzz-XXXXXX";
        const char* name = mkdtemp(folder);
        made.folder = name != nullptr ? name : "/tmp";
        static const std::filesystem::path remove = made.folder;
        std::atexit([] { std::filesystem::remove_all(remove); });
        std::string publicKey;
        if (!DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicKey, made.privateKey))
            std::abort();
        made.manager =
            std::make_shared<AppSecurityManager>(DraveneStringUtilities::UTF8ToWide((made.folder / "KeyChain").string()));
        if (made.manager->SetPublicKey(publicKey) != 0 || made.manager->SetPassword("", kPassword) != 0)
            std::abort();
        return made;
    }();
    return secured;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    Secured& secured = Setup();
    const auto file = secured.folder / "recovery.key";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string text;
    if (!ReadRecoveryKeyFile(file, text)) {
        if (size <= kLargestRecoveryKeyFile)
            std::abort();  // a readable file within the bound must be read
        return 0;
    }
    if (text.size() != size)
        std::abort();
    std::string recovered;
    if (secured.manager->RecoverPassword(text, recovered) == 0 && recovered != kPassword)
        std::abort();
    return 0;
}
