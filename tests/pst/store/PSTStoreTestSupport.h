// The folder tree of an open store as text: one line per folder, "name count", indented two
// spaces per level, sub-folders in name order.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "assets/AssetFolder.h"
#include "core/text/StringConversions.h"

namespace VelmoorTest {

inline void AppendTreeText(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder, size_t depth,
                           std::string& out)
{
    out += std::string(2 * depth, ' ') + DraveneStringUtilities::WideToUTF8(folder->GetName()) + " " +
           std::to_string(folder->GetAssetCount()) + "\n";
    auto children = folder->GetSubFolders();
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a->GetName() < b->GetName(); });
    for (const auto& child : children)
        AppendTreeText(child, depth + 1, out);
}

inline std::string TreeText(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& root)
{
    std::string out;
    if (root)
        AppendTreeText(root, 0, out);
    return out;
}

}  // namespace VelmoorTest
