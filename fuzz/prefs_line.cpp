// One "prefs.js" line of outside bytes: the hand-written matcher must give the groups of the
// regular expression it replaces (checked on short lines, where std::regex is safe), and the
// settings built from it must give a recorded profile folder without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "sources/thunderbird/discovery/PrefsLine.h"
#include "sources/thunderbird/discovery/TBProfileSettings.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::string name;
    std::string raw;
    const bool matched = MatchPrefsLine(line, name, raw);
    if (size <= 96) {
        static const std::regex pattern(R"re(\s*user_pref\("(.+)",\s*(.+)\);)re");
        std::smatch match;
        const bool expected = std::regex_match(line, match, pattern);
        if (matched != expected || (matched && (name != match[1].str() || raw != match[2].str())))
            std::abort();
    }
    if (matched)
        (void)PrefsValueText(raw);
    TBProfileSettings settings;
    AddTBProfileSetting(settings, line);
    AddTBProfileSetting(settings, "user_pref(\"mail.root.none-rel\", \"[ProfD]Mail\");");
    (void)RecordedProfileDirectory(settings);
    return 0;
}
