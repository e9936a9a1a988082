#include "profiles/engine/LocationFolders.h"

#include <algorithm>
#include <string>
#include <vector>

#include "streams/fs/PathTraits.h"

namespace VMRAppCommon {

namespace {

std::vector<std::u16string> PathElements(const std::u16string& text)
{
    std::vector<std::u16string> elements;
    std::u16string current;
    for (char16_t c : text) {
        if (c == u'\\' || c == u'/') {
            if (!current.empty())
                elements.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        elements.push_back(std::move(current));
    return elements;
}

bool SameStorage(const DVFileSystem::DVPath& a, const DVFileSystem::DVPath& b)
{
    return a.traits == b.traits || (a.traits && b.traits && a.traits->IsEqual(*b.traits));
}

}  // namespace

bool IsInsideLocationFolder(const DVFileSystem::DVPath& folder, const DVFileSystem::DVPath& candidate)
{
    if (!SameStorage(folder, candidate))
        return false;
    const auto outer = PathElements(folder.path);
    const auto inner = PathElements(candidate.path);
    return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

}  // namespace VMRAppCommon
