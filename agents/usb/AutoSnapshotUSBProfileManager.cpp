#include "agents/usb/AutoSnapshotUSBProfileManager.h"

#include <pugixml.hpp>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "agents/IVMRAgentManager.h"
#include "agents/usb/WinUSBDriveWatcher.h"
#include "core/files/RelativePath.h"
#include "core/files/SafeFileNames.h"
#include "core/files/UniqueFilePath.h"
#include "core/log/GlobalLog.h"
#include "core/text/CRC32Identifier.h"
#include "core/text/UUID.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"

namespace VMRAppCommon {

namespace {

bool DriveFileExists(const std::u16string& path, bool& unreadable)
{
    std::error_code error;
    auto state = std::filesystem::status(DVPlatform::ToHostPath(path), error);
    unreadable = error && state.type() != std::filesystem::file_type::not_found;
    return !error && state.type() != std::filesystem::file_type::not_found;
}

// The canonical host form of a path whose last elements may not exist yet.
std::string CanonicalDrivePath(const std::u16string& path)
{
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(DVPlatform::ToHostPath(path), error);
    return error ? std::string() : canonical.string();
}

bool HostPathIsInside(const std::string& inner, const std::string& outer, bool allowEqual)
{
    if (inner.empty() || outer.empty())
        return false;
    if (inner == outer)
        return allowEqual;
    std::string prefix = outer.back() == '/' ? outer : outer + "/";
    return inner.compare(0, prefix.size(), prefix) == 0;
}

// Writes the whole file beside the old one and renames it over it, so that a drive pulled out
// during the write leaves the previous file.
bool ReplaceDriveFile(const std::u16string& path, const std::string& bytes)
{
    std::string host = DVPlatform::ToHostPath(path);
    std::string temporary = host + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (written && std::rename(temporary.c_str(), host.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

}  // namespace

AutoSnapshotUSBProfileManager::AutoSnapshotUSBProfileManager(std::string driveName,
                                                             std::shared_ptr<IUSBSnapshotConfigProvider> provider,
                                                             DraveneMIMEEngineCommon::USBDriveWatcher* watcher)
    : driveName(std::move(driveName)),
      provider(std::move(provider)),
      watcher(watcher != nullptr ? watcher : USBDriveWatcherLocal::WinUSBDriveWatcher::Instance())
{
}

std::u16string AutoSnapshotUSBProfileManager::DriveRoot()
{
    return watcher->GetDriveRootPath(driveName);
}

bool AutoSnapshotUSBProfileManager::ProfileFolderOnDrive(const std::u16string& profileFolder)
{
    return HostPathIsInside(CanonicalDrivePath(profileFolder), CanonicalDrivePath(DriveRoot()), false);
}

std::u16string AutoSnapshotUSBProfileManager::GetProfileFolderPath()
{
    std::lock_guard<std::recursive_mutex> lock(driveLock);
    std::u16string root = DriveRoot();
    // Without a root the path would be relative to the process's folder: nothing may be made there.
    if (root.empty())
        return {};
    std::u16string folder = root + u"/" + DVPlatform::FromUTF8(kProfileFolderName);
    for (auto& character : folder)
        if (character == u'/')
            character = u'\\';
    // A root of its own ("\") gives a doubled separator.
    for (size_t doubled; (doubled = folder.find(u"\\\\")) != std::u16string::npos;)
        folder.erase(doubled, 1);
    return folder;
}

std::u16string AutoSnapshotUSBProfileManager::GetConfigurationFilePath()
{
    std::lock_guard<std::recursive_mutex> lock(driveLock);
    std::u16string folder = GetProfileFolderPath();
    if (folder.empty())
        return {};
    return folder + u"\\" + DVPlatform::FromUTF8(kFileNamePrefix) +
           DVPlatform::FromUTF8(Utilities::CRC32DecimalString(provider->GetManagerUID()));
}

std::u16string AutoSnapshotUSBProfileManager::ResolveExportPath(const std::u16string& profileFolder,
                                                                const std::u16string& exportPath)
{
    if (profileFolder.empty())
        return {};
    if (exportPath.empty())
        return profileFolder;
    // Relative only: no root, no drive or stream colon, no character the host cannot name.
    if (exportPath.front() == u'\\' || exportPath.front() == u'/' ||
        exportPath.find_first_of(std::u16string(u":\0", 2)) != std::u16string::npos)
        return {};
    std::vector<std::u16string> elements;
    size_t start = 0;
    while (start <= exportPath.size()) {
        size_t end = exportPath.find_first_of(u"\\/", start);
        if (end == std::u16string::npos)
            end = exportPath.size();
        std::u16string element = exportPath.substr(start, end - start);
        if (element == u"..") {
            if (elements.empty())
                return {};
            elements.pop_back();
        } else if (!element.empty() && element != u".") {
            elements.push_back(element);
        }
        start = end + 1;
    }
    if (elements.empty())
        return {};
    std::u16string resolved = profileFolder;
    for (const auto& element : elements)
        resolved += u"\\" + element;
    // Links on the drive must not lead out of the folder either.
    std::string canonicalFolder = CanonicalDrivePath(profileFolder);
    if (!HostPathIsInside(CanonicalDrivePath(resolved), canonicalFolder, false))
        return {};
    return resolved;
}

std::shared_ptr<AutoSnapshotAgent> AutoSnapshotUSBProfileManager::FindAgent(const std::string& agentUID,
                                                                            const std::string& profileUID)
{
    for (auto& agent : agents)
        if (agent->profileUID == profileUID && agent->agentUID == agentUID)
            return agent;
    return nullptr;
}

int AutoSnapshotUSBProfileManager::LoadConfiguration()
{
    std::u16string filePath = GetConfigurationFilePath();
    std::lock_guard<std::recursive_mutex> lock(driveLock);
    int result = 2;
    bool unreadable = false;
    if (!filePath.empty() && DriveFileExists(filePath, unreadable)) {
        std::u16string profileFolder = GetProfileFolderPath();
        std::string hostFile = DVPlatform::ToHostPath(filePath);
        // The folder itself must not lead off the drive through a link.
        bool folderOnDrive = ProfileFolderOnDrive(profileFolder);
        pugi::xml_document document;
        if (!folderOnDrive) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: AutoSnapshotUSBProfileManager::LoadConfiguration - the profile folder leads off the "
                   "drive; its configuration is ignored\n");
        } else if (!document.load_file(hostFile.c_str())) {
            // Kept for whoever wants to look at it; the registrations in it are not read.
            std::u16string aside =
                Utilities::MakeUniqueFilePath(profileFolder, filePath.substr(profileFolder.size() + 1), u"unreadable");
            std::error_code error;
            std::filesystem::rename(hostFile, DVPlatform::ToHostPath(aside), error);
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: AutoSnapshotUSBProfileManager::LoadConfiguration - the configuration file does not "
                   "parse and was set aside\n");
            document.reset();
        }
        pugi::xml_node root = document.child("OrvaneUSBProfileConfiguration");
        if (pugi::xml_attribute uid = root.attribute("ConfigurationUID"))
            configurationUID = uid.value();
        std::vector<USBConfigInfo> rows = provider->GetConfigurationProfiles(configurationUID);
        auto agentManager = GetAgentManager();
        for (pugi::xml_node entry : root.children("OrvaneUSBProfile")) {
            std::u16string snapshotFolder;
            if (pugi::xml_node exportPath = entry.child("ProfileExportPath")) {
                snapshotFolder =
                    ResolveExportPath(profileFolder, DVPlatform::SystemNarrowToWide(exportPath.text().get()));
                if (snapshotFolder.empty())
                    DV_LOG(DraveneCommon::LogError,
                           "%s ERROR: AutoSnapshotUSBProfileManager::LoadConfiguration - a ProfileExportPath that "
                           "leads outside the profile folder is ignored\n");
            }
            pugi::xml_node profileNode = entry.child("ProfileUID");
            if (!profileNode || snapshotFolder.empty() || !agentManager)
                continue;
            std::string profileUID = profileNode.text().get();
            bool registered = false;
            for (const auto& row : rows)
                registered = registered || row.ProfileUID == profileUID;
            if (!registered)
                continue;
            pugi::xml_node agentNode = entry.child("AgentUID");
            auto agent = agentNode ? agentManager->GetAgent(agentNode.text().get()) : agentManager->GetLocalAgent();
            auto profileManager = agent ? agent->GetProfileManager() : nullptr;
            auto profile = profileManager ? profileManager->GetProfile(profileUID) : nullptr;
            if (!profile)
                continue;
            // A profile listed twice gets one agent: two would copy into one folder at once.
            if (FindAgent(agent->GetUID(), profile->GetProfileUID()))
                continue;
            agents.push_back(std::make_shared<AutoSnapshotAgent>(agent->GetUID(), profile->GetProfileUID(),
                                                                 snapshotFolder, configurationUID));
        }
        if (folderOnDrive) {
            SaveConfiguration();
            if (agents.empty()) {
                std::filesystem::remove(hostFile);
                configurationUID.clear();
            }
        }
        result = agents.empty() ? 2 : 0;
    }
    if (configurationUID.empty())
        configurationUID = Utilities::GetUUID();
    return result;
}

int AutoSnapshotUSBProfileManager::SaveConfiguration()
{
    std::lock_guard<std::recursive_mutex> lock(driveLock);
    std::u16string profileFolder = GetProfileFolderPath();
    std::u16string filePath = GetConfigurationFilePath();
    if (profileFolder.empty() || filePath.empty()) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: AutoSnapshotUSBProfileManager::SaveConfiguration - the drive has no root path\n");
        return 2;
    }
    if (!ProfileFolderOnDrive(profileFolder)) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: AutoSnapshotUSBProfileManager::SaveConfiguration - the profile folder leads off the drive\n");
        return 2;
    }
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("OrvaneUSBProfileConfiguration");
    root.append_attribute("ConfigurationUID") = configurationUID.c_str();
    for (const auto& agent : agents) {
        pugi::xml_node entry = root.append_child("OrvaneUSBProfile");
        entry.append_child("ProfileUID").text() = agent->profileUID.c_str();
        entry.append_child("AgentUID").text() = agent->agentUID.c_str();
        std::string relative =
            DVPlatform::WideToSystemNarrow(Utilities::MakeRelativePath(profileFolder, agent->targetFolder));
        entry.append_child("ProfileExportPath").text() = relative.c_str();
    }
    std::ostringstream bytes;
    document.save(bytes, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    // The declaration names no encoding, which pugixml would add.
    std::string text = "<?xml version=\"1.0\"?>\n" + bytes.str();
    if (!ReplaceDriveFile(filePath, text)) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: AutoSnapshotUSBProfileManager::SaveConfiguration - the configuration file could not be "
               "written\n");
        return 2;
    }
    return 0;
}

std::shared_ptr<AutoSnapshotAgent> AutoSnapshotUSBProfileManager::AddSnapshotAgent(const std::string& agentUID,
                                                                                   const std::string& profileUID)
{
    std::lock_guard<std::recursive_mutex> lock(driveLock);
    if (auto existing = FindAgent(agentUID, profileUID))
        return existing;
    auto agentManager = GetAgentManager();
    auto agent = agentManager ? agentManager->GetAgent(agentUID) : nullptr;
    auto profileManager = agent ? agent->GetProfileManager() : nullptr;
    auto profile = profileManager ? profileManager->GetProfile(profileUID) : nullptr;
    if (!profile)
        return nullptr;
    std::u16string profileFolder = GetProfileFolderPath();
    if (profileFolder.empty()) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: AutoSnapshotUSBProfileManager::AddSnapshotAgent - the drive has no root path\n");
        return nullptr;
    }
    if (!ProfileFolderOnDrive(profileFolder)) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: AutoSnapshotUSBProfileManager::AddSnapshotAgent - the profile folder leads off the drive\n");
        return nullptr;
    }
    std::u16string snapshotFolder = Utilities::MakeUniqueFilePath(
        profileFolder, Utilities::MakeSafeFileName(profile->GetProfileName(), 0), u"vla");
    std::filesystem::create_directories(DVPlatform::ToHostPath(snapshotFolder));
    auto added = std::make_shared<AutoSnapshotAgent>(agentUID, profileUID, snapshotFolder, configurationUID);
    agents.push_back(added);
    SaveConfiguration();
    return added;
}

std::shared_ptr<AutoSnapshotAgent> AutoSnapshotUSBProfileManager::RemoveSnapshotAgent(const std::string& agentUID,
                                                                                      const std::string& profileUID)
{
    std::lock_guard<std::recursive_mutex> lock(driveLock);
    for (auto found = agents.begin(); found != agents.end(); ++found) {
        if ((*found)->profileUID == profileUID && (*found)->agentUID == agentUID) {
            auto removed = *found;
            agents.erase(found);
            SaveConfiguration();
            return removed;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<AutoSnapshotAgent>> AutoSnapshotUSBProfileManager::GetSnapshotAgents()
{
    std::lock_guard<std::recursive_mutex> lock(driveLock);
    return agents;
}

std::string AutoSnapshotUSBProfileManager::GetConfigurationUID()
{
    std::lock_guard<std::recursive_mutex> lock(driveLock);
    return configurationUID;
}

}  // namespace VMRAppCommon
