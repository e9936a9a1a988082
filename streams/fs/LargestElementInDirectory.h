// Finds the largest hexadecimal file and folder names in a folder: the archive store names its
// next archive files and folders after them.
#pragma once

#include <cstdint>

#include "streams/fs/DVPath.h"

namespace DVFileSystem {

// Both outputs start at startValue - 1 (so -1 for 0) and end at the largest entry stem that reads
// as a hexadecimal number not above upperBound, separately for folders and files. Entries whose
// stem does not read are skipped with a log line. A walk that fails gives false when the folder
// exists, and true with the start values when it does not.
bool LargestElementInDirectory(const DVPath& folder, uint32_t startValue, uint32_t upperBound,
                               int64_t& largestFolder, int64_t& largestFile);

}  // namespace DVFileSystem
