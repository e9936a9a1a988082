/*
 * Describes the host from two sources: uname gives the kernel's name and the machine, an
 * os-release file the version name. The file's text is read up to a cap, split into key and value
 * pairs, and then searched for the name to show. The table of Windows version names stands apart
 * and takes no part in describing this host.
 */
#include "platform/OSInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <iterator>

namespace DVPlatform {

namespace {

// Real os-release files are a few hundred bytes; a larger one is not read past this.
constexpr size_t kOSReleaseCap = 64 * 1024;

// Only a matching pair of quotes is removed, and backslashes are escapes only within double
// quotes: "a\"b" becomes a"b, while 'a\"b' keeps its backslash. The size check keeps a lone quote
// from counting as both ends.
std::string UnquoteOSReleaseValue(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) {
                out.push_back(value[++i]);
                continue;
            }
            out.push_back(value[i]);
        }
        return out;
    }
    return std::string(value);
}

std::string ReadOSReleaseFile()
{
    // The first path that opens decides, even when its file is empty.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            continue;
        std::string text(kOSReleaseCap, '\0');
        // A file shorter than the buffer ends the read early; gcount then gives the length that
        // really arrived.
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
        return text;
    }
    return {};
}

}  // namespace

std::map<std::string, std::string> ParseOSRelease(std::string_view text)
{
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // After a last line without a newline this lies past the end, which ends the loop.
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        const std::string_view key = line.substr(0, equals);
        bool validKey = true;
        for (char c : key)
            validKey = validKey && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        if (!validKey)
            continue;
        // A repeated key keeps its last value.
        values[std::string(key)] = UnquoteOSReleaseValue(line.substr(equals + 1));
    }
    return values;
}

std::string WindowsVersionName(int major, int minor, int build, bool server)
{
    // Windows 10 and 11 share major 10, so the build tells them apart: 19045 gives "10" and 22631
    // gives "11", while server build 17763 gives "Server 2019". The minor number is not looked at
    // here.
    if (major == 10) {
        if (server)
            return build >= 20348 ? "Server 2022" : build >= 17763 ? "Server 2019" : "Server 2016";
        return build >= 22000 ? "11" : "10";
    }
    struct Entry {
        int major;
        int minor;
        bool server;
        const char* name;
    };
    static constexpr Entry kNames[] = {
        {6, 3, false, "8.1"}, {6, 3, true, "Server 2012 R2"}, {6, 2, false, "8"},
        {6, 2, true, "Server 2012"}, {6, 1, false, "7"}, {6, 1, true, "Server 2008 R2"},
        {6, 0, false, "Vista"}, {6, 0, true, "Server 2008"}, {5, 2, false, "XP"},
        {5, 2, true, "Server 2003 R2"}, {5, 1, false, "XP"}, {5, 0, false, "2000"},
    };
    for (const Entry& entry : kNames) {
        if (entry.major == major && entry.minor == minor && entry.server == server)
            return entry.name;
    }
    return {};
}

bool GetOSInfo(std::string* versionName, std::string* family, std::string* architecture)
{
    utsname names {};
    const bool haveNames = uname(&names) == 0;
    if (family)
        *family = haveNames ? names.sysname : "Linux";
    if (architecture)
        *architecture = haveNames ? names.machine : "";
    if (versionName) {
        const auto values = ParseOSRelease(ReadOSReleaseFile());
        // An empty PRETTY_NAME counts as missing; NAME "Linux" with VERSION_ID "12" then gives
        // "Linux 12". With neither name present, the caller's string stays as it was.
        if (auto pretty = values.find("PRETTY_NAME"); pretty != values.end() && !pretty->second.empty()) {
            *versionName = pretty->second;
        } else if (auto name = values.find("NAME"); name != values.end()) {
            *versionName = name->second;
            if (auto id = values.find("VERSION_ID"); id != values.end() && !id->second.empty())
                *versionName += " " + id->second;
        }
    }
    return true;
}

}  // namespace DVPlatform
