#include "profiles/engine/LocationFolders.h"

#include <algorithm>
#include <string>
#include <vector>

#include <map>

#include "assets/StorageLocation.h"
#include "streams/fs/PathTraits.h"

#include <unicode/uchar.h>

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

bool SameElementIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return x == y || u_foldCase(x, U_FOLD_CASE_DEFAULT) == u_foldCase(y, U_FOLD_CASE_DEFAULT);
           });
}

}  // namespace

bool IsLocalPathWithinFolder(const std::u16string& folder, const std::u16string& candidate,
                             std::u16string& remainder)
{
    const auto outer = PathElements(folder);
    const auto inner = PathElements(candidate);
    if (outer.empty() || inner.size() < outer.size() ||
        !std::equal(outer.begin(), outer.end(), inner.begin(), SameElementIgnoringCase))
        return false;
    remainder.clear();
    for (size_t i = outer.size(); i < inner.size(); ++i) {
        if (!remainder.empty())
            remainder += u'\\';
        remainder += inner[i];
    }
    return true;
}

bool IsInsideLocationFolder(const DVFileSystem::DVPath& folder, const DVFileSystem::DVPath& candidate)
{
    if (!SameStorage(folder, candidate))
        return false;
    const auto outer = PathElements(folder.path);
    const auto inner = PathElements(candidate.path);
    return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

bool CompareStoreLocations(const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>>& current,
                           const std::vector<StoreLocationChanges::Location>& replacements,
                           StoreLocationChanges& changes)
{
    changes = {};
    std::map<std::string, StoreLocationChanges::Location> left;
    for (const auto& location : current)
        if (auto storage = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::StorageLocation>(location))
            left[storage->locationId] = storage;
    for (const auto& location : replacements) {
        if (!location)
            continue;
        auto found = left.find(location->locationId);
        if (found == left.end()) {
            changes.added.push_back(location);
            continue;
        }
        const DVFileSystem::DVPath oldPath = found->second->GetDataPath();
        const DVFileSystem::DVPath newPath = location->GetDataPath();
        if (oldPath != newPath && IsInsideLocationFolder(oldPath, newPath))
            return false;
        changes.kept.emplace_back(found->second, location);
        left.erase(found);
    }
    for (const auto& [uid, location] : left)
        changes.removed.push_back(location);
    return true;
}

}  // namespace VMRAppCommon
