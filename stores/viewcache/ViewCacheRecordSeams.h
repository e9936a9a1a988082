// What the flag operations and the journal import take from the copy path and the item records.
// They are the copy path's own functions unless replaced (tests put stand-ins here to make a store
// fail); an emptied function makes the operations that need it report failure (an Action record
// is not stored, a record not imported).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;

namespace DraveneMIMEEngineCommon {

class DVViewCacheAssetFolderMutable;

struct ViewCacheRecordFunctions {
    // StoreActionRecord of the copy path: appends the Action record to the journal and stores it
    // in the backing stores. 0 when stored.
    std::function<int(DVViewCacheAssetFolderMutable& folder, int assetType, const std::string& record)>
        storeActionRecord;
    // ExpireSourceItemVersions of the copy path: the current version of the source item in the
    // folder expires and every version moves one generation back.
    std::function<void(sqlite3* db, const std::string& sourceTrackId, int assetType, int64_t folderRowId)>
        expireSourceItemVersions;
    // Reads an item record text of the asset type (2 EmailInfo, 3 ContactInfo, 4 CalendarInfo) and
    // inserts it under rowId with its side and full-text rows. The new ROWID, 0 or less for none.
    std::function<int64_t(sqlite3* db, int assetType, const std::string& recordText, int64_t rowId)> insertRecordText;
};

void SetViewCacheRecordFunctions(ViewCacheRecordFunctions functions);
// The copy path's functions, which are in place until replaced.
ViewCacheRecordFunctions DefaultViewCacheRecordFunctions();
ViewCacheRecordFunctions GetViewCacheRecordFunctions();

}  // namespace DraveneMIMEEngineCommon
