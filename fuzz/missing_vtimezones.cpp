// Calendar text as items bring it, through the pass that adds the VTIMEZONE components its TZIDs
// need. Checked: the text is kept byte for byte, with at most one block inserted where the first
// event begins, and a second pass adds nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/log/GlobalLog.h"
#include "core/time/TimeZoneResolver.h"
#include "core/time/VTimeZoneWriter.h"

using namespace Utilities;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string added = AddMissingVTimeZones(text);
    if (added.size() < text.size())
        std::abort();
    if (added.size() > text.size()) {
        const size_t event = text.rfind("BEGIN:VEVENT", 0) == 0 ? 0 : text.find("\nBEGIN:VEVENT") + 1;
        const size_t inserted = added.size() - text.size();
        if (added.compare(0, event, text, 0, event) != 0 || added.compare(event + inserted, std::string::npos, text, event) != 0)
            std::abort();
        if (AddMissingVTimeZones(added) != added)
            std::abort();
    }
    if (!ResolveTimeZone(text))
        std::abort();
    return 0;
}
