#include "platform/HostRegistry.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/HostConfigFolder.h"
#include "platform/PrivateFile.h"

namespace DVPlatform {

namespace {

constexpr int kBusyTimeoutMs = 5000;

const char* RootName(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    }
    return "HKEY_CURRENT_USER";
}

struct Database {
    sqlite3* handle = nullptr;
    ~Database()
    {
        if (handle)
            sqlite3_close_v2(handle);
    }
};

struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement()
    {
        if (handle)
            sqlite3_finalize(handle);
    }
};

// The file is made owner-only and writable before SQLite first opens it; SQLite gives its journal
// files the database file's permissions.
bool PrepareFile(const std::filesystem::path& file)
{
    return EnsureHostConfigFolder() && PreparePrivateFile(file);
}

bool OpenForWriting(Database& db)
{
    const std::filesystem::path file = HostRegistryFile();
    if (!PrepareFile(file))
        return false;
    if (sqlite3_open_v2(file.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db.handle, kBusyTimeoutMs);
    return sqlite3_exec(db.handle,
                        "CREATE TABLE IF NOT EXISTS RegistryValues ("
                        "Root TEXT NOT NULL, SubKey TEXT NOT NULL, Name TEXT NOT NULL, "
                        "Type INTEGER NOT NULL, Data BLOB NOT NULL, PRIMARY KEY (Root, SubKey, Name))",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool BindKey(Statement& statement, RegistryRoot root, const std::string& subKey, const std::string& name)
{
    return sqlite3_bind_text(statement.handle, 1, RootName(root), -1, SQLITE_STATIC) == SQLITE_OK &&
           sqlite3_bind_text(statement.handle, 2, subKey.data(), static_cast<int>(subKey.size()), SQLITE_STATIC) ==
               SQLITE_OK &&
           sqlite3_bind_text(statement.handle, 3, name.data(), static_cast<int>(name.size()), SQLITE_STATIC) ==
               SQLITE_OK;
}

bool HasValuesTable(sqlite3* db, bool& present)
{
    Statement statement;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'RegistryValues'", -1,
                           &statement.handle, nullptr) != SQLITE_OK)
        return false;
    const int rc = sqlite3_step(statement.handle);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return false;
    present = rc == SQLITE_ROW;
    return true;
}

}  // namespace

std::filesystem::path HostRegistryFile()
{
    return HostConfigFolder() / "registry.db";
}

HostStoreStatus ReadHostRegistryValue(RegistryRoot root, WStringView subKey, WStringView name,
                                      std::vector<uint8_t>& data, uint32_t* type)
{
    const std::filesystem::path file = HostRegistryFile();
    struct stat info {};
    if (stat(file.c_str(), &info) != 0)
        return errno == ENOENT ? HostStoreStatus::Absent : HostStoreStatus::Unavailable;

    Database db;
    if (sqlite3_open_v2(file.c_str(), &db.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
        return HostStoreStatus::Unavailable;
    sqlite3_busy_timeout(db.handle, kBusyTimeoutMs);
    bool present = false;
    if (!HasValuesTable(db.handle, present))
        return HostStoreStatus::Unavailable;
    if (!present)
        return HostStoreStatus::Absent;

    Statement statement;
    if (sqlite3_prepare_v2(db.handle, "SELECT Type, Data FROM RegistryValues WHERE Root = ?1 AND SubKey = ?2 AND Name = ?3",
                           -1, &statement.handle, nullptr) != SQLITE_OK)
        return HostStoreStatus::Unavailable;
    const std::string subKeyText = ToUTF8(subKey), nameText = ToUTF8(name);
    if (!BindKey(statement, root, subKeyText, nameText))
        return HostStoreStatus::Unavailable;
    const int rc = sqlite3_step(statement.handle);
    if (rc == SQLITE_DONE)
        return HostStoreStatus::Absent;
    if (rc != SQLITE_ROW)
        return HostStoreStatus::Unavailable;
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement.handle, 1));
    const int length = sqlite3_column_bytes(statement.handle, 1);
    data.assign(bytes, bytes + (bytes ? length : 0));
    if (type)
        *type = static_cast<uint32_t>(sqlite3_column_int64(statement.handle, 0));
    return HostStoreStatus::Found;
}

bool WriteHostRegistryValue(RegistryRoot root, WStringView subKey, uint32_t type, WStringView name,
                            const std::vector<uint8_t>& data)
{
    if (data.size() > static_cast<size_t>(INT32_MAX))
        return false;
    Database db;
    if (!OpenForWriting(db))
        return false;
    Statement statement;
    if (sqlite3_prepare_v2(db.handle,
                           "INSERT OR REPLACE INTO RegistryValues (Root, SubKey, Name, Type, Data) "
                           "VALUES (?1, ?2, ?3, ?4, ?5)",
                           -1, &statement.handle, nullptr) != SQLITE_OK)
        return false;
    const std::string subKeyText = ToUTF8(subKey), nameText = ToUTF8(name);
    static const uint8_t kNoBytes = 0;
    return BindKey(statement, root, subKeyText, nameText) &&
           sqlite3_bind_int64(statement.handle, 4, type) == SQLITE_OK &&
           sqlite3_bind_blob(statement.handle, 5, data.empty() ? &kNoBytes : data.data(),
                             static_cast<int>(data.size()), SQLITE_STATIC) == SQLITE_OK &&
           sqlite3_step(statement.handle) == SQLITE_DONE;
}

bool DeleteHostRegistryValue(RegistryRoot root, WStringView subKey, WStringView name)
{
    struct stat info {};
    if (stat(HostRegistryFile().c_str(), &info) != 0 && errno == ENOENT)
        return true;
    Database db;
    if (!OpenForWriting(db))
        return false;
    Statement statement;
    if (sqlite3_prepare_v2(db.handle, "DELETE FROM RegistryValues WHERE Root = ?1 AND SubKey = ?2 AND Name = ?3", -1,
                           &statement.handle, nullptr) != SQLITE_OK)
        return false;
    const std::string subKeyText = ToUTF8(subKey), nameText = ToUTF8(name);
    return BindKey(statement, root, subKeyText, nameText) && sqlite3_step(statement.handle) == SQLITE_DONE;
}

}  // namespace DVPlatform
