// Helpers of the security tests: the raw rows of a preference file and hexadecimal text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VelmoorTest {

// The stored bytes of one key of the file's "AppPreferences" table; empty when there is none.
inline std::vector<uint8_t> PreferenceBytes(const std::string& file, const std::string& key)
{
    std::vector<uint8_t> bytes;
    sqlite3* db = nullptr;
    // Read-only mode does not create a missing file, so looking never changes what is tested. A
    // missing file, table or key all give an empty result.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT VALUE FROM AppPreferences WHERE KEY=?1", -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
                // The blob belongs to the statement and must be copied before finalize. An empty
                // blob comes as a null pointer with size 0 and gives an empty vector.
                bytes.assign(data, data + sqlite3_column_bytes(statement, 0));
            }
        }
        // Finalizing a null statement does nothing, so a failed prepare needs no branch. It must
        // come before the close, which refuses while statements are open.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return bytes;
}

inline bool SetPreferenceBytes(const std::string& file, const std::string& key, const std::vector<uint8_t>& bytes)
{
    sqlite3* db = nullptr;
    bool done = false;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO AppPreferences(KEY, VALUE) VALUES(?1, ?2)", -1, &statement,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(statement, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            // True only when the row was written. The table is not created here, so a file without
            // it gives false.
            done = sqlite3_step(statement) == SQLITE_DONE;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return done;
}

inline std::string Hex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // High half first, two lower-case digits per byte: 0x0C becomes "0c", and a 12-byte nonce
        // becomes 24 characters.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace VelmoorTest
