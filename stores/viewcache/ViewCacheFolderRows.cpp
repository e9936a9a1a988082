#include "stores/viewcache/ViewCacheFolderRows.h"

#include <charconv>
#include <cstring>
#include <exception>

namespace DraveneMIMEEngineCommon {

namespace {

// The whole text must be a decimal number.
bool ParseFolderRowInteger(const char* text, int64_t& value)
{
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    return error == std::errc() && last == end && last != text;
}

void ReadFolderRowColumns(ViewCacheFolderRowReading& reading, int columns, char** values, char** names)
{
    ViewCacheFolderRow& row = reading.row;
    for (int i = 0; i < columns; ++i) {
        const char* name = names[i];
        const char* value = values[i];
        if (std::strcmp(name, "NAME") == 0) {
            row.name = value ? value : "";
        } else if (std::strcmp(name, "FOLDERUID") == 0) {
            if (value)
                row.folderUid = value;
        } else if (std::strcmp(name, "DEFAULTTYPE") == 0) {
            row.defaultType = 7;
            // The other columns are still read; the caller reports the error.
            if (value && !ParseFolderRowInteger(value, row.defaultType)) {
                row.defaultType = 7;
                reading.error = std::string("DEFAULTTYPE is not a number: ") + value;
            }
        } else {
            int64_t* count = std::strcmp(name, "CONTENTCOUNT") == 0   ? &row.contentCount
                             : std::strcmp(name, "PARTIALCOUNT") == 0 ? &row.partialCount
                             : std::strcmp(name, "DELETEDCOUNT") == 0 ? &row.deletedCount
                                                                      : nullptr;
            if (count && (!value || !ParseFolderRowInteger(value, *count)))
                *count = 0;
        }
    }
}

}  // namespace

int ReadFolderRowCallback(void* context, int columns, char** values, char** names)
{
    auto& reading = *static_cast<ViewCacheFolderRowReading*>(context);
    reading.found = true;
    try {
        ReadFolderRowColumns(reading, columns, values, names);
        return reading.error.empty() ? 0 : 1;
    } catch (const std::exception& error) {
        reading.error = error.what();
        return 1;
    } catch (...) {
        reading.error = "unexpected exception";
        return 1;
    }
}

int CollectRowIdCallback(void* context, int columns, char** values, char** names)
{
    auto& ids = *static_cast<std::vector<int64_t>*>(context);
    for (int i = 0; i < columns; ++i) {
        int64_t id = 0;
        if (std::strcmp(names[i], "ROWID") == 0 && values[i] && ParseFolderRowInteger(values[i], id))
            ids.push_back(id);
    }
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
