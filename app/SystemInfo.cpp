/*
 * Answers questions about the program and the machine by asking DVPlatform and reshaping its
 * results. Both version getters share one helper that logs a missing version, and the folder
 * getters share one that turns a host path into the system's UTF-16 form.
 */
#include "app/SystemInfo.h"

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "platform/KnownFolders.h"
#include "platform/OSInfo.h"
#include "platform/ProductVersion.h"

namespace VMRAppCommon {

namespace {

std::string ProductVersionOrLog()
{
    const std::vector<char> record = ReadVersionFromResource();
    if (record.empty()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Can't obtain ProductName and ProductVersion from resources\n\n");
        return {};
    }
    return std::string(record.begin(), record.end());
}

std::u16string SystemFormOf(const std::filesystem::path& hostPath)
{
    return DVPlatform::FromHostPath(hostPath.string());
}

}  // namespace

std::vector<char> ReadVersionFromResource()
{
    const std::string text = DVPlatform::ProductVersionText();
    return std::vector<char>(text.begin(), text.end());
}

std::string GetProductVersionString()
{
    const std::string version = ProductVersionOrLog();
    // The empty case is settled here, so VersionTextOf only sees a real version. Nothing is
    // cached: each call reads the version again and logs again when it is missing.
    return version.empty() ? std::string() : DVPlatform::VersionTextOf(version);
}

int GetProductBuildNumber()
{
    const std::string version = ProductVersionOrLog();
    return version.empty() ? 0 : DVPlatform::BuildNumberOf(version);
}

bool GetOSInfo(std::string* versionName, std::string* family, std::string* architecture)
{
    return DVPlatform::GetOSInfo(versionName, family, architecture);
}

std::string FormatOSDescription()
{
    std::string versionName, family, architecture;
    GetOSInfo(&versionName, &family, &architecture);
    // Family "Linux", version "12" and architecture "x86_64" give "Linux 12 [x86_64]"; without a
    // version the result is "Linux [x86_64]", with no doubled space.
    std::string text = family;
    if (!versionName.empty())
        text += " " + versionName;
    return text + " [" + architecture + "]";
}

std::u16string GetLocalAppDataPath()
{
    return SystemFormOf(DVPlatform::LocalAppDataFolder());
}

std::u16string GetShellFolderPath(int kind)
{
    if (kind == 0)
        return GetLocalAppDataPath();
    if (kind == 2)
        return SystemFormOf(DVPlatform::DocumentsFolder());
    return SystemFormOf(DVPlatform::RoamingAppDataFolder());
}

}  // namespace VMRAppCommon
