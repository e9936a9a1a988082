// Writes a data folder for the desktop tests before the real program starts: the licence agreement
// accepted, and backup profiles set up through the engine's own start, each over a source the test
// names and backed up once, as the program would have done on an earlier day. Prints one line
// "PROFILE <name>\t<profile's data folder>" per profile, then "SEED 0" (or the failing result).
// Run it with the program's XDG folders: the key chain's own password lives under XDG_CONFIG_HOME.
//
// Arguments: data folder, stores folder, then per profile a source type ("mbox": a folder of mbox
// files, "eml": a folder tree of .eml files, "imap": an account of the loopback server), the
// profile's name and the source folder (for "imap", "PORT:USER:PASSWORD:CA-FILE"; the program is
// to be started trusting the same certificate file). "mbox-archived" seeds an mbox profile that is
// then archived; "mbox-purged" one whose backed-up items are then moved from the collection's
// cache into its storage location, as a later purge does; "mbox-locked" one whose backup store is
// encrypted and whose key is then dropped from the key chain, so that the program starts without it;
// "mbox-protected" one whose backup store is encrypted and whose key stays held. With
// VELMOOR_SEED_PASSWORD set, the application is secured with that password first (the key chain
// keeps store keys only then); the program then asks for it at start.
// "imap-down" is an "imap" profile whose first backup is expected to fail (its server is down): the
// profile is kept with that failure as its last run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QRandomGenerator>
#include <QThread>

#include "core/log/Logger.h"
#include "core/sqlite/AppPreferences.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadTargets.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/StoreInfo.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/VMRProfileBase.h"
#include "streams/MimeLibrary.h"
#include "streams/security/RSAEncryption.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/support/engine/IMAPAccountProfile.h"

namespace {

struct SeededProfile {
    int sourceType = 0;
    std::string name;
    std::filesystem::path source;
    // The "imap" account's text; the source folder is then unused.
    std::string account;
    bool archived = false;
    bool purged = false;
    bool locked = false;
    bool encrypted = false;
    bool serverDown = false;
};

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s DATA STORES [mbox|mbox-archived|mbox-purged|mbox-locked|mbox-protected|eml NAME SOURCE | imap|imap-down NAME PORT:USER:PASSWORD:CA-FILE]...\n", program);
    return 2;
}

// The agreement as the program records it once the user accepted it.
int AcceptAgreement(const std::filesystem::path& data)
{
    auto* preferences = DraveneCommon::GetAppPreferences();
    int result = preferences->OpenFile(DVPlatform::FromHostPath((data / ".preferences").string()));
    if (result == 0)
        result = preferences->SetString("com.orvane.licenseagreed", "true");
    preferences->Close();
    return result;
}

// The backup store encrypted with a key of its own, as the set-up does when the user asks for it.
bool EncryptBackupStore(VMRAppCommon::VMRProfileSetupInfo& setup)
{
    std::string publicPEM, privatePEM;
    if (!DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM))
        return false;
    for (const auto& store : setup.stores) {
        if (!store || store->storeRole != VMRAppCommon::StoreRoleBackup)
            continue;
        auto key = std::make_shared<std::vector<uint8_t>>(32);
        for (auto& byte : *key)
            byte = static_cast<uint8_t>(QRandomGenerator::system()->generate());
        store->securityData = key;
        store->publicKey = std::make_shared<std::string>(publicPEM);
        store->storeFlags |= 1;
        return true;
    }
    return false;
}

// The store's key gone from the key chain, as on another computer the backup is taken to. (Without
// an application password the key chain keeps no store key at all.)
bool DropStoreKey(const std::string& storeUID)
{
    auto security = VMRAppCommon::GetAppSecurityManager();
    if (!security)
        return false;
    const std::string name = VMRAppCommon::StoreKeySecureValueName(storeUID);
    std::shared_ptr<std::vector<uint8_t>> value;
    if (security->GetSecureValue(name, value) == 0 && value && !value->empty())
        security->SetSecureValue(name, nullptr);
    value.reset();
    return security->GetSecureValue(name, value) != 0 || !value || value->empty();
}

int SeedProfiles(const std::filesystem::path& data, const std::filesystem::path& stores,
                 const std::vector<SeededProfile>& profiles)
{
    VelmoorTest::EngineStart engine(data);
    int result = engine.Start();
    if (result != 0) {
        std::fprintf(stderr, "the engine did not start: %d\n", result);
        return result;
    }
    if (const char* password = std::getenv("VELMOOR_SEED_PASSWORD"); password && *password) {
        std::string publicPEM, privatePEM;
        auto security = engine.Security();
        if (!security || !DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM) ||
            security->SetPublicKey(publicPEM) != 0 || security->SetPassword("", password) != 0) {
            std::fprintf(stderr, "the application could not be secured\n");
            return 2;
        }
    }
    for (size_t i = 0; i < profiles.size(); ++i) {
        const SeededProfile& seeded = profiles[i];
        VelmoorTest::MBOXProfileOptions options;
        options.name = DVPlatform::FromHostPath(seeded.name);
        options.sourceType = seeded.sourceType;
        // Distinct per profile; the fixed tails keep the names readable in the stores folder.
        char tail[13];
        std::snprintf(tail, sizeof tail, "%012zu", i);
        options.profileUID = std::string("3f2504e0-4f89-41d3-9a0c-") + tail;
        options.backupStoreUID = std::string("7c9e6679-7425-40de-944b-") + tail;
        const std::filesystem::path where = stores / std::to_string(i);
        const auto setup = seeded.account.empty()
                               ? VelmoorTest::MBOXProfileSetup(seeded.source, where, options)
                               : VelmoorTest::IMAPAccountProfileSetup(*engine.Keychain(), seeded.account, where, options);
        if (!setup) {
            std::fprintf(stderr, "%s: the account could not be set up\n", seeded.name.c_str());
            return 2;
        }
        if ((seeded.locked || seeded.encrypted) && !EncryptBackupStore(*setup)) {
            std::fprintf(stderr, "%s: the backup store could not be made encrypted\n", seeded.name.c_str());
            return 2;
        }
        VMRAppCommon::ProfilePtr profile;
        result = engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile);
        if (result != 0 || !profile) {
            std::fprintf(stderr, "setting up %s failed: %d\n", seeded.name.c_str(), result);
            return result != 0 ? result : -1;
        }
        result = profile->SyncWithSource(true);
        if (seeded.serverDown) {
            if (result == 0) {
                std::fprintf(stderr, "backing up %s succeeded with its server down\n", seeded.name.c_str());
                return 2;
            }
            result = 0;
        }
        if (result != 0) {
            std::fprintf(stderr, "backing up %s failed: %d\n", seeded.name.c_str(), result);
            // The run says why in its log only (a full disk, say); the test's output then shows it.
            if (auto log = profile->GetLogger())
                std::fprintf(stderr, "--- its log\n%s\n", DraveneStringUtilities::WideToUTF8(log->ReadTail(4096)).c_str());
            return result;
        }
        auto base = std::dynamic_pointer_cast<VMRAppCommon::VMRProfileBase>(profile);
        if (seeded.archived && (!base || base->SetFlags(VMRAppCommon::ProfileSourceDetached, true) != 0)) {
            std::fprintf(stderr, "archiving %s failed\n", seeded.name.c_str());
            return 2;
        }
        if (seeded.locked && !DropStoreKey(options.backupStoreUID)) {
            std::fprintf(stderr, "dropping the key of %s failed\n", seeded.name.c_str());
            return 2;
        }
        uint64_t purgedCount = 0;
        if (seeded.purged && (!base || base->DoPurge(purgedCount) != 0)) {
            std::fprintf(stderr, "purging %s failed\n", seeded.name.c_str());
            return 2;
        }
        std::printf("PROFILE %s\t%s\n", seeded.name.c_str(),
                    DVPlatform::ToHostPath(profile->GetDataDirectory()).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (argc - 3) % 3 != 0)
        return Usage(argv[0]);
    std::vector<SeededProfile> profiles;
    for (int i = 3; i < argc; i += 3) {
        SeededProfile seeded;
        if (std::strcmp(argv[i], "mbox") == 0)
            seeded.sourceType = DraveneMIMEEngineCommon::StoreTypeMBOX;
        else if (std::strcmp(argv[i], "mbox-archived") == 0) {
            seeded.sourceType = DraveneMIMEEngineCommon::StoreTypeMBOX;
            seeded.archived = true;
        }
        else if (std::strcmp(argv[i], "mbox-purged") == 0) {
            seeded.sourceType = DraveneMIMEEngineCommon::StoreTypeMBOX;
            seeded.purged = true;
        }
        else if (std::strcmp(argv[i], "mbox-locked") == 0) {
            seeded.sourceType = DraveneMIMEEngineCommon::StoreTypeMBOX;
            seeded.locked = true;
        }
        else if (std::strcmp(argv[i], "mbox-protected") == 0) {
            seeded.sourceType = DraveneMIMEEngineCommon::StoreTypeMBOX;
            seeded.encrypted = true;
        }
        else if (std::strcmp(argv[i], "eml") == 0)
            seeded.sourceType = DraveneMIMEEngineCommon::StoreTypeEML;
        else if (std::strcmp(argv[i], "imap") == 0 && *argv[i + 2])
            seeded.account = argv[i + 2];
        else if (std::strcmp(argv[i], "imap-down") == 0 && *argv[i + 2]) {
            seeded.account = argv[i + 2];
            seeded.serverDown = true;
        }
        else
            return Usage(argv[0]);
        seeded.name = argv[i + 1];
        if (seeded.name.empty())
            return Usage(argv[0]);
        if (!seeded.account.empty()) {
            profiles.push_back(std::move(seeded));
            continue;
        }
        seeded.source = std::filesystem::absolute(argv[i + 2]);
        if (!std::filesystem::is_directory(seeded.source)) {
            std::fprintf(stderr, "%s: no such source folder\n", argv[i + 2]);
            return 2;
        }
        profiles.push_back(std::move(seeded));
    }
    const std::filesystem::path data = std::filesystem::absolute(argv[1]);
    const std::filesystem::path stores = std::filesystem::absolute(argv[2]);
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    std::filesystem::permissions(data, std::filesystem::perms::owner_all, ec);

    QCoreApplication app(argc, argv);
    QObject mainObject;
    QThread notificationThread;
    notificationThread.start();
    notificationThread.moveToThread(&notificationThread);
    DraveneCommon::SetMainThreadObject(&mainObject);
    DraveneCommon::SetNotificationThreadObject(&notificationThread);
    DraveneMIMEEngineCommon::InitMimeLibrary();

    int result = AcceptAgreement(data);
    if (result != 0)
        std::fprintf(stderr, "the agreement could not be recorded: %d\n", result);
    else
        result = SeedProfiles(data, stores, profiles);
    std::printf("SEED %d\n", result);
    std::fflush(stdout);
    DraveneCommon::SetMainThreadObject(nullptr);
    DraveneCommon::SetNotificationThreadObject(nullptr);
    notificationThread.quit();
    notificationThread.wait();
    return result == 0 ? 0 : 1;
}
