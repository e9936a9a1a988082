#include "ui/workflows/MailClientProfiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/log/GlobalLog.h"
#include "platform/KnownFolders.h"
#include "sources/thunderbird/discovery/FolderCache.h"

namespace VMRAppCommon {

namespace fs = std::filesystem;

namespace {

constexpr char kProfilesIni[] = "profiles.ini";

bool IsFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

std::u16string FindMozillaProfileRoot(MozillaClient client, const std::u16string& homeFolder)
{
    std::vector<fs::path> candidates;
    if (client == MozillaClient::Thunderbird) {
        for (const auto& root : DraveneMIMEEngineCommon::MozillaProfileRoots(homeFolder))
            candidates.emplace_back(root);
    } else {
        for (const char* name : {"PostboxApp", "Postbox"}) {
            candidates.push_back(DVPlatform::RoamingAppDataFolder() / name);
            candidates.push_back(DVPlatform::LocalAppDataFolder() / name);
        }
    }
    for (const auto& candidate : candidates) {
        if (IsFile(candidate / kProfilesIni))
            return candidate.u16string();
    }
    return {};
}

bool ReadMozillaProfiles(const std::u16string& root,
                         std::vector<DraveneMIMEEngineCommon::MozillaProfileEntry>& profiles)
{
    if (root.empty())
        return false;
    std::ifstream input(fs::path(root) / kProfilesIni, std::ios::binary);
    if (!input)
        return false;
    try {
        DraveneMIMEEngineCommon::FindMozillaProfiles(input, profiles, root);
    } catch (const fs::filesystem_error& error) {
        // The profiles read before the failing test stay listed.
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to check a Mozilla profile folder - %s\n", error.what());
    }
    return true;
}

bool IsPortableThunderbirdProfile(const std::u16string& folder)
{
    return !folder.empty() && DraveneMIMEEngineCommon::IsMailClientProfileFolder(fs::path(folder));
}

}  // namespace VMRAppCommon
