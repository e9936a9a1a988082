#include "stores/localmail/LocalMailFiles.h"

#include <filesystem>

#include "assets/mime/LocalFileSeam.h"
#include "platform/HostPath.h"
#include "streams/fs/PathText.h"

namespace DraveneMIMEEngineCommon::LocalMailFiles {

namespace fs = std::filesystem;

namespace {

char16_t LowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}  // namespace

DirectoryEntry MakeEntry(const std::u16string& folder, const fs::directory_entry& listed)
{
    DirectoryEntry entry;
    entry.name = DVPlatform::FromHostPath(listed.path().filename().native());
    entry.path = Join(folder, entry.name);
    // The listing already knows the type of most entries: only a link (or an entry of unknown
    // type) costs a look-up of its own.
    std::error_code error;
    entry.isLink = listed.is_symlink(error);
    entry.isDirectory = listed.is_directory(error);
    if (!entry.isDirectory && !error)
        entry.isRegularFile = listed.is_regular_file(error);
    return entry;
}

std::vector<DirectoryEntry> ListDirectory(const std::u16string& path)
{
    std::vector<DirectoryEntry> entries;
    std::error_code error;
    fs::directory_iterator it(LocalFiles::HostPath(path), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(MakeEntry(path, *it));
    return entries;
}

bool IsDirectory(const std::u16string& path)
{
    return LocalFiles::IsFolder(path);
}

bool IsRegularFile(const std::u16string& path, uint64_t* size)
{
    return LocalFiles::IsRegularFile(path, size);
}

bool Exists(const std::u16string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(LocalFiles::HostPath(path), error));
}

void RemoveFile(const std::u16string& path)
{
    std::error_code error;
    fs::remove(LocalFiles::HostPath(path), error);
}

std::u16string Join(const std::u16string& folder, std::u16string_view name)
{
    return LocalFiles::Join(folder, std::u16string(name));
}

std::u16string Parent(const std::u16string& path)
{
    return LocalFiles::Parent(path);
}

std::u16string FileName(const std::u16string& path)
{
    const auto elements = DVFileSystem::PathText::Elements(path);
    if (elements.empty())
        return {};
    const std::u16string& last = elements.back();
    if (last == u"\\" || (!last.empty() && last.back() == u':'))
        return {};
    return last;
}

std::u16string Stem(const std::u16string& name)
{
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

bool HasExtension(const std::u16string& name, std::u16string_view extension)
{
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || name.size() - dot != extension.size())
        return false;
    for (size_t i = 0; i < extension.size(); ++i)
        if (LowerAscii(name[dot + i]) != LowerAscii(extension[i]))
            return false;
    return true;
}

bool IsInsideFolder(const std::u16string& folder, const std::u16string& path)
{
    auto outer = DVFileSystem::PathText::Elements(folder);
    while (!outer.empty() && outer.back() == u".")
        outer.pop_back();  // a trailing separator
    const auto inner = DVFileSystem::PathText::Elements(path);
    if (outer.empty() || inner.size() <= outer.size())
        return false;
    for (const auto& element : inner)
        if (element == u"." || element == u"..")
            return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (outer[i] != inner[i])
            return false;
    return true;
}

}  // namespace DraveneMIMEEngineCommon::LocalMailFiles
