// The tags a property block holds, in the order it enumerates them.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/PropertyData.h"

namespace VelmoorAssetsTest {

inline std::vector<uint64_t> TagsOf(DVPropertyData& data)
{
    std::vector<uint64_t> tags;
    data.EnumerateProperties([&](const DVPropertyData::ItemProperty& item, uint64_t) {
        tags.push_back(item.tag);
        return true;
    });
    return tags;
}

}  // namespace VelmoorAssetsTest
