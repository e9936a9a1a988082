// Windows time-zone ids and display names as they come in stored items and server answers,
// through the look-ups of both directions and the IANA mapping. Checked: a found zone is found
// again from its own id and display name, whatever the letter case of the question.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/time/TimeZoneNameMap.h"
#include "core/time/WindowsTimeZones.h"

using namespace Utilities;

namespace {

std::string Swapped(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void CheckFound(const TimeZoneNameMap::Entry* entry, const std::string& question, bool byId)
{
    if (entry == nullptr)
        return;
    const TimeZoneNameMap& map = TimeZoneNameMap::Instance();
    // Rows with equal keys resolve to the first of them, so a found row is found again through
    // the key it was found by.
    if (byId ? map.FindById(entry->first) != entry : map.FindByDisplayName(DisplayNameKey(entry->second)) != entry)
        std::abort();
    const auto* again = byId ? map.FindById(Swapped(question)) : map.FindByDisplayName(Swapped(question));
    if (again != entry)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TimeZoneNameMap& map = TimeZoneNameMap::Instance();
    CheckFound(map.FindById(text), text, true);
    CheckFound(map.FindByDisplayName(text), text, false);
    if (const std::string* current = RetiredTimeZoneIdMap::Instance().Find(text)) {
        if (RetiredTimeZoneIdMap::Instance().Find(Swapped(text)) != current)
            std::abort();
    }
    std::pair<std::string, std::string> zone;
    if (LookupTimeZoneByWindowsId(text, zone) && map.FindById(zone.first) == nullptr)
        std::abort();
    if (LookupTimeZoneIdByDisplayName(text, zone) && map.FindByDisplayName(DisplayNameKey(zone.second)) == nullptr)
        std::abort();
    WindowsToOlsonTimeZoneId(text);
    return 0;
}
