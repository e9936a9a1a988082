#include "core/sqlite/SQLiteIcu.h"

#include <sqlite3.h>

// SQLite's own ICU files, compiled into velmoor_sqlite_icu; fts3_tokenizer.h declares the
// module type, which is only handed on here.
struct sqlite3_tokenizer_module;
extern "C" {
int sqlite3IcuInit(sqlite3* db);
void sqlite3Fts3IcuTokenizerModule(const sqlite3_tokenizer_module** ppModule);
}

namespace DraveneCommon {

int SQLiteRegisterIcu(sqlite3* db)
{
    if (!db)
        return SQLITE_MISUSE;
    int result = sqlite3IcuInit(db);
    if (result != SQLITE_OK)
        return result;
    const sqlite3_tokenizer_module* module = nullptr;
    sqlite3Fts3IcuTokenizerModule(&module);
    // The two-argument fts3_tokenizer() is switched on in the system build; asking keeps it on
    // where a build leaves it to the connection.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 1, nullptr);
    sqlite3_stmt* statement = nullptr;
    result = sqlite3_prepare_v2(db, "SELECT fts3_tokenizer('icu', ?1)", -1, &statement, nullptr);
    if (result == SQLITE_OK) {
        sqlite3_bind_blob(statement, 1, &module, sizeof(module), SQLITE_STATIC);
        result = sqlite3_step(statement) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db);
    }
    sqlite3_finalize(statement);
    return result;
}

}  // namespace DraveneCommon
