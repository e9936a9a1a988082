#include "sources/thunderbird/profiles/MozillaProfiles.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/text/StringConversions.h"
#include "streams/IStreamAdapter.h"
#include "streams/LineReader.h"

namespace DraveneMIMEEngineCommon {

namespace {

namespace fs = std::filesystem;

bool IsIniBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string TrimIni(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsIniBlank(text[begin]))
        ++begin;
    while (end > begin && IsIniBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool EqualsAsciiNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == 0;
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::string head = text.substr(0, std::char_traits<char>::length(prefix));
    return EqualsAsciiNoCase(head, prefix);
}

// Present also when held open by another process; "not there" and invalid names are absent.
bool EntryExists(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
            error == std::errc::filename_too_long || error == std::errc::invalid_argument)
            return false;
        throw fs::filesystem_error("profile entry test failed", path, error);
    }
    return fs::exists(status);
}

bool HoldsMailClientData(const fs::path& profile)
{
    for (const char* name : {"panacea.dat", "prefs.js", "ImapMail", "Mail"})
        if (EntryExists(profile / name))
            return true;
    return false;
}

}  // namespace

std::u16string MozillaProfileFolder(const MozillaProfileEntry& entry, const std::u16string& folder)
{
    const std::u16string path = DraveneStringUtilities::UTF8ToWide(entry.Path);
    if (!entry.IsRelative)
        return path;
    return (fs::path(folder) / fs::path(path)).u16string();
}

void FindMozillaProfiles(std::istream& input, std::vector<MozillaProfileEntry>& profiles,
                         const std::u16string& folder)
{
    auto adapter = std::make_shared<DVIStreamAdapter>(&input);
    std::shared_ptr<DVDataStreamIn> stream = adapter;
    auto handle = LockDataStream(stream);
    if (!handle)
        return;
    DVLineReader reader(std::move(handle));

    MozillaProfileEntry pending;
    bool sectionOpen = false;
    auto finish = [&] {
        if (HoldsMailClientData(fs::path(MozillaProfileFolder(pending, folder))))
            profiles.push_back(pending);
    };
    for (;;) {
        std::string raw;
        const bool ended = reader.ReadLine(raw);
        // The client may leave its last line without a line end: it is still a line.
        if (!ended && raw.empty())
            break;
        const std::string line = TrimIni(raw);
        if (line.size() >= 8 && StartsWithNoCase(line, "[Profile")) {
            sectionOpen = true;
        } else if (line.empty()) {
            if (!pending.Name.empty())
                finish();
            pending = MozillaProfileEntry();
            sectionOpen = false;
        } else if (sectionOpen) {
            const size_t equals = line.find('=');
            const std::string key = equals == std::string::npos ? std::string() : line.substr(0, equals);
            const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
            if (EqualsAsciiNoCase(key, "Name"))
                pending.Name = value;
            else if (EqualsAsciiNoCase(key, "Default"))
                pending.Default = value != "0";
            else if (EqualsAsciiNoCase(key, "Path"))
                pending.Path = value;
            else if (EqualsAsciiNoCase(key, "IsRelative"))
                pending.IsRelative = value != "0";
        }
        if (!ended)
            break;
    }
    if (sectionOpen)
        finish();
}

std::vector<std::u16string> MozillaProfileRoots(const std::u16string& homeFolder)
{
    const fs::path home(homeFolder);
    return {(home / ".thunderbird").u16string(),
            (home / ".var/app/org.mozilla.Thunderbird/.thunderbird").u16string(),
            (home / "snap/thunderbird/common/.thunderbird").u16string()};
}

}  // namespace DraveneMIMEEngineCommon
