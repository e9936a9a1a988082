#include "streams/fs/LargestElementInDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/FileSystem.h"

namespace DVFileSystem {

using DraveneCommon::LogError;

namespace {

std::u16string LastElement(const std::u16string& path)
{
    std::u16string text = path;
    while (!text.empty() && (text.back() == u'/' || text.back() == u'\\'))
        text.pop_back();
    const size_t cut = text.find_last_of(u"/\\");
    return cut == std::u16string::npos ? text : text.substr(cut + 1);
}

// The name without its last extension; a name that only has a leading dot keeps it.
std::u16string Stem(const std::u16string& name)
{
    const size_t dot = name.find_last_of(u'.');
    if (dot == std::u16string::npos || dot == 0 || name == u"..")
        return name;
    return name.substr(0, dot);
}

// As the C library reads it: leading blanks and "0x" allowed, stops at the first non-digit.
bool ReadHexadecimal(const std::string& text, uint32_t& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long read = std::strtoull(start, &end, 16);
    if (end == start || errno == ERANGE || read > 0xFFFFFFFFull)
        return false;
    // strtoull also takes a minus sign and negates; no archive is named so.
    if (text.find('-') != std::string::npos && text.find('-') < static_cast<size_t>(end - start))
        return false;
    value = static_cast<uint32_t>(read);
    return true;
}

}  // namespace

bool LargestElementInDirectory(const DVPath& folder, uint32_t startValue, uint32_t upperBound,
                               int64_t& largestFolder, int64_t& largestFile)
{
    const int64_t start = static_cast<int64_t>(startValue) - 1;
    largestFolder = start;
    largestFile = start;
    try {
        for (DVDirectoryIterator it(folder), end; !(it == end); ++it) {
            const std::u16string name = LastElement(it->path.path);
            uint32_t value = 0;
            if (!ReadHexadecimal(DVPlatform::WideToSystemNarrow(Stem(name)), value)) {
                DV_LOG(LogError, "%s ERROR: LargestElementInDirectory - Skipped unexpected item %s.\n",
                       DVPlatform::WideToSystemNarrow(name).c_str());
                continue;
            }
            if (value > upperBound)
                continue;
            int64_t& largest = it->isFolder ? largestFolder : largestFile;
            if (static_cast<int64_t>(value) > largest)
                largest = value;
        }
    } catch (...) {
        largestFolder = start;
        largestFile = start;
        bool exists = false;
        if (CheckExists(folder, &exists) == Success && exists)
            return false;
        return true;
    }
    return true;
}

}  // namespace DVFileSystem
