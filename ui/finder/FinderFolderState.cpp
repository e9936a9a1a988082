#include "ui/finder/FinderFolderState.h"

#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"

std::string FinderFolderStateKey(const std::u16string& storePath)
{
    std::u16string path = storePath;
    auto isSeparator = [](char16_t c) { return c == u'/' || c == u'\\'; };
    // The store's own name, then the separators before it, leave its folder at the end.
    while (!path.empty() && isSeparator(path.back()))
        path.pop_back();
    while (!path.empty() && !isSeparator(path.back()))
        path.pop_back();
    while (!path.empty() && isSeparator(path.back()))
        path.pop_back();
    size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1]))
        --start;
    const std::u16string folder = path.substr(start);
    if (folder.empty())
        return {};
    return "com.orvane.folderstate." + DVPlatform::WideToSystemNarrow(folder);
}

std::optional<std::vector<uint64_t>> ReadFinderFolderState(DraveneCommon::AppPreferences& preferences,
                                                           const std::u16string& storePath)
{
    const std::string key = FinderFolderStateKey(storePath);
    if (key.empty() || !preferences.IsBound())
        return std::nullopt;
    std::shared_ptr<std::vector<uint8_t>> value;
    if (preferences.GetValue(key, value) != 0 || !value || value->empty() || value->size() % 8 != 0)
        return std::nullopt;
    std::vector<uint64_t> ids;
    for (size_t at = 0; at < value->size(); at += 8) {
        uint64_t id = 0;
        for (int byte = 7; byte >= 0; --byte)
            id = (id << 8) | (*value)[at + static_cast<size_t>(byte)];
        ids.push_back(id);
    }
    return ids;
}

void WriteFinderFolderState(DraveneCommon::AppPreferences& preferences, const std::u16string& storePath,
                            const std::vector<uint64_t>& folderRowIds)
{
    const std::string key = FinderFolderStateKey(storePath);
    if (key.empty() || !preferences.IsBound())
        return;
    std::vector<uint8_t> bytes;
    bytes.reserve(folderRowIds.size() * 8);
    for (uint64_t id : folderRowIds)
        for (int byte = 0; byte < 8; ++byte)
            bytes.push_back(static_cast<uint8_t>(id >> (8 * byte)));
    preferences.SetData(key, bytes.data(), bytes.size());
}
