// A "profiles.ini" of outside bytes read as the backup set-up reads it, against a folder that
// does not exist (so every profile is tested and dropped): no fault, no profile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sources/thunderbird/profiles/MozillaProfiles.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<MozillaProfileEntry> profiles;
    try {
        FindMozillaProfiles(input, profiles, u"/nonexistent-velmoor-fuzz/profiles");
    } catch (const std::exception&) {
        return 0;  // a failed existence test
    }
    for (const auto& profile : profiles)
        if (!profile.IsRelative && profile.Path.empty())
            std::abort();  // an empty absolute path holds none of the four entries
    return 0;
}
