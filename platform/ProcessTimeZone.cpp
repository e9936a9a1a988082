#include "platform/ProcessTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <memory>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace DVPlatform {

bool SetProcessTimeZone(const std::string& id)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    // ICU answers an unknown id with its "Etc/Unknown" zone rather than an error.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return false;
    icu::TimeZone::adoptDefault(zone.release());
    ::setenv("TZ", id.c_str(), 1);
    ::tzset();
    return true;
}

}  // namespace DVPlatform
