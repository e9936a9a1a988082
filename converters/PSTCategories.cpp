/*
 * Reads a multi-valued string property from a PST property bag and turns its non-empty entries
 * into UTF-8, after checking that the tag is known and the property is present.
 */
#include "converters/PSTCategories.h"

#include "core/text/StringConversions.h"
#include "pst/ltp/PropertyObject.h"

namespace DraveneMIMEEngineCommon {

std::vector<std::string> ReadPSTCategories(const pstsdk::const_property_object& bag, uint32_t keywordsTag)
{
    std::vector<std::string> categories;
    if (keywordsTag == 0 || !bag.prop_exists(keywordsTag))
        return categories;
    for (const auto& category : bag.read_mv_string_prop(keywordsTag))
        if (!category.empty())
            categories.push_back(DraveneStringUtilities::WideToUTF8(category));
    return categories;
}

}  // namespace DraveneMIMEEngineCommon
