// A security record and a secure value from hostile bytes, read by the security manager as the
// key chain reads its file: nothing may overrun, and a wrong password never opens it.
//
// Input: 4 bytes little-endian record length, the record, then the stored bytes of one secure
// value.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agents/security/AppSecurityManager.h"
#include "assets/PropertyData.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/AESKeys.h"

using namespace VMRAppCommon;

namespace {

const std::string& WorkFile()
{
    static const std::string file = [] {
        char folder[] = "/tmp/velmoor-keychain-fuzz-XXXXXX";
        const char* made = mkdtemp(folder);
        if (made == nullptr)
            return std::string("/tmp/velmoor-keychain-fuzz-SecureStorage");
        static const std::string madeFolder = made;
        std::atexit([] { std::filesystem::remove_all(madeFolder); });
        return madeFolder + "/SecureStorage";
    }();
    return file;
}

void Store(sqlite3* db, const std::string& key, const std::vector<uint8_t>& bytes)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO AppPreferences(KEY, VALUE) VALUES(?1, ?2)", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(statement, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

bool VerifierIs(const std::vector<uint8_t>& record, const std::string& password)
{
    DVPropertyData data(std::make_shared<std::vector<uint8_t>>(record));
    auto [verifier, length] = data.GetRawProperty(AppSecurityPasswordVerifier);
    auto digest = DraveneMIMEEngineCommon::Sha256Digest(DraveneMIMEEngineCommon::DeriveKeyFromPassword(password));
    return verifier != nullptr && length == digest->size() && std::memcmp(verifier, digest->data(), length) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    if (size < 4)
        return 0;
    uint32_t recordLength = 0;
    std::memcpy(&recordLength, data, 4);
    if (recordLength > size - 4)
        recordLength = static_cast<uint32_t>(size - 4);
    const std::vector<uint8_t> record(data + 4, data + 4 + recordLength);
    const std::vector<uint8_t> value(data + 4 + recordLength, data + size);

    std::filesystem::remove(WorkFile());
    {
        AppSecurityManager creator(DraveneStringUtilities::UTF8ToWide(WorkFile()));
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(WorkFile().c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    Store(db, kAppSecurityDataKey, record);
    Store(db, "entry", value);
    sqlite3_close(db);

    AppSecurityManager manager(DraveneStringUtilities::UTF8ToWide(WorkFile()));
    const bool secured = manager.IsSecured();
    const std::string wrong = "not the password";
    if (secured && !VerifierIs(record, wrong)) {
        if (manager.VerifyPassword(wrong) == 0 || manager.Unlock(wrong) == 0)
            __builtin_trap();
        std::shared_ptr<std::vector<uint8_t>> plain;
        if (manager.GetSecureValue("entry", plain) == 0)
            __builtin_trap();
    }
    std::string recovered;
    manager.RecoverPassword("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", recovered);
    manager.Unlock("right");
    std::shared_ptr<std::vector<uint8_t>> plain;
    manager.GetSecureValue("entry", plain);
    if (plain && plain->size() + 12 != value.size())
        __builtin_trap();
    return 0;
}
