#include "sources/vcard-ical/CardFolderFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/files/FileNameLimits.h"
#include "core/files/SafeFileNames.h"
#include "platform/AppendFile.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon::CardFolderFiles {

namespace fs = std::filesystem;

std::vector<Entry> ListDirectory(const std::u16string& path)
{
    std::vector<Entry> entries;
    std::error_code error;
    fs::directory_iterator listing(DVPlatform::ToHostPath(path), error);
    const fs::directory_iterator end;
    while (!error && listing != end) {
        Entry entry;
        const std::string hostName = listing->path().filename().string();
        entry.name = DVPlatform::FromHostPath(hostName);
        entry.path = Join(path, entry.name);
        std::error_code statusError;
        const fs::file_status status = listing->symlink_status(statusError);
        entry.isLink = fs::is_symlink(status);
        entry.isDirectory = fs::is_directory(status);
        entries.push_back(std::move(entry));
        listing.increment(error);
    }
    return entries;
}

bool IsRegularFile(const std::u16string& path)
{
    std::error_code error;
    return fs::is_regular_file(DVPlatform::ToHostPath(path), error);
}

bool Exists(const std::u16string& path)
{
    std::error_code error;
    const auto status = fs::symlink_status(DVPlatform::ToHostPath(path), error);
    return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

std::u16string Join(const std::u16string& folder, std::u16string_view name)
{
    std::u16string joined = folder;
    if (!joined.empty() && joined.back() != u'\\' && joined.back() != u'/')
        joined.push_back(u'\\');
    joined.append(name);
    return joined;
}

std::u16string SafeFileName(std::u16string stem, std::u16string_view suffix)
{
    Utilities::SanitizeFileName(stem, u'_');
    if (stem.front() == u'.')
        stem.insert(stem.begin(), u'_');
    const std::u16string tail(suffix);
    Utilities::FitStem(stem, tail);
    if (stem.empty())
        stem = u"_";
    return stem + tail;
}

std::u16string Decimal(uint64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

bool AppendToFile(const std::u16string& path, std::string_view bytes)
{
    DVPlatform::LockedAppendFile file;
    if (!file.Open(path))
        return false;
    const bool written = bytes.empty() || file.Append(bytes.data(), bytes.size());
    file.Close();
    return written;
}

int64_t FileSize(const std::u16string& path)
{
    std::error_code error;
    const std::string host = DVPlatform::ToHostPath(path);
    if (!fs::is_regular_file(host, error))
        return -1;
    const uintmax_t size = fs::file_size(host, error);
    return error ? -1 : static_cast<int64_t>(size);
}

bool CutTail(const std::u16string& path, std::string_view tail)
{
    const int64_t size = FileSize(path);
    if (size < static_cast<int64_t>(tail.size()))
        return false;
    const std::string host = DVPlatform::ToHostPath(path);
    std::string last(tail.size(), '\0');
    {
        std::ifstream file(host, std::ios::binary);
        file.seekg(size - static_cast<int64_t>(tail.size()));
        if (!file.read(last.data(), static_cast<std::streamsize>(last.size())) || last != tail)
            return false;
    }
    std::error_code error;
    fs::resize_file(host, static_cast<uintmax_t>(size) - tail.size(), error);
    return !error;
}

}  // namespace DraveneMIMEEngineCommon::CardFolderFiles
