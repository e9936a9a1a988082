#include "sources/thunderbird/folder/MorkAssetRecord.h"

#include <sqlite3.h>

#include <stdexcept>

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

// A leading "-" negates modulo 2^32.
uint32_t ReadUInt32(const std::string& text)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(ReadInt64(text)));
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
    const int columns = sqlite3_column_count(statement.get());
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        MorkAssetRecord record;
        for (int c = 0; c < columns; ++c) {
            const std::string name = sqlite3_column_name(statement.get(), c);
            std::string value;
            DraveneCommon::SQLiteColumnText(statement, c, value);
            using TBPathText::EqualsNoCase;
            if (EqualsNoCase(name, "MSGKEY"))
                record.messageKey = ReadUInt32(value);
            else if (EqualsNoCase(name, "TIME"))
                record.time = ReadUInt32(value);
            else if (EqualsNoCase(name, "OFFSET"))
                record.offset = ReadInt64(value);
            else if (EqualsNoCase(name, "ACTUALSIZE"))
                record.actualSize = ReadUInt32(value);
            else if (EqualsNoCase(name, "DISKSIZE"))
                record.diskSize = ReadUInt32(value);
            else if (EqualsNoCase(name, "FLAGS"))
                record.flags = ReadUInt32(value);
            else if (EqualsNoCase(name, "MSGID"))
                record.messageId = value;
            else if (EqualsNoCase(name, "MORKASSETUID"))
                record.assetUid = ReadUInt32(value);
            else if (EqualsNoCase(name, "QUERYSTATUS"))
                record.queryStatus = static_cast<int>(ReadInt64(value));
            else if (EqualsNoCase(name, "DISPLAYDETAIL"))
                record.displayDetail = value;
            else if (EqualsNoCase(name, "STORETOKEN"))
                record.storeToken = value;
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace DraveneMIMEEngineCommon
