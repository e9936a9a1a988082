#include "assets/mime/LocalFileSeam.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/HostPath.h"
#include "platform/Random.h"

namespace DraveneMIMEEngineCommon::LocalFiles {

namespace fs = std::filesystem;

std::u16string Join(const std::u16string& folder, const std::u16string& name)
{
    if (folder.empty() || folder.back() == u'\\')
        return folder + name;
    return folder + u"\\" + name;
}

std::u16string Parent(const std::u16string& path)
{
    std::u16string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == u'\\')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind(u'\\');
    if (slash == std::u16string::npos)
        return {};
    return slash == 0 ? u"\\" : trimmed.substr(0, slash);
}

std::string HostPath(const std::u16string& path)
{
    return DVPlatform::ToHostPath(path);
}

bool IsRegularFile(const std::u16string& path, uint64_t* size)
{
    std::error_code error;
    const fs::path host(HostPath(path));
    if (!fs::is_regular_file(host, error))
        return false;
    if (size != nullptr) {
        const auto length = fs::file_size(host, error);
        *size = error ? 0 : static_cast<uint64_t>(length);
    }
    return true;
}

bool IsFolder(const std::u16string& path)
{
    std::error_code error;
    return fs::is_directory(fs::path(HostPath(path)), error);
}

std::vector<Entry> ListFolder(const std::u16string& path)
{
    std::vector<Entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(HostPath(path)), error), end; !error && it != end; it.increment(error)) {
        Entry entry;
        entry.name = DVPlatform::FromHostPath(it->path().filename().string());
        entry.path = Join(path, entry.name);
        std::error_code statusError;
        entry.isFolder = it->is_directory(statusError);
        entry.isFile = it->is_regular_file(statusError);
        if (entry.isFile) {
            const auto size = it->file_size(statusError);
            entry.size = statusError ? 0 : static_cast<uint64_t>(size);
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::u16string MakeWorkFolder()
{
    static const char digits[] = "0123456789abcdef";
    uint8_t random[8];
    DVPlatform::SecureRandomBytes(random, sizeof random);
    std::string name;
    for (int i = 0; i < 16; ++i) {
        if (i > 0 && i % 4 == 0)
            name += '-';
        const uint8_t byte = random[i / 2];
        name += digits[(i % 2 == 0) ? (byte >> 4) : (byte & 15)];
    }
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error) / name;
    // The parts of the user's messages go in here: readable by the owner alone, and a new folder
    // of its own (mkdir fails on anything already under the name).
    if (error || ::mkdir(folder.c_str(), 0700) != 0)
        return {};
    return DVPlatform::FromHostPath(folder.string());
}

void RemoveAll(const std::u16string& path)
{
    std::error_code error;
    fs::remove_all(fs::path(HostPath(path)), error);
}

FILE* OpenForReading(const std::u16string& path)
{
    return std::fopen(HostPath(path).c_str(), "rb");
}

int64_t ModificationTime(FILE* file)
{
    struct stat info {};
    if (file == nullptr || ::fstat(::fileno(file), &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_mtime);
}

}  // namespace DraveneMIMEEngineCommon::LocalFiles
