/* Loadable form of the program's SQLite additions: the ICU functions and collations, and the FTS
 * tokenizer "icu". The program itself links the same files and registers them on every
 * connection it opens; this module lets the sqlite3 program and Python read its full-text tables. */
#include "sqlite3ext.h"
SQLITE_EXTENSION_INIT3

#include "fts3_tokenizer.h"

int sqlite3IcuInit(sqlite3* db);
void sqlite3Fts3IcuTokenizerModule(sqlite3_tokenizer_module const** ppModule);

int sqlite3_velmooricu_init(sqlite3* db, char** pzErrMsg, const sqlite3_api_routines* pApi)
{
    /* icu.c defines the routine table; its own entry point is not used. */
    sqlite3_api = pApi;
    int rc = sqlite3IcuInit(db);
    if (rc != SQLITE_OK)
        return rc;
    const sqlite3_tokenizer_module* module = 0;
    sqlite3Fts3IcuTokenizerModule(&module);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 1, (int*)0);
    sqlite3_stmt* statement = 0;
    rc = sqlite3_prepare_v2(db, "SELECT fts3_tokenizer('icu', ?1)", -1, &statement, 0);
    if (rc == SQLITE_OK) {
        sqlite3_bind_blob(statement, 1, &module, sizeof(module), SQLITE_STATIC);
        rc = sqlite3_step(statement) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db);
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_OK && pzErrMsg)
        *pzErrMsg = sqlite3_mprintf("registering the tokenizer \"icu\" failed: %s", sqlite3_errmsg(db));
    return rc;
}
