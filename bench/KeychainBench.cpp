// Reading a credential from the key chain against the least that any reader must do (one
// SQLite select of the sealed bytes and an AES-256-CTR decryption of them), and how long an
// unlock takes.

#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agents/security/AppSecurityManager.h"
#include "agents/security/DVSecureKeychainStorage.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/text/StringConversions.h"
#include "streams/AESFilters.h"
#include "streams/security/RSAEncryption.h"

using namespace VMRAppCommon;

namespace {

// Each benchmark works on files in one temporary folder, created by the first call of Folder().
// That call also redirects the configuration directory, so it has to come before a key chain or
// manager is constructed; the benchmarks ensure this by building their file path first.
// BM_KeychainGetValue and BM_KeychainOpen share a file and service name, while the others have
// files of their own.
const std::string kSecret = "ya29.a0AfH6SMBx-an-oauth-access-token-of-typical-length-0123456789";

// A private configuration folder (registry, master key) and key-chain file for the run.
class BenchFolder {
public:
    BenchFolder()
    {
        path_ = std::filesystem::temp_directory_path() / ("velmoor-keychain-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
        // The 1 replaces a value already set, so the user's own configuration folder is not used.
        // The change lasts for the whole process.
        setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~BenchFolder() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

BenchFolder& Folder()
{
    static BenchFolder folder;
    return folder;
}

void BM_KeychainGetValue(benchmark::State& state)
{
    DVSecureKeychainStorage keychain(DraveneStringUtilities::UTF8ToWide((Folder() / "SecureStorage").string()),
                                     "com.orvane.velmoor.bench");
    keychain.SetValue("entry", kSecret);
    for (auto _ : state) {
        // Fresh strings each time, so a value left from the previous read cannot pass for a new
        // one.
        std::string key = "entry", secret;
        benchmark::DoNotOptimize(keychain.GetValue(key, secret, nullptr, false, false, nullptr, nullptr));
        benchmark::DoNotOptimize(secret.data());
    }
}
BENCHMARK(BM_KeychainGetValue);

// The floor: a prepared select of the same kind of row and one EVP decryption of its bytes.
void BM_BareSelectAndDecrypt(benchmark::State& state)
{
    const std::string file = (Folder() / "bare.db").string();
    // The library may call this function several times while it settles the iteration count. A
    // file left over would already hold the table and the row, and KEY is unique.
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase(file, 0, &db);
    sqlite3_exec(db, "CREATE TABLE AppPreferences (KEY TEXT UNIQUE, VALUE BLOB);", nullptr, nullptr, nullptr);
    auto key = DraveneMIMEEngineCommon::GenerateRandomKey();
    std::vector<uint8_t> sealed(kSecret.size() + DraveneMIMEEngineCommon::kAESNonceLength);
    DraveneMIMEEngineCommon::AESEncryptData(reinterpret_cast<const uint8_t*>(kSecret.data()), kSecret.size(),
                                            sealed.data(), sealed.size(), key);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO AppPreferences VALUES('entry', ?1)", -1, &insert, nullptr);
    sqlite3_bind_blob(insert, 1, sealed.data(), static_cast<int>(sealed.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
    sqlite3_stmt* select = nullptr;
    // Prepared once, so parsing the SQL is not in the measured time.
    sqlite3_prepare_v2(db, "SELECT VALUE FROM AppPreferences WHERE KEY=?1", -1, &select, nullptr);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        sqlite3_bind_text(select, 1, "entry", -1, SQLITE_STATIC);
        std::string plain;
        if (sqlite3_step(select) == SQLITE_ROW) {
            // The pointer is valid only until the statement is stepped, reset or finalized, so
            // decryption comes before the reset below.
            auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select, 0));
            const int length = sqlite3_column_bytes(select, 0);
            // The stored nonce fills the first 12 bytes and the zeroed last four count the blocks.
            // The 66 secret bytes take five blocks, counted 0 to 4.
            uint8_t counter[16] = {};
            std::copy(bytes, bytes + 12, counter);
            // CTR mode has no padding, so a 78-byte value yields exactly 66 bytes of text and
            // needs no final call.
            plain.resize(static_cast<size_t>(length - 12));
            int written = 0;
            EVP_DecryptInit_ex(context, EVP_aes_256_ctr(), nullptr, key->data(), counter);
            EVP_DecryptUpdate(context, reinterpret_cast<uint8_t*>(plain.data()), &written, bytes + 12, length - 12);
        }
        // A statement that has been stepped must be reset before the next bind, which would
        // otherwise fail.
        sqlite3_reset(select);
        benchmark::DoNotOptimize(plain.data());
    }
    EVP_CIPHER_CTX_free(context);
    // The statement goes before the connection, as sqlite3_close refuses to close while one is
    // open.
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_BareSelectAndDecrypt);

// A manager on a secured file, from locked to unlocked (the start-up path).
void BM_Unlock(benchmark::State& state)
{
    const std::u16string file = DraveneStringUtilities::UTF8ToWide((Folder() / "KeyChain").string());
    {
        std::string publicPEM, privatePEM;
        DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM);
        // Lives only in this block, so the setup's reference is gone before the timed managers
        // open the file.
        auto setup = std::make_shared<AppSecurityManager>(file);
        setup->SetPublicKey(publicPEM);
        setup->SetPassword("", "launch password");
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A new manager per iteration, so each Unlock starts from the file's state and not from an
        // already unlocked object. Construction is untimed, but the release at the end of the body
        // is timed.
        auto manager = std::make_shared<AppSecurityManager>(file);
        state.ResumeTiming();
        benchmark::DoNotOptimize(manager->Unlock("launch password"));
    }
}
BENCHMARK(BM_Unlock)->Unit(benchmark::kMicrosecond);

// A key chain opened on an existing file: registry read, unprotect, unlock.
void BM_KeychainOpen(benchmark::State& state)
{
    const std::u16string file = DraveneStringUtilities::UTF8ToWide((Folder() / "SecureStorage").string());
    { DVSecureKeychainStorage first(file, "com.orvane.velmoor.bench"); }
    for (auto _ : state) {
        // The destructor runs within the iteration too, so the figure covers opening and closing.
        // The instance before the loop ensures that the file exists even when this benchmark runs
        // alone.
        DVSecureKeychainStorage keychain(file, "com.orvane.velmoor.bench");
        benchmark::DoNotOptimize(&keychain);
    }
}
BENCHMARK(BM_KeychainOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("a credential read beside one select and decryption, and the unlock's time");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
