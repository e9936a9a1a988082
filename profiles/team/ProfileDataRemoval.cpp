#include "profiles/team/ProfileDataRemoval.h"

#include <filesystem>
#include <system_error>

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/PathTraits.h"

namespace VMRAppCommon {

namespace fs = std::filesystem;

namespace {

std::string HostFolder(const std::u16string& folder)
{
    DVFileSystem::DVPath path(std::make_shared<DVFileSystem::DVPathTraitsFile>(), folder);
    return DVPlatform::ToHostPath(path.path);
}

// Gives the owner back what removing needs; never through a link, never for anyone else.
void GrantOwnerRights(const fs::path& entry, const fs::file_status& status)
{
    fs::perms wanted = fs::perms::none;
    if (fs::is_directory(status))
        wanted = fs::perms::owner_all;
    else if (fs::is_regular_file(status))
        wanted = fs::perms::owner_read | fs::perms::owner_write;
    else
        return;
    if ((status.permissions() & wanted) == wanted)
        return;
    std::error_code error;
    fs::permissions(entry, wanted, fs::perm_options::add | fs::perm_options::nofollow, error);
    if (error && error != std::errc::operation_not_supported)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Failed to change permission for: %s\n", entry.string().c_str());
}

}  // namespace

bool IsPlainFolderName(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u'\0' || c == u':')
            return false;
    return true;
}

std::u16string JoinProfileDataFolder(const std::u16string& managerFolder, const std::u16string& folderName)
{
    DVFileSystem::DVPath folder(std::make_shared<DVFileSystem::DVPathTraitsFile>(), managerFolder);
    return folder.Combine(std::u16string_view(folderName)).path;
}

int RemoveProfileDataFolder(const std::u16string& managerFolder, const std::u16string& folderName)
{
    if (managerFolder.empty() || !IsPlainFolderName(folderName)) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: Profile data folder \"%s\" is not a folder of its own; its files are left in place\n",
               DraveneStringUtilities::WideToUTF8(folderName).c_str());
        return 3;
    }
    const fs::path target = fs::path(HostFolder(managerFolder)) / DVPlatform::ToHostPath(folderName);
    std::error_code error;
    const fs::file_status top = fs::symlink_status(target, error);
    if (error || !fs::exists(top))
        return 0;
    if (!fs::is_directory(top)) {
        // A link or a file under the profile's name: the link goes, never its target.
        fs::remove(target, error);
    } else {
        GrantOwnerRights(target, top);
        fs::recursive_directory_iterator walk(target, fs::directory_options::none, error);
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            std::error_code statusError;
            const fs::file_status status = walk->symlink_status(statusError);
            if (statusError)
                continue;
            GrantOwnerRights(walk->path(), status);
        }
        if (!error)
            fs::remove_all(target, error);
    }
    if (error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Failed to remove profile directory: %s\n", target.string().c_str());
        return 2;
    }
    return 0;
}

}  // namespace VMRAppCommon
