// SQLite's ICU additions, registered on every connection the program opens: the ICU functions
// and collations (upper, lower, regexp, icu_load_collation) and the FTS tokenizer "icu" that the
// full-text tables of the view cache are declared with. The system library carries neither.
#pragma once

struct sqlite3;

namespace DraveneCommon {

// SQLite's code: SQLITE_OK when both are registered.
int SQLiteRegisterIcu(sqlite3* db);

}  // namespace DraveneCommon
