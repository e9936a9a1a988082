#include "core/files/RelativePath.h"

#include <vector>

namespace Utilities {

namespace {

// The root ("\" or "/") is an element of its own; empty elements (doubled or trailing
// separators) are not elements.
std::vector<std::u16string> Elements(const std::u16string& path, char16_t separator)
{
    std::vector<std::u16string> elements;
    size_t start = 0;
    if (!path.empty() && (path[0] == u'\\' || path[0] == u'/')) {
        elements.emplace_back(1, separator);
        start = 1;
    }
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string::npos)
            end = path.size();
        if (end > start)
            elements.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return elements;
}

}  // namespace

std::u16string MakeRelativePath(std::u16string base, std::u16string target)
{
    bool slashOnly = base.find(u'\\') == std::u16string::npos && target.find(u'\\') == std::u16string::npos &&
                     (base.find(u'/') != std::u16string::npos || target.find(u'/') != std::u16string::npos);
    char16_t separator = slashOnly ? u'/' : u'\\';
    auto from = Elements(base, separator);
    auto to = Elements(target, separator);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    std::u16string result;
    auto append = [&](const std::u16string& element) {
        if (!result.empty())
            result.push_back(separator);
        result += element;
    };
    for (size_t i = common; i < from.size(); ++i)
        append(u"..");
    for (size_t i = common; i < to.size(); ++i)
        append(to[i]);
    return result;
}

}  // namespace Utilities
