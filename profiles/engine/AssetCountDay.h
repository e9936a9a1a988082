// Items backed up per day, and the text that keeps them with the running total.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VMRAppCommon {

struct AssetCountDay {
    // The local midnight that begins the day, seconds since 1970.
    uint64_t day = 0;
    uint32_t count = 0;

    // "%08X%08llX" of count then day; fixed-width types, so the text is the same everywhere.
    std::string ToText() const;
    // At most eight digits per field. Returns how many fields were read (0 to 2); fields not
    // read stay as they were.
    int FromText(const std::string& text);
};

// "total:<n>\n" then "day:<record>\n" for each day.
std::string FormatAssetCounts(uint64_t total, const std::vector<AssetCountDay>& days);

// Accepts only a non-empty text whose first line begins with "total:" (any case); otherwise
// returns false and leaves total and days alone. On acceptance the days are replaced by the day
// lines of the text; a total line whose number does not read keeps the total as it was.
bool ParseAssetCounts(const std::string& text, uint64_t& total, std::vector<AssetCountDay>& days);

}  // namespace VMRAppCommon
