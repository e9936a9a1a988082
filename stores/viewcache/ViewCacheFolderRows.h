// The sqlite3_exec row readers of the folder table. No exception crosses SQLite's C frames: a
// value that does not convert is recorded in the reading and reported by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// One FoldersV1 row as the folder objects take it.
struct ViewCacheFolderRow {
    std::string name;                      // UTF-8
    std::optional<std::string> folderUid;  // NULL: none
    int64_t defaultType = 7;               // NULL reads as 7; negative marks a deleted folder
    int64_t contentCount = 0;
    int64_t partialCount = 0;
    int64_t deletedCount = 0;
};

struct ViewCacheFolderRowReading {
    ViewCacheFolderRow row;
    bool found = false;
    // The conversion error of a column, when one did not read as a number.
    std::string error;
};

// Context: ViewCacheFolderRowReading*. Columns are taken by exact name; others are ignored.
// Returns non-zero (SQLite stops) after a conversion error, 0 otherwise.
int ReadFolderRowCallback(void* context, int columns, char** values, char** names);

// Context: std::vector<int64_t>*. Appends the column named exactly "ROWID" of each row as a full
// 64-bit integer.
int CollectRowIdCallback(void* context, int columns, char** values, char** names);

}  // namespace DraveneMIMEEngineCommon
