// The recursive walk of a data-folder directory that every scan of the reader uses: unreadable
// sub-folders are logged and skipped, a walk that cannot go on is logged and ends.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKFile.h"

namespace olkintp {

// Calls `file` (system path) for every entry below the folder that is not a directory, until it
// answers false. The two texts take the time stamp and a path.
template <class File>
void OLKWalkFiles(const std::u16string& folder, const char* unableToLookInside, const char* unableToList, File file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(DVPlatform::ToHostPath(folder), error);
    if (error) {
        DV_LOG(DraveneCommon::LogError, unableToList, OLKNarrowPath(folder).c_str());
        return;
    }
    for (; it != fs::recursive_directory_iterator();) {
        std::error_code entryError;
        const fs::path current = it->path();
        if (!it->is_directory(entryError) && !file(DVPlatform::FromHostPath(current.native())))
            return;
        it.increment(error);
        if (error) {
            DV_LOG(DraveneCommon::LogError, unableToLookInside, current.c_str());
            error.clear();
            it.disable_recursion_pending();
            it.increment(error);
            if (error) {
                DV_LOG(DraveneCommon::LogError, unableToList, OLKNarrowPath(folder).c_str());
                return;
            }
        }
    }
}

}  // namespace olkintp
