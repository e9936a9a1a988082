// The cache database of a view-cache store: its tables, the list of detail tables, the selections
// over the FLAGS word, and the upgrade of older layouts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct sqlite3;

namespace DraveneMIMEEngineCommon {

struct DetailTable {
    const char* name;
    int assetType;
};

// Every walk over all detail tables takes them in this order.
inline constexpr std::array<DetailTable, 4> DetailTables {{
    {"MessageDetailsV1", 2},
    {"ContactDetailsV1", 3},
    {"CalendarDetailsV1", 4},
    {"GeneralAssetDetailsV1", 1},
}};

// Selections over FLAGS. The version generation (bits 24 and up) is not capped, so a current row
// is tested with a shift, never with a 32-bit mask that a 256th generation would pass.
namespace ViewCacheFlags {
inline constexpr const char* Current = "(FLAGS >> 24) = 0";
inline constexpr const char* CurrentNotDeleted = "(FLAGS >> 24) = 0 AND (FLAGS & 0x2) = 0";
inline constexpr const char* CurrentDeleted = "(FLAGS >> 24) = 0 AND (FLAGS & 0x2) = 0x2";
inline constexpr const char* CurrentUncached = "(FLAGS >> 24) = 0 AND (FLAGS & 0x6) = 0x4";
// At a past moment every version counts; the expiry decides.
inline constexpr const char* AnyNotDeleted = "(FLAGS & 0x2) = 0";
inline constexpr const char* AnyDeleted = "(FLAGS & 0x2) = 0x2";
inline constexpr const char* AnyUncached = "(FLAGS & 0x6) = 0x4";
}  // namespace ViewCacheFlags

// The layout this build writes.
inline constexpr int32_t kViewCacheSchemaVersion = 220530;

// Runs every creation statement ("IF NOT EXISTS"; results are not examined) and installs the
// always-retry busy handler.
void CreateViewCacheTables(sqlite3* db);

// Brings a cache database of layout `version` (ReadDBSchemaVersion: -1 none, 0 not a number) up
// to the current one inside one savepoint and records the version. Every copy, update and drop is
// checked: on the first failure everything is rolled back, the old layout and version stay, and
// the result is 2. `now` (seconds since 1970) dates the rows copied from the oldest layout.
int UpgradeViewCacheDatabase(sqlite3* db, int32_t version, int64_t now);

// Gives the subject index of a cache at the current layout the word form of the subjects
// (search/query/FullTextWords.h), once: the cache records it under "FULLTEXT_WORD_FORM" in
// DBSchemaInfo. A cache of an older layout gets it from UpgradeViewCacheDatabase instead. Message
// texts are not stored in the cache, so those indexed before keep their form until re-indexed.
// 0, or 2 when a statement failed (then nothing has changed).
int UpgradeFullTextWordForm(sqlite3* db);

// Expires, at the folder's deletion time, every still-live version in a deleted folder. Returns 0.
int ApplyFolderDeletionExpiry(sqlite3* db);

// The SQLite busy handler that asks for one more try, always.
int ViewCacheRetryForever(void* context, int attempts);

}  // namespace DraveneMIMEEngineCommon
