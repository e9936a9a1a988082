// One row of the store's message table as a folder reads it back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace DraveneMIMEEngineCommon {

struct MorkAssetRecord {
    uint32_t messageKey = 0;
    uint32_t time = 0;
    int64_t offset = 0;
    uint32_t actualSize = 0;
    uint32_t diskSize = 0;
    uint32_t flags = 0;
    std::string messageId;
    uint32_t assetUid = 0;
    int queryStatus = 0;
    std::string displayDetail;
    std::string storeToken;
    // The row's `ROWID`: AUTOINCREMENT never hands it to another row while the table exists.
    int64_t rowId = 0;

    std::string AssetId() const { return std::to_string(assetUid); }
};

// Runs "SELECT * FROM `TBStore.MorkAssetsV1` WHERE `FOLDERID` = <row>" followed by `tail` and
// reads each row by column name. A numeric column that is empty, NULL or not a decimal number
// throws std::runtime_error("Conversion error in TBStore.MorkAssetsV1"). Holds the connection's
// mutex while it reads.
std::vector<MorkAssetRecord> LoadMorkAssetRecords(sqlite3* database, int64_t folderRowId, const std::string& tail);

}  // namespace DraveneMIMEEngineCommon
