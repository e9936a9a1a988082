/*
 * Derives a language tag from the first locale variable that names a language, passing over values
 * that are unset, empty or the plain C locale.
 */
#include "platform/Locale.h"

#include <cstdlib>

namespace DVPlatform {

namespace {

// "de_DE.UTF-8@euro" -> "de-DE"; "C" and "POSIX" name no language.
std::string ToBcp47(std::string value)
{
    auto cut = value.find_first_of(".@");
    if (cut != std::string::npos)
        value.resize(cut);
    if (value.empty() || value == "C" || value == "POSIX")
        return {};
    for (auto& c : value)
        if (c == '_')
            c = '-';
    return value;
}

}  // namespace

std::string UserLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        // LC_ALL=C.UTF-8 is cut to "C" and gives an empty tag, so the search goes on to LC_TIME.
        std::string tag = ToBcp47(value);
        if (!tag.empty())
            return tag;
    }
    return "en-US";
}

}  // namespace DVPlatform
