/*
 * Turns the typed split size into bytes and makes the folders an export writes to. Both kinds of
 * folder are claimed by the call that creates them, never by a separate look for a free name.
 * Nothing here remembers a scratch folder, so the caller keeps its path for
 * RemovePrivateTempFolder.
 */
#include "ui/workflows/ExportFolders.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

namespace VMRAppCommon {

std::optional<int64_t> ParseSplitSizeGB(const std::string& text)
{
    if (text.empty())
        return 0;
    std::string_view digits(text);
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
    }
    // Decided before the value is read, so a negative number too long for int64_t still means no
    // split.
    if (negative)
        return 0;
    int64_t gigabytes = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), gigabytes);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // Shifting by 30 multiplies by 1073741824: "5" gives 5368709120. The largest number accepted
    // is 8589934591; one more would overflow.
    if (gigabytes > (std::numeric_limits<int64_t>::max() >> 30))
        return std::nullopt;
    return gigabytes << 30;
}

int CreateUniqueExportFolder(const std::string& directory, const std::string& name, std::string& created)
{
    // Bounded: a directory holding this many earlier exports is refused rather than searched for ever.
    constexpr int kMaxNumber = 100000;
    for (int number = 0; number <= kMaxNumber; ++number) {
        std::string path = directory;
        if (path.empty() || path.back() != '/')
            path += '/';
        path += name;
        if (number > 0)
            path += " (" + std::to_string(number) + ")";
        // With "Mail" and "Mail (1)" present, the third try makes "Mail (2)". Errors other than
        // EEXIST end the search, as another number would not cure them.
        if (::mkdir(path.c_str(), 0777) == 0) {
            created = path;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

std::string MakePrivateTempFolder()
{
    std::filesystem::path base;
    // A relative path is passed over, since it would depend on the working directory.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::filesystem::path(home) / ".cache";
    else
        return {};
    base /= "velmoor";
    std::error_code error;
    std::filesystem::create_directories(base, error);
    if (error)
        return {};
    ::chmod(base.c_str(), 0700);
    std::string pattern = (base / "export-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder 0700 and fails rather than reuse an existing name.
    if (!::mkdtemp(buffer.data()))
        return {};
    return std::string(buffer.data());
}

void RemovePrivateTempFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    std::error_code error;
    // remove_all does not follow links inside the folder; the folder itself is ours (mkdtemp).
    std::filesystem::remove_all(folder, error);
}

}  // namespace VMRAppCommon
