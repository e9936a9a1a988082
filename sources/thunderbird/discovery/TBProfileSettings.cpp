#include "sources/thunderbird/discovery/TBProfileSettings.h"

#include <memory>

#include "sources/thunderbird/discovery/PrefsLine.h"
#include "sources/thunderbird/store/TBPathText.h"
#include "streams/FileData.h"
#include "streams/LineReader.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr const char* kProfD = "[ProfD]";

std::string FoldBackslashPairs(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\')
            ++i;
    }
    return out;
}

std::string SlashesOnly(std::string text)
{
    for (auto& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

// The absolute value without the relative value's tail, when it ends with that tail.
std::string LeadingPart(const std::string& absolute, const std::string& relative)
{
    if (absolute.empty() || !TBPathText::StartsWithNoCase(relative, kProfD))
        return {};
    const std::string folded = FoldBackslashPairs(absolute);
    const std::string tail = FoldBackslashPairs(relative.substr(7));
    if (!TBPathText::EndsWithNoCase(SlashesOnly(folded), SlashesOnly(tail)))
        return {};
    return folded.substr(0, folded.size() - tail.size());
}

}  // namespace

void AddTBProfileSetting(TBProfileSettings& settings, const std::string& line)
{
    std::string name;
    std::string raw;
    if (!MatchPrefsLine(line, name, raw))
        return;
    const std::string value = PrefsValueText(raw);
    if (TBPathText::StartsWithNoCase(name, "mail.server.server")) {
        const std::string rest = name.substr(12);
        const size_t dot = rest.find('.');
        if (dot != std::string::npos)
            settings.servers[rest.substr(0, dot)][rest.substr(dot + 1)] = value;
    } else if (TBPathText::EqualsNoCase(name, std::string("mail.root.none"))) {
        settings.rootDirectory = value;
    } else if (TBPathText::EqualsNoCase(name, std::string("mail.root.none-rel"))) {
        if (TBPathText::StartsWithNoCase(value, kProfD))
            settings.rootRelative = value;
    }
}

TBProfileSettings ReadTBProfileSettings(const std::u16string& prefsPath)
{
    TBProfileSettings settings;
    std::shared_ptr<DVDataStreamIn> file = std::make_shared<DVFileData>(prefsPath, 0);
    auto handle = LockDataStream(file);
    if (!handle)
        return settings;
    DVLineReader reader(std::move(handle));
    for (;;) {
        std::string line;
        const bool ended = reader.ReadLine(line);
        if (!line.empty())
            AddTBProfileSetting(settings, line);
        if (!ended)
            break;
    }
    return settings;
}

std::string RecordedProfileDirectory(const TBProfileSettings& settings)
{
    if (!settings.rootDirectory.empty() && !settings.rootRelative.empty()) {
        const std::string recorded = LeadingPart(settings.rootDirectory, settings.rootRelative);
        if (!recorded.empty())
            return recorded;
    }
    for (const auto& [id, values] : settings.servers) {
        const auto directory = values.find("directory");
        const auto relative = values.find("directory-rel");
        if (directory == values.end() || relative == values.end())
            continue;
        const std::string recorded = LeadingPart(directory->second, relative->second);
        if (!recorded.empty())
            return recorded;
    }
    return {};
}

bool HasProfileRelativeDirectory(const TBProfileSettings& settings)
{
    if (!settings.rootRelative.empty())
        return true;
    for (const auto& [id, values] : settings.servers) {
        const auto relative = values.find("directory-rel");
        if (relative != values.end() && TBPathText::StartsWithNoCase(relative->second, kProfD))
            return true;
    }
    return false;
}

}  // namespace DraveneMIMEEngineCommon
