// One view-cache row by its row id, as the finder, previews, printing and tasks fetch it.
#pragma once

#include <cstdint>
#include <memory>

#include "search/FinderRows.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

// folderKind: 1 calendar events, 2 contacts, any other e-mail. Empty when the database is absent,
// the statement does not prepare or the row does not exist. Takes no lock: the caller holds the
// store lock while it uses the store's connection. The row has no store.
DataFinderAssetInfoPtr FetchViewCacheRow(sqlite3* database, int32_t folderKind, int64_t rowId);

// The same under the store's lock, bound to the store; empty for an empty or closed store.
DataFinderAssetInfoPtr CreateSingleRowDataHandler(const std::shared_ptr<DVViewCacheAssetStore>& store,
                                                  int32_t folderKind, int64_t rowId);

}  // namespace DraveneMIMEEngineCommon
