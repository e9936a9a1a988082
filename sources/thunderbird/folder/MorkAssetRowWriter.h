// The synchronisation's writes of message rows, several rows per INSERT OR REPLACE statement.
//
// Each execution of a one-row INSERT OR REPLACE into the message table pays for a statement of
// its own: the table's AUTOINCREMENT counter is read and written back, and the pages it touches
// are first copied into the statement journal. A first backup of a large folder writes one row
// per message, so that overhead was most of the synchronisation's time; a statement carrying a
// run of rows pays it once per run. Rows go in in the order they were added, each with the same
// REPLACE rule, so the table ends exactly as after one statement per row. A run whose statement
// fails is written again row by row, so one refused row does not take its neighbours with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/sqlite/SQLiteStatement.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

struct MorkAssetRowValues {
    uint32_t messageKey = 0;
    int64_t offset = 0;
    uint32_t actualSize = 0;
    uint32_t diskSize = 0;
    std::string messageId;
    uint32_t time = 0;
    std::string displayDetail;
    uint32_t assetUid = 0;
    uint32_t flags = 0;
    std::string storeToken;
    int queryStatus = 0;
};

class MorkAssetRowWriter {
public:
    static constexpr size_t kRowsPerStatement = 64;

    // Writes into the connection's message table for the folder's row; the connection must stay
    // open (and inside the caller's savepoint) until Finish.
    MorkAssetRowWriter(sqlite3* database, int64_t folderRowId);
    MorkAssetRowWriter(const MorkAssetRowWriter&) = delete;
    MorkAssetRowWriter& operator=(const MorkAssetRowWriter&) = delete;

    // The next row to write; a full run is written at once.
    void Add(MorkAssetRowValues row);
    // Writes the rows not yet written.
    void Finish();
    // Forgets the rows not yet written.
    void Discard() { pending_.clear(); }

    // The one-row statement, as the folder has always written its rows.
    static const char* SingleRowSql();

private:
    void WriteRun();
    void WriteSingle(const MorkAssetRowValues& row);
    int BindRow(sqlite3_stmt* statement, int first, const MorkAssetRowValues& row) const;

    sqlite3* database_;
    int64_t folderRowId_;
    std::vector<MorkAssetRowValues> pending_;
    DraveneCommon::SQLiteStatement run_;
    DraveneCommon::SQLiteStatement single_;
};

}  // namespace DraveneMIMEEngineCommon
