#include "streams/fs/CloudDrive.h"

#include <deque>

#include "core/text/StringConversions.h"
#include "streams/fs/PathText.h"

namespace {

// "/a/b/" and "/a/b" name the same folder.
std::u16string WithoutTrailingSeparators(std::u16string path)
{
    while (path.size() > 1 && DVFileSystem::PathText::IsSeparator(path.back()))
        path.pop_back();
    return path;
}

std::u16string LastComponent(const std::u16string& path)
{
    size_t i = path.size();
    while (i > 0 && !DVFileSystem::PathText::IsSeparator(path[i - 1]))
        --i;
    return path.substr(i);
}

}  // namespace

CloudDrive::CloudDrive(int32_t providerType, std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId,
                       std::string clientSecret, std::string redirectURI)
    : providerType_(providerType),
      credentials_(std::move(credentials)),
      clientId_(std::move(clientId)),
      clientSecret_(std::move(clientSecret)),
      redirectURI_(std::move(redirectURI))
{
}

CloudDrive::~CloudDrive() = default;

bool CloudDrive::GetEntityByPathComponents(const std::u16string& folderPath)
{
    std::deque<std::string> missing;
    std::u16string current = WithoutTrailingSeparators(folderPath);
    std::shared_ptr<CloudDriveEntity> found;
    for (;;) {
        CloudCallResult status = CloudCallSuccess;
        found = GetEntityByPath(current, &status);
        if (found)
            break;
        if (status != CloudCallNotFound)
            return false;
        // Even the root is missing: there is nothing to create the path in.
        if (current.empty() || current == u"/")
            return false;
        missing.push_front(DraveneStringUtilities::WideToUTF8(LastComponent(current)));
        current = WithoutTrailingSeparators(DVFileSystem::PathText::Parent(current));
        if (current.empty())
            current.assign(1, u'/');
    }
    auto folder = std::dynamic_pointer_cast<CloudDriveFolder>(found);
    for (const auto& name : missing) {
        if (!folder)
            break;
        folder = CreateFolder(folder, name);
    }
    return folder != nullptr;
}

bool CloudDrive::CreateFolderTree(const std::u16string& folderPath)
{
    return GetEntityByPathComponents(folderPath);
}

void CloudDrive::ClearCache() {}

uint64_t CloudDrive::DownloadBytes(const std::shared_ptr<CloudDriveFile>& /*file*/, uint64_t /*offset*/,
                                   void* /*buffer*/, uint64_t /*count*/)
{
    return 0;
}

uint64_t CloudDrive::UploadBytes(const std::u16string& /*path*/, uint64_t /*offset*/, const void* /*bytes*/,
                                 uint64_t /*count*/)
{
    return 0;
}
