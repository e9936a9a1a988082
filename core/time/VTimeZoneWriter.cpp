#include "core/time/VTimeZoneWriter.h"

#include <algorithm>
#include <memory>

#include <unicode/timezone.h>
#include <unicode/vtzone.h>

namespace Utilities {

bool WriteVTimeZone(std::ostream& out, const icu::TimeZone& zone, std::vector<std::string>* written)
{
    icu::UnicodeString id;
    zone.getID(id);
    std::string utf8;
    id.toUTF8String(utf8);
    if (written != nullptr) {
        if (std::find(written->begin(), written->end(), utf8) != written->end())
            return true;
        written->push_back(utf8);
    }
    std::unique_ptr<icu::VTimeZone> vtz(icu::VTimeZone::createVTimeZoneByID(id));
    if (!vtz)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    vtz->write(0.0, text, status);
    if (U_FAILURE(status))
        return false;
    if (!text.isEmpty()) {
        std::string component;
        text.toUTF8String(component);
        // ICU already ends the component with a line break; a second one would leave an empty
        // line, which is not a content line, in the calendar.
        out << component;
        if (component.size() < 2 || component.compare(component.size() - 2, 2, "\r\n") != 0)
            out << "\r\n";
    }
    return true;
}

}  // namespace Utilities
