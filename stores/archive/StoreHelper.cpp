#include "stores/archive/StoreHelper.h"

#include <cstdio>
#include <vector>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "streams/fs/LargestElementInDirectory.h"
#include "streams/fs/OperationStatus.h"

namespace ArchivedStorage {

using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;
using DraveneMIMEEngineCommon::StorageLocation;
using DVFileSystem::DVPath;

namespace {

// No store grows deeper than eight digit pairs; the descent of a damaged tree stops there too.
constexpr int kMaxProbedLevels = 255;

std::vector<std::string> SplitRelative(const std::string& relative)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t cut = relative.find('/', start);
        const std::string part = relative.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        if (!part.empty())
            parts.push_back(part);
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    return parts;
}

std::string JoinRelative(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + "/" + b;
}

std::string Narrow(const DVPath& path)
{
    return DVPlatform::WideToSystemNarrow(path.path);
}

}  // namespace

std::string GetItemTypeFolderName(int itemType)
{
    switch (itemType) {
    case 51: return "Folders";
    case 101: return "Mails";
    case 102: return "Contacts";
    case 103: return "Calenders";
    case 104: return "Notes";
    default: return {};
    }
}

DVPath CombineRelative(const DVPath& base, const std::string& relative)
{
    DVPath result = base;
    for (const std::string& part : SplitRelative(relative))
        result = result.Combine(part);
    return result;
}

std::string StoreHelper::ArchiveIdToHex(uint64_t archiveId)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(archiveId));
    std::string hex = text;
    if (hex.size() % 2 != 0)
        hex.insert(hex.begin(), '0');
    return hex;
}

std::string StoreHelper::MakeArchivePath(int itemType, uint8_t depth, uint64_t archiveId)
{
    const std::string hex = ArchiveIdToHex(archiveId);
    std::string chain;
    int remaining = depth;
    for (int position = static_cast<int>(hex.size()) - 4; position >= 0; position -= 2, --remaining)
        chain = JoinRelative(hex.substr(position, 2), chain);
    for (; remaining > 0; --remaining)
        chain = JoinRelative("00", chain);
    return JoinRelative(JoinRelative(GetItemTypeFolderName(itemType), chain), hex + ".orv");
}

std::string StoreHelper::FindArchivePath(const std::shared_ptr<StorageLocation>& location, const std::string& base,
                                         uint64_t archiveId)
{
    const std::string hex = ArchiveIdToHex(archiveId);
    std::string result = base;
    std::string chain;
    int position = static_cast<int>(hex.size()) - 4;
    for (int level = 0; level <= kMaxProbedLevels; ++level) {
        if (CheckFileExists(location, JoinRelative(base, chain), true) != 1)
            return result;
        result = JoinRelative(JoinRelative(base, chain), hex + ".orv");
        if (position >= 0) {
            chain = JoinRelative(hex.substr(position, 2), chain);
            position -= 2;
        } else {
            chain = JoinRelative("00", chain);
        }
    }
    return result;
}

int StoreHelper::CheckFileExists(const std::shared_ptr<StorageLocation>& location, const std::string& relative,
                                 bool expectFolder)
{
    const DVPath full = CombineRelative(location->GetDataPath(), relative);
    bool exists = false;
    bool isFolder = false;
    const int status = RetryWhileStorageAsks(
        [&] { return GetArchiveFileSteps()->CheckExists(full, &exists, &isFolder); });
    if (status != DVFileSystem::Success)
        return status;
    return exists && isFolder == expectFolder ? 1 : 0;
}

bool StoreHelper::SplitHeirarchy(const DVPath& category)
{
    auto steps = GetArchiveFileSteps();
    const DVPath temp = category.ParentPath().Combine("_00_");
    if (steps->Rename(category, temp) != DVFileSystem::Success) {
        DV_LOG(LogError, "%s ERROR: StoreHelper : Unable to split heirarchy\n");
        bool exists = false;
        if (steps->CheckExists(temp, &exists, nullptr) == DVFileSystem::Success && exists)
            DV_LOG(LogError, "%s ERROR: StoreHelper : %s already exists\n", Narrow(temp).c_str());
        return false;
    }
    const int created = steps->CreateFolder(category);
    if (created != DVFileSystem::Success) {
        DV_LOG(LogError, "%s ERROR: StoreHelper : Unable to split heirarchy, revert back path.\n");
        steps->Rename(temp, category);
        return false;
    }
    if (steps->Rename(temp, category.Combine("00")) != DVFileSystem::Success) {
        DV_LOG(LogError, "%s ERROR: StoreHelper : Unable to split heirarchy, delete path and revert back path.\n");
        steps->RemoveAll(category);
        steps->Rename(temp, category);
        return false;
    }
    DV_LOG(LogDiagnostic, "%s StoreHelper: SplitHeirarchy success for %s.\n", Narrow(category).c_str());
    return true;
}

bool StoreHelper::SplitHeirarchyForType(const std::shared_ptr<StorageLocation>& location, int itemType)
{
    return SplitHeirarchy(location->GetDataPath().Combine(GetItemTypeFolderName(itemType)));
}

bool StoreHelper::FindLastArchive(const DVPath& category, uint64_t* lastArchive, int* levels)
{
    DVPath path = category;
    uint64_t prefix = 0;
    int walked = 0;
    int64_t folderMax = -1;
    int64_t fileMax = -1;
    for (int level = 0; level <= kMaxProbedLevels; ++level) {
        const uint64_t upper = prefix | 0xFF;
        if (!DVFileSystem::LargestElementInDirectory(path, 0, upper > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(upper),
                                                     folderMax, fileMax))
            return false;
        if (folderMax < 0)
            break;
        path = path.Combine(ArchiveIdToHex(static_cast<uint64_t>(folderMax)));
        ++walked;
        prefix = (prefix | static_cast<uint64_t>(folderMax)) << 8;
    }
    if (lastArchive)
        *lastArchive = fileMax >= 0 ? static_cast<uint64_t>(fileMax) : prefix;
    if (levels)
        *levels = walked;
    return true;
}

bool StoreHelper::ArchiveIdRange(uint8_t depth, const std::string& subPath, uint64_t& lowest, uint64_t& highest)
{
    int remaining = depth + 1;
    uint64_t bits = 0;
    for (const std::string& part : SplitRelative(subPath)) {
        bits = (bits << 8) | std::strtoull(part.c_str(), nullptr, 16);
        --remaining;
    }
    lowest = highest = bits;
    for (; remaining > 0; --remaining) {
        lowest <<= 8;
        highest = highest * 256 + 255;
    }
    return true;
}

}  // namespace ArchivedStorage
