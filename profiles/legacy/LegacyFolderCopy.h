// The folder copy of the legacy data move: the back-up of the data folder before the move and the
// copy of each legacy profile's folder into its new place.
#pragma once

#include <filesystem>
#include <vector>

namespace VMRAppCommon {

// Copies a file or a folder tree from source to target. Entries that are the same file as one of
// the excluded paths are left out with everything below them. At depth 0 the target folder may
// exist already; below it any existing target ends the copy with std::runtime_error("<target>
// exists"), and so does anything that is neither a folder nor a regular file ("<source> not dir or
// file"; links are not followed) and a tree deeper than the copy goes. Filesystem errors propagate
// as std::filesystem::filesystem_error.
void CopyFolderRecursive(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::vector<std::filesystem::path>& excluded, int depth);

}  // namespace VMRAppCommon
