#include "sources/thunderbird/folder/MorkAssetRowWriter.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace DraveneMIMEEngineCommon {

namespace {

constexpr int kValuesPerRow = 12;

#define MORK_ASSET_ROW_INSERT_HEAD                                                                                \
    "INSERT OR REPLACE INTO `TBStore.MorkAssetsV1` "                                                              \
    "(`FOLDERID`,`MSGKEY`,`OFFSET`,`ACTUALSIZE`,`DISKSIZE`,`MSGID`,`TIME`, `DISPLAYDETAIL`, `MORKASSETUID`, "    \
    "`FLAGS`, `STORETOKEN`, `QUERYSTATUS`) VALUES"

const std::string& RunSql()
{
    static const std::string sql = [] {
        std::string text = MORK_ASSET_ROW_INSERT_HEAD;
        for (size_t row = 0; row < MorkAssetRowWriter::kRowsPerStatement; ++row)
            text += row == 0 ? "(?,?,?,?,?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?,?,?,?,?)";
        text += ";";
        return text;
    }();
    return sql;
}

// Text bound without a copy: the row outlives the statement's execution.
int BindStaticText(sqlite3_stmt* statement, int index, const std::string& text)
{
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return SQLITE_TOOBIG;
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

}  // namespace

const char* MorkAssetRowWriter::SingleRowSql()
{
    return MORK_ASSET_ROW_INSERT_HEAD "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12);";
}

#undef MORK_ASSET_ROW_INSERT_HEAD

MorkAssetRowWriter::MorkAssetRowWriter(sqlite3* database, int64_t folderRowId)
    : database_(database), folderRowId_(folderRowId)
{
    pending_.reserve(kRowsPerStatement);
}

void MorkAssetRowWriter::Add(MorkAssetRowValues row)
{
    pending_.push_back(std::move(row));
    if (pending_.size() == kRowsPerStatement)
        WriteRun();
}

void MorkAssetRowWriter::Finish()
{
    for (const auto& row : pending_)
        WriteSingle(row);
    pending_.clear();
}

int MorkAssetRowWriter::BindRow(sqlite3_stmt* statement, int first, const MorkAssetRowValues& row) const
{
    int result = sqlite3_bind_int64(statement, first, folderRowId_);
    const auto bindInt = [&](int offset, int64_t value) {
        if (result == SQLITE_OK)
            result = sqlite3_bind_int64(statement, first + offset, value);
    };
    const auto bindText = [&](int offset, const std::string& value) {
        if (result == SQLITE_OK)
            result = BindStaticText(statement, first + offset, value);
    };
    bindInt(1, row.messageKey);
    bindInt(2, row.offset);
    bindInt(3, row.actualSize);
    bindInt(4, row.diskSize);
    bindText(5, row.messageId);
    bindInt(6, row.time);
    bindText(7, row.displayDetail);
    bindInt(8, row.assetUid);
    bindInt(9, row.flags);
    bindText(10, row.storeToken);
    bindInt(11, row.queryStatus);
    return result;
}

void MorkAssetRowWriter::WriteRun()
{
    if (!run_)
        run_ = DraveneCommon::SQLitePrepareStatement(database_, RunSql().c_str(), -1);
    bool written = false;
    if (run_) {
        sqlite3_stmt* statement = run_.get();
        sqlite3_reset(statement);
        int result = SQLITE_OK;
        for (size_t i = 0; i < pending_.size() && result == SQLITE_OK; ++i)
            result = BindRow(statement, static_cast<int>(i) * kValuesPerRow + 1, pending_[i]);
        if (result == SQLITE_OK) {
            while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            written = result == SQLITE_DONE;
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    // A failed statement wrote none of its rows: each is tried on its own, as before.
    if (!written)
        for (const auto& row : pending_)
            WriteSingle(row);
    pending_.clear();
}

void MorkAssetRowWriter::WriteSingle(const MorkAssetRowValues& row)
{
    if (!single_)
        single_ = DraveneCommon::SQLitePrepareStatement(database_, SingleRowSql(), -1);
    if (!single_)
        return;
    sqlite3_stmt* statement = single_.get();
    sqlite3_reset(statement);
    if (BindRow(statement, 1, row) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

}  // namespace DraveneMIMEEngineCommon
