#include "sources/thunderbird/folder/MorkAssetRecord.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "sources/thunderbird/store/TBPathText.h"

namespace DraveneMIMEEngineCommon {

namespace {

[[noreturn]] void ConversionError()
{
    throw std::runtime_error("Conversion error in TBStore.MorkAssetsV1");
}

// Decimal text with an optional sign; must fit a signed 64-bit value.
int64_t ReadInt64(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        ConversionError();
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            ConversionError();
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (value > (static_cast<uint64_t>(INT64_MAX) + 1 - digit) / 10)
            ConversionError();
        value = value * 10 + digit;
    }
    if (!negative && value > static_cast<uint64_t>(INT64_MAX))
        ConversionError();
    return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

}  // namespace

std::vector<MorkAssetRecord> LoadMorkAssetRecords(sqlite3* database, int64_t folderRowId, const std::string& tail)
{
    std::vector<MorkAssetRecord> records;
    const std::string sql =
        "SELECT * FROM `TBStore.MorkAssetsV1` WHERE `FOLDERID` = " + std::to_string(folderRowId) + tail;
    auto statement = DraveneCommon::SQLitePrepareStatement(database, sql.c_str(), -1);
    if (!statement)
        return records;
    // Columns are matched by name once per statement, not once per row.
    enum Field { Other, RowId, Key, Time, Offset, ActualSize, DiskSize, Flags, MessageId, AssetUid, Status, Detail, Token };
    static constexpr std::pair<const char*, Field> kNames[] = {
        {"MSGKEY", Key},        {"TIME", Time},           {"OFFSET", Offset},      {"ACTUALSIZE", ActualSize},
        {"DISKSIZE", DiskSize}, {"FLAGS", Flags},         {"MSGID", MessageId},    {"MORKASSETUID", AssetUid},
        {"QUERYSTATUS", Status}, {"DISPLAYDETAIL", Detail}, {"STORETOKEN", Token}, {"ROWID", RowId}};
    const int columns = sqlite3_column_count(statement.get());
    std::vector<Field> fields(static_cast<size_t>(std::max(columns, 0)), Other);
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(statement.get(), c);
        for (const auto& [text, field] : kNames)
            if (name && TBPathText::EqualsNoCase(std::string(name), text))
                fields[static_cast<size_t>(c)] = field;
    }
    // The connection's mutex is held for the whole read, so each column is read without taking
    // it again, and the values SQLite hands out stay valid while they are read.
    DraveneCommon::SQLiteLockedSavepoint hold(database, false);
    sqlite3_stmt* const raw = statement.get();
    std::string value;
    const auto readText = [raw](int column, std::string& text) {
        sqlite3_value* const cell = sqlite3_column_value(raw, column);
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        if (bytes)
            text.assign(bytes, static_cast<size_t>(sqlite3_value_bytes(cell)));
        else
            text.clear();
    };
    while (sqlite3_step(raw) == SQLITE_ROW) {
        MorkAssetRecord record;
        for (int c = 0; c < columns; ++c) {
            const Field field = fields[static_cast<size_t>(c)];
            if (field == Other)
                continue;
            if (field == MessageId || field == Detail || field == Token) {
                readText(c, field == MessageId ? record.messageId
                            : field == Detail  ? record.displayDetail
                                               : record.storeToken);
                continue;
            }
            // A stored integer is taken as it is: its decimal text would read back as the same
            // number. Anything else (text, NULL, a real) goes through the text and its checks.
            int64_t number = 0;
            sqlite3_value* const cell = sqlite3_column_value(raw, c);
            if (sqlite3_value_type(cell) == SQLITE_INTEGER) {
                number = sqlite3_value_int64(cell);
            } else {
                readText(c, value);
                number = ReadInt64(value);
            }
            switch (field) {
            case RowId: record.rowId = number; break;
            case Key: record.messageKey = static_cast<uint32_t>(static_cast<uint64_t>(number)); break;
            case Time: record.time = static_cast<uint32_t>(static_cast<uint64_t>(number)); break;
            case Offset: record.offset = number; break;
            case ActualSize: record.actualSize = static_cast<uint32_t>(static_cast<uint64_t>(number)); break;
            case DiskSize: record.diskSize = static_cast<uint32_t>(static_cast<uint64_t>(number)); break;
            case Flags: record.flags = static_cast<uint32_t>(static_cast<uint64_t>(number)); break;
            case AssetUid: record.assetUid = static_cast<uint32_t>(static_cast<uint64_t>(number)); break;
            case Status: record.queryStatus = static_cast<int>(number); break;
            default: break;
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace DraveneMIMEEngineCommon
