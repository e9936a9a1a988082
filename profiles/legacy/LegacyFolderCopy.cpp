#include "profiles/legacy/LegacyFolderCopy.h"

#include <stdexcept>
#include <string>
#include <system_error>

namespace VMRAppCommon {

namespace fs = std::filesystem;

namespace {

// Deeper trees are not data folders the program wrote; the limit keeps a crafted tree from
// exhausting the stack.
constexpr int kMaxFolderCopyDepth = 256;

bool IsExcludedEntry(const fs::path& source, const std::vector<fs::path>& excluded)
{
    for (const fs::path& entry : excluded) {
        std::error_code error;
        if (fs::equivalent(source, entry, error) && !error)
            return true;
    }
    return false;
}

}  // namespace

void CopyFolderRecursive(const fs::path& source, const fs::path& target, const std::vector<fs::path>& excluded,
                         int depth)
{
    if (IsExcludedEntry(source, excluded))
        return;
    if (depth > 0 && fs::exists(fs::symlink_status(target)))
        throw std::runtime_error(target.string() + " exists");
    if (depth > kMaxFolderCopyDepth)
        throw std::runtime_error(source.string() + " too deep");
    const fs::file_status status = fs::symlink_status(source);
    if (fs::is_directory(status)) {
        fs::create_directories(target);
        for (const fs::directory_entry& entry : fs::directory_iterator(source))
            CopyFolderRecursive(entry.path(), target / entry.path().filename(), excluded, depth + 1);
    } else if (fs::is_regular_file(status)) {
        fs::copy_file(source, target, fs::copy_options::none);
    } else {
        throw std::runtime_error(source.string() + " not dir or file");
    }
}

}  // namespace VMRAppCommon
