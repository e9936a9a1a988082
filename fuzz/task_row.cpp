// Feeds arbitrary rows to the reader of the task table: rows may be written by an older version,
// another program or a damaged file, and a row names the folder that clearing a task removes.
// The input is split at 0x00 bytes into (name selector, value) pairs; a value starting with 0x01
// stands for NULL.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tasks/AppTaskManager.h"
#include "tasks/TaskText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const names[] = {"ROWID", "TASKCLASSID", "TASKID", "TITLE", "SCHEDULE", "FLAGS", ""};
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    parts.push_back(current);
    std::vector<std::pair<std::string, std::optional<std::string>>> columns;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string name = parts[i].empty() ? "" : names[static_cast<unsigned char>(parts[i][0]) % 7];
        std::optional<std::string> value;
        if (parts[i + 1].empty() || parts[i + 1][0] != '\x01')
            value = parts[i + 1];
        columns.emplace_back(name, value);
    }
    std::string reason;
    auto row = VMRAppCommon::ParseAppTaskRow(columns, reason);
    if (row) {
        // Only ids of the UUID form may name a folder; only the stored bits survive.
        if (!VMRAppCommon::IsTaskIdForm(row->taskId) || (row->flags >> 48) != 0)
            __builtin_trap();
        if (VMRAppCommon::TaskTitleFromUTF8(VMRAppCommon::TaskTitleToUTF8(row->title)) != row->title)
            __builtin_trap();
    } else if (reason.empty()) {
        __builtin_trap();
    }
    return 0;
}
