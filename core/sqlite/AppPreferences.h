// One key/value preference table ("AppPreferences", optionally ".<suffix>") on one connection.
// Values are stored as bytes; text, numbers and booleans as their text. No value is cached, so a
// write is visible at once to every reader of the table; only the read statement is kept prepared
// (under a lock of its own, reset after every read). Otherwise the object relies on the connection
// being opened in full-mutex mode.
//
// Result codes: 0 success; 2 not bound (or already bound for Open/OpenFile), the file did not
// open, no value given, or SQLite did not finish a write or deletion; 4 the key has no row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/sqlite/SQLiteStatement.h"

struct sqlite3;

namespace DraveneCommon {

class AppPreferences {
public:
    AppPreferences() = default;
    AppPreferences(const AppPreferences&) = delete;
    AppPreferences& operator=(const AppPreferences&) = delete;

    // Binds the connection (not owned) and creates the table. A suffix holding a quote or a
    // backtick is refused with 2, and so is a table that is missing and cannot be made (a full
    // disk, a read-only file): the object stays unbound.
    int Open(sqlite3* db, const std::string& suffix);
    // Creates the table that Open binds for the suffix, when it is missing, without binding it:
    // a caller that writes other tables in one transaction can create it there, and Open then
    // finds it and writes nothing. Same refusals as Open.
    static int CreateTable(sqlite3* db, const std::string& suffix);
    // Opens the file in full-mutex mode and binds it with no suffix. A missing file is created
    // owner-only (0600) whatever the umask, and a file of ours with another mode is given 0600;
    // an empty file is a new one. A file with content that is not a sound database is refused
    // with 2 and a log line naming it, and is left untouched; so is a new file whose table
    // cannot be made (a full disk). One that stays read-only is opened and logged as such. The
    // path is in the system's own form.
    int OpenFile(const std::u16string& path);
    // Closes the connection when this object opened it; unbinds in every case.
    int Close();

    int GetValue(const std::string& key, std::shared_ptr<std::vector<uint8_t>>& value);
    int GetString(const std::string& key, std::string& value);
    // The stored text must be a whole 32-bit decimal number, else boost::bad_lexical_cast.
    int GetInt(const std::string& key, int32_t& value);
    // GetValue<bool>: "0"/"1" with optional sign and leading zeros, else boost::bad_lexical_cast.
    template <typename T>
    int GetValue(const std::string& key, T& value);

    int SetData(const std::string& key, const void* bytes, size_t count);
    int SetString(const std::string& key, const std::string& value);
    int SetValue(const std::string& key, const std::shared_ptr<std::vector<uint8_t>>& value);
    int SetInt(const std::string& key, int32_t value);
    int Remove(const std::string& key);
    int RemoveAll();
    // Drops the table, waiting while a statement of this connection still reads it, then does
    // what Close does. 2 when unbound or when the table could not be dropped.
    int Drop();

    bool IsBound() const { return db_.load() != nullptr; }
    std::string TableName() const { return "AppPreferences" + suffix_; }

private:
    std::string Statement(const char* first, const char* second) const;
    // Prepares, binds the key to ?1 and steps once a statement that changes the table.
    int RunChange(const std::string& sql, const std::string* key, const void* bytes, size_t count);
    // Hands the stored bytes of the key to `take` (nullptr for NULL) while the row is current.
    int ReadValue(const std::string& key, const std::function<void(const uint8_t*, size_t)>& take);
    // Finalises the kept read statement, which must go before the table or connection does.
    void ForgetStatements();
    int CloseHeld();

    // Readers and writers on other threads (workers reading a setting while the program closes)
    // hold the connection shared; binding, closing and dropping hold it alone.
    mutable std::shared_mutex connectionMutex_;
    std::atomic<sqlite3*> db_{nullptr};
    bool ownsConnection_ = false;
    std::string suffix_;
    std::mutex statementMutex_;
    SQLiteStatement select_;
};

template <>
int AppPreferences::GetValue<bool>(const std::string& key, bool& value);

// The application's own settings; start-up binds it to the ".preferences" file.
AppPreferences* GetAppPreferences();

}  // namespace DraveneCommon
