// Rows of a collection's item table (a stored file that may come from another machine or a damaged
// disk) read into item records, both by the row callback and from stepped statements, with any
// text in any of the columns the reader knows. Checked: an item address that reads gives back the
// same address from its own text.
//
// Input lines: "<column>=<value>|<column>=<value>|..." one row each; "\N" is a NULL value.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteStatement.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionItemRecord.h"
#include "stores/archive/ArchiveFormat.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(by, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return parts;
        at = end + 1;
    }
}

void CheckAddress(const std::string& text)
{
    ArchivedStorage::ArchiveItemAddress address;
    if (!ArchivedStorage::ParseAddressText(text, address))
        return;
    ArchivedStorage::ArchiveItemAddress again;
    if (!ArchivedStorage::ParseAddressText(ArchivedStorage::AddressText(address), again) || !(again == address))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    ItemRecord fromCallbacks;
    const auto lines = Split(std::string(reinterpret_cast<const char*>(data), size), '\n');
    for (size_t i = 0; i < lines.size() && i < 64; ++i) {
        std::vector<std::string> names, values;
        std::vector<char*> namePointers, valuePointers;
        for (const std::string& pair : Split(lines[i], '|')) {
            const size_t equals = pair.find('=');
            if (equals == std::string::npos)
                continue;
            names.push_back(pair.substr(0, equals));
            values.push_back(pair.substr(equals + 1));
            if (names.size() >= 16)
                break;
        }
        for (size_t c = 0; c < names.size(); ++c) {
            namePointers.push_back(names[c].data());
            valuePointers.push_back(values[c] == "\\N" ? nullptr : values[c].data());
            if (names[c] == "ItemUUID")
                CheckAddress(values[c]);
        }
        ItemRecord::Read(&fromCallbacks, static_cast<int>(names.size()), valuePointers.data(), namePointers.data());

        if (names.empty())
            continue;
        // The same row from a stepped statement: a view whose columns carry the input's names.
        std::string view = "CREATE TEMP VIEW IF NOT EXISTS r" + std::to_string(i) + " (";
        for (size_t c = 0; c < names.size(); ++c) {
            std::string quoted;
            for (char ch : names[c])
                quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            view += std::string(c ? ", " : "") + "\"" + quoted + "\"";
        }
        view += ") AS SELECT ";
        for (size_t c = 0; c < names.size(); ++c) {
            std::string quoted;
            for (char ch : values[c])
                quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
            view += std::string(c ? ", " : "") + (valuePointers[c] ? "'" + quoted + "'" : std::string("NULL"));
        }
        if (sqlite3_exec(db, view.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            continue;
        ItemRecord fromStatement;
        ReadItemRecords(DraveneCommon::SQLitePrepare(db, ("SELECT * FROM r" + std::to_string(i)).c_str(), -1),
                        fromStatement);
    }
    sqlite3_close(db);
    return 0;
}
