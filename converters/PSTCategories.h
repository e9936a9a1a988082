// The categories of a PST or OST item, as the appointment and contact cards write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pstsdk {
class const_property_object;
}

namespace DraveneMIMEEngineCommon {

// The entries of the item's Keywords list as UTF-8, in order; none when `keywordsTag` is 0 (the
// file has no such named property) or the item has no list. An empty entry is no category, and a
// card's text list cannot carry one, so it is left out.
std::vector<std::string> ReadPSTCategories(const pstsdk::const_property_object& bag, uint32_t keywordsTag);

}  // namespace DraveneMIMEEngineCommon
