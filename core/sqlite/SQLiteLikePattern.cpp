/*
 * Builds the pattern in one pass between two wildcards: 50%_a becomes %50\%\_a%, and empty text
 * gives %%, which matches every non-NULL value.
 */
#include "core/sqlite/SQLiteLikePattern.h"

namespace DraveneCommon {

std::u16string ContainsLikePattern(const std::u16string& text)
{
    std::u16string pattern;
    pattern.reserve(text.size() + 2);
    pattern += u'%';
    for (char16_t c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            pattern += u'\\';
        pattern += c;
    }
    pattern += u'%';
    return pattern;
}

}  // namespace DraveneCommon
