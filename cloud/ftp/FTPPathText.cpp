/*
 * Turns UTF-16 paths into command and URL text, and screens both outgoing paths and the names a
 * listing brings back.
 */
#include "cloud/ftp/FTPPathText.h"

#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

bool IsSafeFTPPath(const std::u16string& path)
{
    // The explicit length keeps the NUL in the search set; a bare literal would end before it.
    return path.find_first_of(std::u16string(u"\r\n\0", 3)) == std::u16string::npos;
}

std::string FTPCommandPath(const std::u16string& path)
{
    return DraveneStringUtilities::UTF16ToUTF8(path);
}

std::string FTPURLPath(const std::u16string& path)
{
    const std::string text = FTPCommandPath(path);
    std::string url;
    size_t start = 0;
    // Empty segments survive: "/a/b/" splits into "", "a", "b" and "", which rejoin as "/a/b/".
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        url += DraveneStringUtilities::UrlEncode(text.substr(start, end - start));
        if (end == text.size())
            break;
        url += '/';
        start = end + 1;
    }
    return url;
}

bool IsUsableFTPListName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace DraveneMIMEEngineCommon
