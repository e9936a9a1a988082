// The fixed table behind the code-page registry, in the order in which rows are probed.
#pragma once

#include <cstdint>
#include <span>

namespace DraveneStringUtilities {

struct CodePageRow {
    int32_t codePage;
    int32_t reserved;
    const char* charsetName;
    const char* displayName;
};

// Every row, in stored order. Some rows look like slips and are not: 20127 opens a Windows-1252
// converter, and a few code pages share one charset name.
std::span<const CodePageRow> CodePageTable();

}  // namespace DraveneStringUtilities
